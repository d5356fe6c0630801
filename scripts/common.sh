# Shared by the scripts: installs what is missing on Debian 12, builds,
# makes the Debian 13 root that the Wine 10 runs use, and starts a virtual
# display, a window manager or compositor and Wine on request. Sourced, not
# run.

KELVORIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR="$KELVORIN_ROOT/build"
# The tests' Wine prefix, and the one that scripts/run, scripts/screenshot and
# bench/run share, so that neither is made twice.
TEST_PREFIX="$BUILD_DIR/wineprefix"
TOOLS_PREFIX="$BUILD_DIR/wineprefix-run"
# The Wine 10 runs: a Debian 13 root with Wine 10 and what the tests use
# beside it (the wine10-root job of scripts/packages.txt), made once per
# machine and shared by every clone on it. Under /var/cache because it is
# the machine's, made and entered as root only, and can be made again at any
# time.
WINE10_ROOT=${KELVORIN_WINE10_ROOT:-/var/cache/kelvorin/wine10}
WINE10_SUITE=trixie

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
# as root, and exits. The wayland job's packages come without their
# recommendations, the others' with them.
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
                if [ "$job" = wayland ]; then bare+=("$item"); else missing+=("$item"); fi
            fi
        done
    done
    [ ${#missing[@]} -gt 0 ] || [ ${#bare[@]} -gt 0 ] || [ ${#locales[@]} -gt 0 ] || return 0

    local steps=() l
    local install="DEBIAN_FRONTEND=noninteractive apt-get install -y -q"
    if [ ${#missing[@]} -gt 0 ] || [ ${#bare[@]} -gt 0 ]; then
        dpkg --print-foreign-architectures | grep -qx i386 || steps+=("dpkg --add-architecture i386")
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

# Makes the Wine 10 root, unless it is there with this package list. It is
# locked shared while looked at or used, and alone while made, so other
# clones wait meanwhile and it is not replaced while one of them uses it.
ensure_wine10_root() {
    local stamp lock item packages=() locales=()
    for item in $(job_requirements wine10-root); do
        case $item in
        locale:*) locales+=("${item#locale:}") ;;
        *) packages+=("$item") ;;
        esac
    done
    stamp=$(printf '%s\n' "$WINE10_SUITE" "${packages[@]}" "${locales[@]}" | sha256sum | cut -d' ' -f1)
    mkdir -p "$(dirname "$WINE10_ROOT")"
    exec {lock}>"$WINE10_ROOT.lock"
    flock --shared "$lock"
    if [ "$(cat "$WINE10_ROOT/.kelvorin-stamp" 2>/dev/null)" != "$stamp" ]; then
        flock "$lock"
    fi
    # Looked at again: another clone may have made it meanwhile.
    if [ "$(cat "$WINE10_ROOT/.kelvorin-stamp" 2>/dev/null)" != "$stamp" ]; then
        echo "Making the Wine 10 root $WINE10_ROOT (Debian 13, once per machine)"
        rm -rf "$WINE10_ROOT.new"
        # In a mount namespace of its own, so that none of its mounts can
        # outlast it.
        unshare --mount mmdebstrap --quiet --variant=apt --architectures=amd64,i386 \
            --include="$(IFS=,; echo "${packages[*]}")" "$WINE10_SUITE" "$WINE10_ROOT.new"
        printf '%s UTF-8\n' "${locales[@]}" >"$WINE10_ROOT.new/etc/locale.gen"
        chroot "$WINE10_ROOT.new" locale-gen >/dev/null
        echo "$stamp" >"$WINE10_ROOT.new/.kelvorin-stamp"
        rm -rf "${WINE10_ROOT:?}"
        mv "$WINE10_ROOT.new" "$WINE10_ROOT"
    fi
    exec {lock}>&-
}

# Runs a command inside the Wine 10 root, in namespaces of its own: mounts
# that no one else sees and that go with it (the root read-only, this clone
# at its own path, /proc, /dev, /sys and a private /tmp); a network of its
# own, so that its X servers never meet the host's; and processes of its
# own, all ended when the command ends. The KELVORIN_ settings go in with it.
in_wine10_root() {
    local name settings=()
    for name in $(compgen -e KELVORIN_ || true); do
        settings+=("$name=${!name}")
    done
    mkdir -p "$WINE10_ROOT$KELVORIN_ROOT"
    flock --shared "$WINE10_ROOT.lock" unshare --mount --net --pid --fork --kill-child bash -c '
        set -euo pipefail
        root=$1 clone=$2
        shift 2
        mount --bind "$root" "$root"
        mount -o remount,bind,ro "$root"
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount -t tmpfs tmpfs "$root/tmp"
        # After the private /tmp, so that a clone under /tmp stays in view.
        mkdir -p "$root$clone"
        mount --bind "$clone" "$root$clone"
        exec chroot "$root" "$@"' _ "$WINE10_ROOT" "$KELVORIN_ROOT" \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp TERM="${TERM:-dumb}" "${settings[@]}" "$@"
}

# Runs CTest against each build that KELVORIN_PRESETS names, under the Wine
# on PATH, on one virtual display of KELVORIN_TEST_DISPLAY's size and in the
# prefix WINEPREFIX, with one wineserver for the run. Arguments go to
# CTest. Fails when any test failed.
test_builds() {
    local preset status=0
    trap stop_session EXIT
    start_xvfb "$KELVORIN_TEST_DISPLAY"
    start_wine
    for preset in $KELVORIN_PRESETS; do
        echo "Tests of the $preset build under $(wine --version):"
        # The sessions of their own have displays and prefixes of their own,
        # so they run beside the rest.
        ctest --preset "$preset" -j 4 "$@" || status=1
    done
    return $status
}

# Inside the Wine 10 root: the tests in Wine 10's default 64-bit prefix, but
# for those that do not run Wine, which the host's pass runs.
test_in_wine10_root() {
    local build
    cd "$KELVORIN_ROOT"
    # CTest keeps its logs in each build's Testing/, which the Wine 8 pass
    # writes at the same time: this pass's go to Testing-wine10/.
    for build in build*/; do
        mkdir -p "$build/Testing" "$build/Testing-wine10"
        mount --bind "$build/Testing-wine10" "$build/Testing"
    done
    export WINEPREFIX="$BUILD_DIR/wineprefix-wine10"
    # A filter may select only tests that this pass leaves out; the Wine 8
    # pass still fails one that selects nothing.
    test_builds -LE without_wine --no-tests=ignore "$@"
}

# Starts Xvfb of the given size on a free display and exports DISPLAY.
# Sets XVFB_PID; the caller ends it. Xvfb picks the display itself
# (-displayfd), so sessions started side by side never share one.
start_xvfb() {
    local size=$1 number i
    number=$(mktemp)
    # -noreset: an X server resets when its last client leaves, and one that
    # connects meanwhile (a window manager while the check for it has just
    # left) fails to open the display.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$number" >/dev/null 2>&1 &
    XVFB_PID=$!
    for i in $(seq 100); do
        if [ -s "$number" ]; then
            export DISPLAY=":$(tr -d '[:space:]' <"$number")"
            rm -f "$number"
            return 0
        fi
        sleep 0.1
    done
    rm -f "$number"
    echo "Xvfb did not start" >&2
    return 1
}

# Starts a window manager on DISPLAY and waits until it manages the screen.
# Sets WM_PID, the leader of its process group; the caller ends it.
start_window_manager() {
    local manager=$1
    case $manager in
    # Compositing off: its shadows would change the screen around a window.
    xfwm4) setsid dbus-run-session -- xfwm4 --compositor=off >/dev/null 2>&1 & ;;
    metacity) setsid dbus-run-session -- metacity >/dev/null 2>&1 & ;;
    *) setsid "$manager" >/dev/null 2>&1 & ;;
    esac
    WM_PID=$!
    local i
    for i in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "$manager did not start on $DISPLAY" >&2
    return 1
}

