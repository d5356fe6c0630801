# shellcheck shell=bash disable=SC2034  # the kinds' variables and WM_PID are tests/session.sh's
# The Wayland compositors of the sessions, KWin and mutter, each with
# Xwayland, where Wine runs, started headless in the private namespaces of
# in_private_namespaces, as their own integration tests start them; and the
# client that drives KWin's fake input. Sourced by tests/session.sh; not run.
#
# Each kind_NAME is a session kind as tests/session.sh has them, and each
# start_NAME SIZE starts its compositor with a command that, once
# Xwayland is ready, writes the variables its clients need into
# COMPOSITOR_READY; wait_for_compositor exports them. WM_PID is the leader
# of the compositor's process group, which stop_session ends.

COMPOSITOR_READY=/tmp/compositor-ready
COMPOSITOR_LOG=/tmp/compositor.log

# The command that writes COMPOSITOR_READY, for the compositor to start.
compositor_report() {
    echo "env | grep -E '^(DISPLAY|XAUTHORITY|WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS)=' >$COMPOSITOR_READY.new && mv $COMPOSITOR_READY.new $COMPOSITOR_READY"
}

# Builds the client that drives KWin's fake input into the build folder
# given, when it is missing or older than its source, and exports
# KELVORIN_KWIN_FAKE_INPUT, its path.
build_kwin_fake_input() {
    local source="$SESSION_CLONE/tests/kwin_fake_input.c"
    local protocol=/usr/share/plasma-wayland-protocols/fake-input.xml
    export KELVORIN_KWIN_FAKE_INPUT="$1/kwin_fake_input"
    [ "$KELVORIN_KWIN_FAKE_INPUT" -nt "$source" ] && return 0
    local work
    work=$(mktemp -d)
    wayland-scanner client-header "$protocol" "$work/fake-input-client-protocol.h"
    wayland-scanner private-code "$protocol" "$work/fake-input-protocol.c"
    # shellcheck disable=SC2046  # pkg-config's words are separate flags
    clang -std=c11 -Wall -Wextra -Werror -O2 -I "$work" -o "$work/kwin_fake_input" \
        "$source" "$work/fake-input-protocol.c" $(pkg-config --cflags --libs wayland-client)
    # Renamed into place, so that a session beside never runs half a file.
    mv -f "$work/kwin_fake_input" "$KELVORIN_KWIN_FAKE_INPUT"
    rm -rf "$work"
}

kind_kwin() { needs=(kwin_wayland Xwayland) compositor=kwin input=kwin; }
start_kwin() {
    local size=$1 kwin
    install -d -m 1777 /tmp/.X11-unix
    build_kwin_fake_input "$SESSION_CLONE/build"
    kwin=$(command -v kwin_wayland)
    # Debian gives kwin_wayland a file capability, and where the process
    # may not gain it (a container) exec fails; a copy carries none. KWin
    # takes its own Qt platform only under its own name.
    if ! "$kwin" --version >/dev/null 2>&1; then
        mkdir -p /tmp/kwin
        cp "$kwin" /tmp/kwin/kwin_wayland
        kwin=/tmp/kwin/kwin_wayland
    fi
    # KWin 6 renders its virtual output in software, and then offers no
    # screenshots: there it draws into a window on an X server of its own
    # instead, whose root window holds the picture.
    local backend=(--virtual)
    if [[ $("$kwin" --version 2>/dev/null) != "kwin 5."* ]]; then
        start_xvfb "$size"
        export KELVORIN_KWIN_OUTPUT_DISPLAY=$DISPLAY
        backend=(--x11-display "$DISPLAY")
    fi
    # Its input and screenshots open to any client.
    setsid env KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
        dbus-run-session -- "$kwin" "${backend[@]}" --xwayland --width "${size%x*}" --height "${size#*x}" \
        --no-lockscreen --no-kactivities "sh -c \"$(compositor_report)\"" >"$COMPOSITOR_LOG" 2>&1 &
    WM_PID=$!
}

kind_mutter() { needs=(mutter Xwayland) compositor=mutter input=mutter; }
start_mutter() {
    local size=$1
    install -d -m 1777 /tmp/.X11-unix
    # Its screen casts, the tests' pictures, go through PipeWire, whose
    # session manager WirePlumber links a stream to its reader; each gives up
    # when started before what it talks to answers. Mutter ends when the
    # command it starts ends, so the command stays. Settings in memory.
    setsid env GSETTINGS_BACKEND=memory \
        dbus-run-session -- mutter --headless --wayland --virtual-monitor "$size" -- sh -c "
            pipewire &
            until pw-cli info 0 >/dev/null 2>&1; do sleep 0.01; done
            wireplumber &
            until pw-metadata -n default 2>/dev/null | grep -q '^Found'; do sleep 0.01; done
            $(compositor_report)
            wait" >"$COMPOSITOR_LOG" 2>&1 &
    WM_PID=$!
}

# Waits until the compositor named has written COMPOSITOR_READY and manages
# Xwayland's screen, and exports what it wrote.
wait_for_compositor() {
    local line
    for _ in $(seq 100); do
        if [ -s "$COMPOSITOR_READY" ]; then
            while IFS= read -r line; do export "${line?}"; done <"$COMPOSITOR_READY"
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        fi
        sleep 0.1
    done
    echo "$1 did not start:" >&2
    tail -n 20 "$COMPOSITOR_LOG" >&2
    return 1
}
