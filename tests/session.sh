# shellcheck shell=bash
# Test sessions: a display (Xvfb, or a Wayland compositor with Xwayland), a
# window manager on it, and Wine in a prefix of its own with one wineserver.
# One start/stop pair for every kind of session: start_session KIND SIZE,
# stop_session. Sourced by tests/session, tests/pass and the scripts that
# start the program on a virtual display; not run.
#
# A kind is a function kind_NAME that says what its session is made of, in
# the variables that session_kind resets first:
#   needs        commands without which the kind is skipped
#   manager      the X window manager's command line, started on Xvfb
#   compositor   a Wayland compositor instead (kwin, mutter), with Wine on
#                its Xwayland, in namespaces of its own (in_private_namespaces)
#   input        the desktop tests' backend, a module of tests/desktop/:
#                the session's input, screen pictures and allowance around
#                the window (xtest, the X server's own, by default)
#   dpi          Wine's dots per inch, when not 96
#   window_tests the window tests' GoogleTest filter in tests/session, when
#                not those that a window manager can affect
#   desktop      yes: tests/session runs the desktop tests there too
#   locale       LC_ALL of the window tests there
#   wine_desktop NAME,WIDTHxHEIGHT: tests/session runs the program and the window
#                tests inside Wine's own virtual desktop of that size

# The clone the tests run from.
SESSION_CLONE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$SESSION_CLONE/tests/prefixes.sh"
source "$SESSION_CLONE/tests/wine10_root.sh"
source "$SESSION_CLONE/tests/compositors.sh"

kind_bare() { desktop=no; }
# Compositing off: its shadows would change the screen around a window.
kind_xfwm4() { needs=(xfwm4) manager=(dbus-run-session -- xfwm4 --compositor=off); }
kind_metacity() { needs=(metacity) manager=(dbus-run-session -- metacity); }
kind_openbox() { needs=(openbox) manager=(openbox); }
# Compositing X11 desktops: xfwm4 with its own compositor on, and openbox
# with picom; Wine's window is then drawn by the compositor, and the screen
# read back shows what it composes.
kind_xfwm4_compositing() {
    needs=(xfwm4) manager=(dbus-run-session -- xfwm4 --compositor=on) input=xcomposite
}
kind_openbox_picom() {
    # Its software renderer, which picom 12 wants named.
    needs=(openbox picom) manager=(sh -c 'picom --backend xrender & exec openbox') input=xcomposite
}
# Wine's own virtual desktop (explorer /desktop=...), as many players run
# games, a window of openbox's: inside it Wine places and moves the window.
# The window tests there: its layout and pixels. Its drags are the desktop
# tests', with real input: SendInput from inside the desktop once put a
# press on a button onto the surface (1 run in 4).
kind_wine_desktop() {
    needs=(openbox) manager=(openbox) wine_desktop=kelvorin,1024x768
    window_tests='WindowLayoutTest.*:WindowPixelsTest.*:ControlsTest.*:CaptionsTest.*'
}
# kind_kwin and kind_mutter are in tests/compositors.sh.
# Wine at 144 dots per inch, as a player with a large display sets it in
# winecfg: the scaled display's window tests alone.
kind_dpi144() { dpi=144 desktop=no window_tests='ScaledDisplayTest.*'; }

# Sets the variables of KIND; fails, saying what is missing, when a command
# it needs is not installed.
session_kind() {
    local kind=$1 command
    # shellcheck disable=SC2034  # desktop, locale, window_tests and wine_desktop are tests/session's
    needs=() manager=() compositor="" input=xtest dpi="" desktop=yes locale=ru_RU.UTF-8 window_tests="" wine_desktop=""
    declare -F "kind_$kind" >/dev/null || { echo "No such session kind: $kind" >&2; return 2; }
    "kind_$kind"
    for command in "${needs[@]}"; do
        command -v "$command" >/dev/null || { echo "$command is not installed"; return 1; }
    done
}

