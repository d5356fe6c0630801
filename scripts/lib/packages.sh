# shellcheck shell=bash
# The Debian packages and locales of scripts/packages.txt: what a job needs,
# what is missing, and installing it as root. Sourced.

# What scripts/run and scripts/test need between them: either asks for all
# of it, so that a new machine needs one install.
KELVORIN_JOBS=(build clang wine test wayland report lint)

# The Debian packages and locales that the given jobs need, one a line.
job_requirements() {
    local jobs=" $* "
    awk -v jobs="$jobs" '!/^#/ && NF >= 2 && index(jobs, " " $1 " ") { print $2 }' \
        "$KELVORIN_ROOT/scripts/packages.txt" | sort -u
}

# The version of a package installed for this machine's architecture (or
# for all): one of another architecture may be installed beside it, as
# zlib1g:i386 for Wine.
installed_version() {
    dpkg-query -W -f='${Architecture} ${Version}\n' "$1" 2>/dev/null |
        awk -v native="$(dpkg --print-architecture)" '$1 == native || $1 == "all" { print $2; exit }'
}

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

locale_installed() {
    # locale -a spells ru_RU.UTF-8 as ru_RU.utf8
    locale -a 2>/dev/null | grep -qix "${1%%.*}.utf8"
}

# What the given jobs need and is missing, one a line: JOB PACKAGE, or JOB
# locale:NAME.
missing_requirements() {
    local job item
    for job in "$@"; do
        for item in $(job_requirements "$job"); do
            if [[ $item == locale:* ]]; then
                locale_installed "${item#locale:}" || echo "$job $item"
            else
                package_installed "$item" || echo "$job $item"
            fi
        done
    done | sort -u -k2,2
}

# Stops, unless what the given jobs need is installed: as root it installs
# it first; anyone else is told the one command that does.
ensure_packages() {
    local missing
    missing=$(missing_requirements "$@")
    [ -n "$missing" ] || return 0
    if [ "$(id -u)" -eq 0 ]; then
        install_requirements "$@"
        return
    fi
    local command jobs=""
    [ "$*" = "${KELVORIN_JOBS[*]}" ] || jobs=" $*"
    command="$(printf %q "$KELVORIN_ROOT/scripts/install")$jobs"
    echo "Missing: $(cut -d' ' -f2 <<<"$missing" | sed 's/^locale:/the locale /' | paste -sd' ')." >&2
    echo "Installing them needs root, once; then everything runs as you. Run one of:" >&2
    echo "  sudo $command" >&2
    echo "  su - -c '$command'        (with root's password)" >&2
    echo "  $command        (in a root shell)" >&2
    exit 1
}

# Installs, as root, what the given jobs need and is missing. The wayland
# and report jobs' packages and the release's come without their
# recommendations, the others' with them; the i386 architecture is added only for a package of
# it. Run again, it changes nothing.
install_requirements() {
    local missing job item packages=() bare=() locales=()
    missing=$(missing_requirements "$@")
    while read -r job item; do
        case $item in
        "") ;;
        locale:*) locales+=("${item#locale:}") ;;
        *)
            case $job in
            wayland | report | release | toolchain | release-clone) bare+=("$item") ;;
            *) packages+=("$item") ;;
            esac
            ;;
        esac
    done <<<"$missing"
    local install=(apt-get install -y -q)
    export DEBIAN_FRONTEND=noninteractive
    if [ ${#packages[@]} -gt 0 ] || [ ${#bare[@]} -gt 0 ]; then
        echo "Installing ${packages[*]} ${bare[*]}"
        if [[ " ${packages[*]} ${bare[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
            dpkg --add-architecture i386
        fi
        apt-get update -q
        [ ${#packages[@]} -eq 0 ] || "${install[@]}" --install-recommends "${packages[@]}"
        [ ${#bare[@]} -eq 0 ] || "${install[@]}" --no-install-recommends "${bare[@]}"
    fi
    [ ${#locales[@]} -gt 0 ] || return 0
    echo "Generating the locales ${locales[*]}"
    local l pattern
    for l in "${locales[@]}"; do
        pattern="${l//./\\.} UTF-8"
        if grep -qx "# *$pattern" /etc/locale.gen; then
            sed -i "s/^# *\($pattern\)\$/\1/" /etc/locale.gen
        elif ! grep -qx "$pattern" /etc/locale.gen; then
            echo "$l UTF-8" >>/etc/locale.gen
        fi
    done
    # By its path: su without - leaves /usr/sbin out of PATH.
    /usr/sbin/locale-gen
}
