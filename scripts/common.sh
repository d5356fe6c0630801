# shellcheck shell=bash
# Shared by the scripts: installs what is missing on Debian 12, builds, and
# shows the program's window on a virtual display. The sessions, displays
# and prefixes are tests/session.sh's. Sourced, not run.

KELVORIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR="$KELVORIN_ROOT/build"
# The base prefix of the host's Wine, which the tests' Wine 8 pass uses and
# every other prefix is made from, and the one that scripts/run,
# scripts/screenshot and bench/run share, made from it.
# shellcheck disable=SC2034  # read by the scripts that source this
BASE_PREFIX="$BUILD_DIR/wineprefix"
# shellcheck disable=SC2034  # read by the scripts that source this
TOOLS_PREFIX="$BUILD_DIR/wineprefix-run"

# The Debian packages and locales that the given jobs need, one a line, from
# scripts/packages.txt.
job_requirements() {
    local jobs=" $* "
    awk -v jobs="$jobs" '!/^#/ && NF >= 2 && index(jobs, " " $1 " ") { print $2 }' \
        "$KELVORIN_ROOT/scripts/packages.txt" | sort -u
}

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

locale_installed() {
    # locale -a spells ru_RU.UTF-8 as ru_RU.utf8
    locale -a 2>/dev/null | grep -qix "${1%%.*}.utf8"
}

# Installs what the given jobs (scripts/packages.txt) need and is missing: as
# root, through sudo, or else says what is missing and the one command to run
# as root, and exits. The wayland job's packages and the release's come
# without their recommendations, the others' with them; the i386
# architecture is added only for a package of it.
ensure_packages() {
    local missing=() bare=() locales=() item job
    local -A seen=()
    for job in "$@"; do
        for item in $(job_requirements "$job"); do
            [ -z "${seen[$item]:-}" ] || continue
            seen[$item]=1
            if [[ $item == locale:* ]]; then
                locale_installed "${item#locale:}" || locales+=("${item#locale:}")
            elif ! package_installed "$item"; then
                case $job in
                wayland | release | toolchain | release-clone) bare+=("$item") ;;
                *) missing+=("$item") ;;
                esac
            fi
        done
    done
    [ ${#missing[@]} -gt 0 ] || [ ${#bare[@]} -gt 0 ] || [ ${#locales[@]} -gt 0 ] || return 0

    local steps=() l
    local install="DEBIAN_FRONTEND=noninteractive apt-get install -y -q"
    if [ ${#missing[@]} -gt 0 ] || [ ${#bare[@]} -gt 0 ]; then
        if [[ " ${missing[*]} ${bare[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
            steps+=("dpkg --add-architecture i386")
        fi
        steps+=("apt-get update -q")
    fi
    [ ${#missing[@]} -eq 0 ] || steps+=("$install --install-recommends ${missing[*]}")
    [ ${#bare[@]} -eq 0 ] || steps+=("$install --no-install-recommends ${bare[*]}")
    for l in "${locales[@]}"; do
        steps+=("echo '$l UTF-8' >>/etc/locale.gen")
    done
    [ ${#locales[@]} -eq 0 ] || steps+=("locale-gen")
    local command
    command=$(printf ' && %s' "${steps[@]}")
    command=${command# && }

    local packages=("${missing[@]}" "${bare[@]}")
    local what=${packages[*]}
    [ ${#locales[@]} -eq 0 ] || what="${what:+$what; }the locales ${locales[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing $what"
        bash -c "$command"
    elif command -v sudo >/dev/null; then
        echo "Installing $what through sudo"
        sudo bash -c "$command"
    else
        echo "Missing: $what. Installing them needs root; as root, run:" >&2
        echo "  $command" >&2
        exit 1
    fi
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
    for preset in "$@"; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" "${targets[@]}" -- --no-print-directory
    done
}

# Waits for the program's window and saves the screen around it as a PNG.
capture_window() {
    local out=$1 id=""
    for _ in $(seq 100); do
        id=$(xdotool search --name '^Kelvorin$' 2>/dev/null | head -n 1) && [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "The Kelvorin window did not appear" >&2; return 1; }
    sleep 1  # let it paint
    local X Y WIDTH HEIGHT margin=12
    eval "$(xdotool getwindowgeometry --shell "$id")"
    import -window root -crop "$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))" +repage "$out"
}

# The scripts that run the program themselves (scripts/run,
# scripts/screenshot, bench/run) run the host's Wine: Wine 10 is the tests'
# alone, in the Debian 13 root.
host_wine_only() {
    [ "$(kelvorin_wines)" != 10 ] && return 0
    echo "$(realpath --relative-to="$KELVORIN_ROOT" "$0") runs the host's Wine 8 only; KELVORIN_WINE=10 is for scripts/test" >&2
    exit 1
}

# A wrong KELVORIN_COMPILER or KELVORIN_WINE stops every script alike, before
# it does anything.
kelvorin_presets gcc >/dev/null || exit 1
kelvorin_wines >/dev/null || exit 1