# Runs the calling script again, with the given arguments, in mount, network
# and PID namespaces of its own with a private /tmp, unless it already is.
# For compositors, which pick the Xwayland display themselves: there each
# session finds :0 free. The namespace's processes all end with it.
#
#   in_private_namespaces "$0" "$@"
in_private_namespaces() {
    [ -z "${KELVORIN_PRIVATE_NAMESPACES:-}" ] || return 0
    local user=()
    [ "$(id -u)" -eq 0 ] || user=(--map-root-user)
    # A clone under /tmp is mounted again where it was, from a handle opened
    # before the private /tmp hides it.
    exec env KELVORIN_PRIVATE_NAMESPACES=1 unshare "${user[@]}" --mount --net --pid --fork --kill-child \
        --mount-proc bash -c '
            set -euo pipefail
            clone=$1
            shift
            exec 3<"$clone"
            mount -t tmpfs -o mode=1777 tmpfs /tmp
            if [[ $clone == /tmp/* ]]; then
                mkdir -p "$clone"
                mount --no-canonicalize --bind /proc/self/fd/3 "$clone"
            fi
            exec "$@" 3<&-' - "$KELVORIN_ROOT" "$@"
}

# Builds the client that drives KWin's fake input, when it is missing or older
# than its source, and exports KELVORIN_KWIN_FAKE_INPUT, its path.
build_kwin_fake_input() {
    local source="$KELVORIN_ROOT/tests/kwin_fake_input.c"
    local protocol=/usr/share/plasma-wayland-protocols/fake-input.xml
    export KELVORIN_KWIN_FAKE_INPUT="$BUILD_DIR/kwin_fake_input"
    [ "$KELVORIN_KWIN_FAKE_INPUT" -nt "$source" ] && return 0
    local work
    work=$(mktemp -d)
    wayland-scanner client-header "$protocol" "$work/fake-input-client-protocol.h"
    wayland-scanner private-code "$protocol" "$work/fake-input-protocol.c"
    # shellcheck disable=SC2046  # pkg-config's words are separate flags
    clang -std=c11 -Wall -Wextra -Werror -O2 -I "$work" -o "$work/kwin_fake_input" \
        "$source" "$work/fake-input-protocol.c" $(pkg-config --cflags --libs wayland-client)
    # Renamed into place, so that a session beside never runs half a file.
    mkdir -p "$BUILD_DIR"
    mv -f "$work/kwin_fake_input" "$KELVORIN_KWIN_FAKE_INPUT"
    rm -rf "$work"
}

# Starts a Wayland compositor (kwin or mutter) with Xwayland, of the given
# size, in the private namespaces of in_private_namespaces, and exports
# DISPLAY (with XAUTHORITY where Xwayland asks for one), WAYLAND_DISPLAY, the
# compositor's D-Bus session and KELVORIN_DESKTOP_INPUT, which tells the
# desktop tests how to reach its input and pictures. Sets WM_PID, the leader
# of its process group; stop_session ends it.
start_compositor() {
    local compositor=$1 size=$2
    export XDG_RUNTIME_DIR=/tmp/runtime
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    mkdir -p -m 1777 /tmp/.X11-unix
    # Written by a command the compositor starts once Xwayland is ready.
    local ready=/tmp/compositor-ready log=/tmp/compositor.log
    local report="env | grep -E '^(DISPLAY|XAUTHORITY|WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS)=' >$ready.new && mv $ready.new $ready"
    case $compositor in
    kwin)
        build_kwin_fake_input
        local kwin
        kwin=$(command -v kwin_wayland)
        # Debian gives kwin_wayland a file capability, and where the process
        # may not gain it (a container) exec fails; a copy carries none. KWin
        # takes its own Qt platform only under its own name.
        if ! "$kwin" --version >/dev/null 2>&1; then
            mkdir -p /tmp/kwin
            cp "$kwin" /tmp/kwin/kwin_wayland
            kwin=/tmp/kwin/kwin_wayland
        fi
        # Its input and screenshots open to any client; its settings and
        # caches in a home of its own, not the user's.
        setsid env HOME=/tmp/kwin-home KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
            dbus-run-session -- "$kwin" --virtual --xwayland --width "${size%x*}" --height "${size#*x}" \
            --no-lockscreen --no-kactivities "sh -c \"$report\"" >"$log" 2>&1 &
        ;;
    mutter)
        # Its screen casts, the tests' pictures, go through PipeWire, whose
        # session manager WirePlumber links a stream to its reader; each
        # gives up when started before what it talks to answers. Mutter ends
        # when the command it starts ends, so the command stays. Settings in
        # memory and a home of its own, and the tests' GStreamer keeps its
        # registry here too: nothing of the user's is read or written.
        export GST_REGISTRY=/tmp/gstreamer-registry.bin
        setsid env HOME=/tmp/mutter-home GSETTINGS_BACKEND=memory \
            dbus-run-session -- mutter --headless --wayland --virtual-monitor "$size" -- sh -c "
                pipewire &
                until pw-cli info 0 >/dev/null 2>&1; do sleep 0.01; done
                wireplumber &
                until pw-metadata -n default 2>/dev/null | grep -q '^Found'; do sleep 0.01; done
                $report
                wait" >"$log" 2>&1 &
        ;;
    *) echo "No such compositor: $compositor" >&2; return 1 ;;
    esac
    WM_PID=$!
    export KELVORIN_DESKTOP_INPUT=$compositor
    local i line
    for i in $(seq 100); do
        if [ -s "$ready" ]; then
            while IFS= read -r line; do export "${line?}"; done <"$ready"
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        fi
        sleep 0.1
    done
    echo "$compositor did not start:" >&2
    tail -n 20 "$log" >&2
    return 1
}

# Makes WINEPREFIX ready and keeps one wineserver alive: a 32-bit prefix
# under Wine 8, as the tests have always had, and the default 64-bit one
# under later Wines, which runs the 32-bit program through WoW64. A DPI, if
# given, is set as winecfg sets it.
start_wine() {
    local dpi=${1:-}
    export WINEDEBUG=-all
    case $(wine --version) in
    wine-8.*) export WINEARCH=win32 ;;
    *) unset WINEARCH ;;
    esac
    # No Mono or Gecko prompts in a throwaway prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # A prefix of another Wine build is made anew: Wine would update it in
    # place, and one that links to Wine's files cannot be.
    if [ -f "$WINEPREFIX/.update-timestamp" ] &&
        [ "$(tr -d '\r\n' <"$WINEPREFIX/.update-timestamp")" != "$(stat -c %Y /usr/share/wine/wine.inf)" ]; then
        rm -rf "$WINEPREFIX"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ] && [ "$WINEPREFIX" = "$TOOLS_PREFIX" ] &&
        [ -f "$TEST_PREFIX/system.reg" ]; then
        # The scripts' prefix is the tests' one again: linked, not made.
        copy_prefix "$TEST_PREFIX" "$WINEPREFIX"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Creating the Wine prefix $WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        wineserver -w
        link_wine_files
    fi
    if [ -n "$dpi" ]; then
        # Wine's services take the DPI when they start: set, then start anew.
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
        wineserver -k
        wineserver -w
    fi
    wineserver -p
    # Start Wine's services now, away from the test runner's output: the
    # first Windows process would start them otherwise, and they would keep
    # its pipes open after it ends.
    wineboot </dev/null >/dev/null 2>&1
}

# Makes DESTINATION a prefix of its own, with its own wineserver and
# registry, from the prefix SOURCE, without the disk of a second one: Wine's
# program files, nearly all of a prefix, which Wine only reads, are hard
# links to SOURCE's; everything else (the registry, settings and the users'
# folders) is copied.
#
#   copy_prefix SOURCE DESTINATION
copy_prefix() {
    local source=$1 destination=$2
    rm -rf "$destination"
    cp -a --link "$source" "$destination"
    (cd "$source" && find . -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
        -o -iname '*.acm' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.tlb' -o -iname '*.ttf' \
        -o -iname '*.fon' -o -iname '*.nls' -o -iname '*.ds' -o -iname '*.msstyles' \) -print0) |
        (cd "$source" && xargs -0 cp -a --remove-destination --parents -t "$destination")
}

# Wine copies its own DLLs and programs into a new prefix, 1.3 GB of them in
# a 64-bit one. Where they are read-only to us, as in the Wine 10 root, they
# cannot change under the prefix, and links to them take their place.
link_wine_files() {
    local libs=(/usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine/i386-windows)
    local file lib
    [ ! -w "${libs[1]}" ] || return 0
    while IFS= read -r -d '' file; do
        for lib in "${libs[@]}"; do
            if cmp -s "$file" "$lib/${file##*/}"; then
                ln -sf "$lib/${file##*/}" "$file"
                break
            fi
        done
    done < <(find "$WINEPREFIX/drive_c" -type f -print0)
}

# Ends what start_wine, start_window_manager, start_compositor and start_xvfb
# started, and waits for them to go, so that the next session's X server never
# starts beside one still ending.
stop_session() {
    wineserver -k 2>/dev/null || true
    if [ -n "${WM_PID:-}" ]; then
        kill -- "-$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
        # And the rest of its group, which is no child of ours: a
        # compositor's Xwayland, PipeWire and WirePlumber.
        local i
        for i in $(seq 100); do
            kill -0 -- "-$WM_PID" 2>/dev/null || break
            sleep 0.05
        done
    fi
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
}

# Waits for the program's window and saves the screen around it as a PNG.
capture_window() {
    local out=$1 id="" i
    for i in $(seq 100); do
        id=$(xdotool search --name '^Kelvorin$' 2>/dev/null | head -n 1) && [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "The Kelvorin window did not appear" >&2; return 1; }
    sleep 1  # let it paint
    local X Y WIDTH HEIGHT margin=12
    eval "$(xdotool getwindowgeometry --shell "$id")"
    import -window root -crop "$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))" +repage "$out"
}

# A wrong KELVORIN_COMPILER stops every script alike, before it does anything.
kelvorin_presets gcc >/dev/null || exit 1