# Starts the session of the kind that session_kind has set, on a display of
# SIZE (WIDTHxHEIGHT), with Wine in WINEPREFIX: the display before Wine,
# which takes the display's size when its session starts. The caller ends
# it with stop_session.
start_session() {
    local size=$1
    export KELVORIN_DESKTOP_INPUT=$input
    if [ -n "$compositor" ]; then
        # Asked for 1601 by 901, both compositors give Wine a screen 1600
        # wide: an even size there, and the tests told so.
        size=1600x900
        export KELVORIN_TEST_DISPLAY=$size
        "start_$compositor" "$size"
        wait_for_compositor "$compositor"
        # Wine would read Xwayland's root window, which holds no picture.
        export KELVORIN_SCREEN_READABLE=no
    else
        start_xvfb "$size"
        [ ${#manager[@]} -eq 0 ] || start_window_manager "${manager[@]}"
    fi
    start_wine "$dpi"
}

# Starts Xvfb of the given size on a free display and exports DISPLAY.
# Sets XVFB_PID, the leader of its process group; stop_session ends it.
# Xvfb picks the display itself (-displayfd), so sessions started side by
# side never share one.
start_xvfb() {
    local size=$1 number
    number=$(mktemp)
    # -noreset: an X server resets when its last client leaves, and one that
    # connects meanwhile (a window manager while the check for it has just
    # left) fails to open the display.
    setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$number" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$number" ]; then
            DISPLAY=":$(tr -d '[:space:]' <"$number")"
            export DISPLAY
            rm -f "$number"
            return 0
        fi
        sleep 0.1
    done
    rm -f "$number"
    echo "Xvfb did not start" >&2
    return 1
}

# Starts a window manager's command line on DISPLAY and waits until it
# manages the screen. Sets WM_PID, the leader of its process group;
# stop_session ends it.
start_window_manager() {
    setsid "$@" >/dev/null 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "$* did not start on $DISPLAY" >&2
    return 1
}

# Runs the calling script again, with the given arguments, in user, mount,
# network and PID namespaces of its own, unless it already runs there: a
# private /tmp, which holds the session's prefix, its X server's sockets and
# Wine's server folder; HOME, the XDG folders and any D-Bus its programs
# start inside that /tmp; a network of its own, so that its displays never
# meet another's; and processes that all end with it, however it ends, even
# by SIGKILL. In a user namespace whoever runs it: inside the Wine 10 root
# even root has no capability to make the others without one.
#
#   in_private_namespaces "$0" "$@"
in_private_namespaces() {
    local script
    script=$(realpath "$1")
    [ "${KELVORIN_PRIVATE_NAMESPACES:-}" != "$script" ] || return 0
    shift
    # A clone under /tmp is mounted again where it was, from a handle opened
    # before the private /tmp hides it.
    # shellcheck disable=SC2016  # the inner shell's own variables
    exec env KELVORIN_PRIVATE_NAMESPACES="$script" unshare --map-root-user --mount --net --pid --fork \
        --kill-child --mount-proc bash -c '
            set -euo pipefail
            clone=$1
            shift
            exec 3<"$clone"
            mount -t tmpfs -o mode=1777 tmpfs /tmp
            if [[ $clone == /tmp/* ]]; then
                mkdir -p "$clone"
                mount --no-canonicalize --bind /proc/self/fd/3 "$clone"
            fi
            export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime
            export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
            mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
            install -d -m 700 "$XDG_RUNTIME_DIR"
            exec "$@" 3<&-' - "$SESSION_CLONE" "$script" "$@"
}

# The session of the scripts that start the program themselves on a virtual
# display (scripts/run, scripts/screenshot, bench/run): a bare X server of
# SIZE and a fresh prefix of NAME's own, in private namespaces, which run the
# calling script again from its start; ended with the script.
#
#   start_program_session NAME SIZE "$0" "$@"
start_program_session() {
    local name=$1 size=$2
    shift 2
    in_private_namespaces "$@"
    use_session_prefix "$name"
    trap stop_session EXIT
    trap 'exit 130' INT TERM
    session_kind bare
    start_session "$size"
}

# Ends what start_session started and waits for it to go, so that the next
# session's X server never starts beside one still ending; removes the
# prefix when it is the session's own (SESSION_PREFIX), so that nothing of
# it lingers for a Wine to run on.
stop_session() {
    timeout 10 wineserver -k 2>/dev/null || true
    # The window manager's or compositor's whole group, which holds what it
    # started (a compositor's Xwayland, PipeWire and WirePlumber; picom).
    [ -z "${WM_PID:-}" ] || end_group "$WM_PID"
    [ -z "${XVFB_PID:-}" ] || end_group "$XVFB_PID"
    if [ -n "${SESSION_PREFIX:-}" ]; then
        timeout 10 wineserver -w 2>/dev/null || true
        rm -rf "$SESSION_PREFIX"
    fi
}

# Ends the process group LEADER leads, a child of this shell: asked with
# SIGTERM, then, when some process of it has not ended within 5 seconds,
# killed, saying which held on and in what state.
end_group() {
    local leader=$1 pid left
    kill -- "-$leader" 2>/dev/null || true
    for _ in $(seq 100); do
        left=$(pgrep -g "$leader" -r R,S,D,T,t 2>/dev/null) || break
        sleep 0.05
    done
    if [ -n "$left" ]; then
        for pid in $left; do
            echo "Still running 5 s after SIGTERM, so killed: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" \
                "($(grep -E '^State' "/proc/$pid/status" 2>/dev/null | tr -s '\t ' ' '), in $(cat "/proc/$pid/wchan" 2>/dev/null))" >&2
        done
        kill -KILL -- "-$leader" 2>/dev/null || true
    fi
    wait "$leader" 2>/dev/null || true
}
