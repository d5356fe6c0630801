# shellcheck shell=bash
# Shared by the scripts: installs what is missing on Debian 12, builds, and
# shows the program's window on a virtual display. The sessions, displays
# and prefixes are tests/session.sh's. Sourced, not run.

KELVORIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR="$KELVORIN_ROOT/build"
# What scripts/run and scripts/test need between them: either asks for all
# of it, so that a new machine needs one install.
KELVORIN_JOBS=(build clang wine test wayland lint)

# The Debian packages and locales that the given jobs need, one a line, from
# scripts/packages.txt.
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
# it first (scripts/install); anyone else is told the one command that does.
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
# job's packages and the release's come without their recommendations, the
# others' with them; the i386 architecture is added only for a package of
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
            wayland | release | toolchain | release-clone) bare+=("$item") ;;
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

# The CMake presets of the compilers that KELVORIN_COMPILER names, gcc or
# clang; when it is not set, those of the given default (gcc, clang or
# both). Every script that builds asks here, so a wrong name stops them all
# alike.
kelvorin_presets() {
    local compiler=${KELVORIN_COMPILER:-}
    case $compiler in
    "") compiler=$1 ;;
    gcc | clang) ;;
    *)
        echo "KELVORIN_COMPILER is gcc or clang, not $compiler" >&2
        return 1
        ;;
    esac
    case $compiler in
    gcc) echo default ;;
    clang) echo clang ;;
    both) echo default clang ;;
    esac
}

# The Wines to test under: the one KELVORIN_WINE names (8, the host's, or
# 10, the Debian 13 root's), or both when it is not set.
kelvorin_wines() {
    case ${KELVORIN_WINE:-both} in
    8) echo 8 ;;
    10) echo 10 ;;
    both) echo 8 10 ;;
    *) echo "KELVORIN_WINE is 8 or 10, not $KELVORIN_WINE" >&2; return 1 ;;
    esac
}

# The build folder of a preset.
preset_dir() {
    case $1 in
    default) echo "$BUILD_DIR" ;;
    *) echo "$KELVORIN_ROOT/build-$1" ;;
    esac
}

# Configures the given presets and builds them whole, or only the targets
# named with --target (Kelvorin: build/Kelvorin.exe, build-clang/Kelvorin.exe),
# installing what that needs.
#
#   build_kelvorin [--target TARGET]... PRESET...
build_kelvorin() {
    local targets=() preset jobs=(build)
    while [ "${1:-}" = --target ]; do
        targets+=(--target "$2")
        shift 2
    done
    [[ " $* " != *" clang "* ]] || jobs+=(clang)
    ensure_packages "${jobs[@]}"
    local fresh cache toolchain
    for preset in "$@"; do
        # A toolchain file's initial flags reach a new cache only: a tree
        # configured before its toolchain file last changed starts afresh.
        fresh=() cache="$(preset_dir "$preset")/CMakeCache.txt"
        toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$cache" 2>/dev/null || true)
        [ -z "$toolchain" ] || [ ! "$toolchain" -nt "$cache" ] || fresh=(--fresh)
        cmake --preset "$preset" "${fresh[@]}" >/dev/null
        cmake --build --preset "$preset" "${targets[@]}" -- --no-print-directory
    done
}

# Waits for the program's window, and for the screen around it to be drawn,
# to look the same twice in a row; saves that as a PNG.
capture_window() {
    local out=$1 id
    id=$(timeout 10 xdotool search --sync --onlyvisible --name '^Kelvorin$' | head -n 1) ||
        { echo "The Kelvorin window did not appear" >&2; return 1; }
    local X Y WIDTH HEIGHT margin=12 area before=/tmp/capture.before after=/tmp/capture.after
    eval "$(xdotool getwindowgeometry --shell "$id")"
    area="$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))"
    import -window root -crop "$area" "rgb:$before"
    for _ in $(seq 50); do
        sleep 0.1
        import -window root -crop "$area" "rgb:$after"
        cmp -s "$before" "$after" && break
        mv "$after" "$before"
    done
    rm -f "$before" "$after"
    import -window root -crop "$area" +repage "$out"
}

# The scripts that run the program themselves (scripts/run,
# scripts/screenshot, bench/run) run the host's Wine: Wine 10 is the tests'
# alone, in the Debian 13 root.
host_wine_only() {
    [ "$(kelvorin_wines)" != 10 ] && return 0
    echo "$(realpath --relative-to="$KELVORIN_ROOT" "$0") runs the host's Wine 8 only; KELVORIN_WINE=10 is for scripts/test" >&2
    exit 1
}

# Run by root in a clone of another user's, a script would leave files that
# the user can no longer change or remove: it stops, before it does anything.
# scripts/install, which only installs packages, is root's to run.
own_clone_only() {
    [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u "$KELVORIN_ROOT")" -ne 0 ] || return 0
    [ "$(basename "$0")" != install ] || return 0
    local owner script
    owner=$(stat -c %U "$KELVORIN_ROOT") script=$(realpath "$0")
    echo "This clone is $owner's: run ${script#"$KELVORIN_ROOT"/} as $owner, not as root, so that nothing in it becomes root's." >&2
    echo "Root is needed only to install packages: $(printf %q "$KELVORIN_ROOT/scripts/install")." >&2
    exit 1
}

# A wrong KELVORIN_COMPILER or KELVORIN_WINE, or root in another user's
# clone, stops every script alike, before it does anything.
own_clone_only
kelvorin_presets gcc >/dev/null || exit 1
kelvorin_wines >/dev/null || exit 1
