# Shared by scripts/build, scripts/run and scripts/test: installs what is
# missing on Debian 12, makes the Debian 13 root the Wine 10 runs use, and
# starts a virtual display and Wine on request. Sourced, not run.

KELVORIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR="$KELVORIN_ROOT/build"

# Debian packages the build, the tests and the screenshots need.
KELVORIN_PACKAGES=(cmake make g++-mingw-w64-i686 googletest python3 git binutils
                   wine wine32:i386 fonts-wine libxrender1:i386 libxrandr2:i386
                   xvfb xdotool x11-utils imagemagick locales
                   xfwm4 metacity openbox dbus python3-xlib
                   clang lld clang-tidy cppcheck mmdebstrap)
KELVORIN_LOCALES=(ru_RU.UTF-8 en_US.UTF-8)

# The Wine 10 runs: a Debian 13 root with Wine 10 and what the tests use
# beside it, made once per machine and shared by every clone on it. Under
# /var/cache because it is the machine's, made and entered as root only,
# and can be made again at any time.
WINE10_ROOT=${KELVORIN_WINE10_ROOT:-/var/cache/kelvorin/wine10}
WINE10_SUITE=trixie
# Without recommendations, which would bring Wine's sound, printing, video
# and GL libraries; the X libraries Wine's X11 driver only recommends are
# named, for both of its halves.
WINE10_PACKAGES=(wine wine64 wine32:i386 fonts-wine fonts-liberation
                 libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 libxinerama1 libxcomposite1
                 libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxfixes3:i386
                 libxinerama1:i386 libxcomposite1:i386
                 xvfb xdotool x11-utils imagemagick locales cmake python3 python3-xlib
                 xfwm4 metacity openbox dbus)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

ensure_packages() {
    local missing=() p
    for p in "${KELVORIN_PACKAGES[@]}"; do
        package_installed "$p" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
        as_root apt-get update -q
        # With their recommendations, as the tests were made with: Wine's X11
        # driver draws through XRender and XRandR, which it only recommends.
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    fi
    local l generate=0
    for l in "${KELVORIN_LOCALES[@]}"; do
        # locale -a spells them ru_RU.utf8
        if ! locale -a 2>/dev/null | grep -qix "${l%%.*}.utf8"; then
            as_root sed -i -E "s/^# *($l UTF-8)/\1/" /etc/locale.gen
            grep -q "^$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
            generate=1
        fi
    done
    [ $generate -eq 0 ] || as_root locale-gen >/dev/null
}

# The builds to make and test: the CMake presets of the compilers that
# KELVORIN_COMPILER names (gcc or clang), or of both when it is not set.
kelvorin_presets() {
    case ${KELVORIN_COMPILER:-both} in
    gcc) echo default ;;
    clang) echo clang ;;
    both) echo default clang ;;
    *) echo "KELVORIN_COMPILER is gcc or clang, not $KELVORIN_COMPILER" >&2; return 1 ;;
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

# Builds the given presets (the GCC build, default, when none is given).
build_kelvorin() {
    ensure_packages
    local preset
    for preset in "${@:-default}"; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -- --no-print-directory
    done
}

# Makes the Wine 10 root, unless it is there with this package list. It is
# locked shared while looked at or used, and alone while made, so other
# clones wait meanwhile and it is not replaced while one of them uses it.
ensure_wine10_root() {
    local stamp lock
    stamp=$(printf '%s\n' "$WINE10_SUITE" "${WINE10_PACKAGES[@]}" "${KELVORIN_LOCALES[@]}" | sha256sum | cut -d' ' -f1)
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
            --include="$(IFS=,; echo "${WINE10_PACKAGES[*]}")" "$WINE10_SUITE" "$WINE10_ROOT.new"
        printf '%s UTF-8\n' "${KELVORIN_LOCALES[@]}" >"$WINE10_ROOT.new/etc/locale.gen"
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
        mount --bind "$clone" "$root$clone"
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount -t tmpfs tmpfs "$root/tmp"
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
    test_builds -LE without_wine "$@"
}

# Starts Xvfb of the given size on a free display and exports DISPLAY.
# Sets XVFB_PID; the caller ends it. Xvfb picks the display itself
# (-displayfd), so sessions started side by side never share one.
start_xvfb() {
    local size=$1 number i
    number=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number" >/dev/null 2>&1 &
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

# Ends what start_wine, start_window_manager and start_xvfb started, and
# waits for them to go, so that the next session's X server never starts
# beside one still ending.
stop_session() {
    wineserver -k 2>/dev/null || true
    if [ -n "${WM_PID:-}" ]; then
        kill -- "-$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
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
