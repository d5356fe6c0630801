# shellcheck shell=bash
# Building: the program and the tests with CMake, and the native client
# that drives KWin's input in the desktop tests. Sourced, after common.sh
# and packages.sh.

# Configures the given presets and builds them whole, or only the targets
# named with --target (Kelvorin: build/Kelvorin.exe, build-clang/Kelvorin.exe),
# installing what that needs. The compilers' temporary files go into the
# build tree, so that nothing of a killed build is left in /tmp.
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
    mkdir -p "$BUILD_DIR/tmp"
    local -x TMPDIR="$BUILD_DIR/tmp"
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

# The client that drives KWin's fake input, built into build/ when missing
# or older than its source: for the Wayland sessions of either Wine, as the
# Wine 10 root has no compiler.
build_kwin_fake_input() {
    local source="$KELVORIN_ROOT/tests/desktop/drivers/kwin_fake_input.c"
    local protocol=/usr/share/plasma-wayland-protocols/fake-input.xml work
    [ "$KWIN_FAKE_INPUT" -nt "$source" ] && return 0
    mkdir -p "$BUILD_DIR/tmp"
    work=$(mktemp -d "$BUILD_DIR/tmp/kwin.XXXXXX")
    wayland-scanner client-header "$protocol" "$work/fake-input-client-protocol.h"
    wayland-scanner private-code "$protocol" "$work/fake-input-protocol.c"
    # shellcheck disable=SC2046  # pkg-config's words are separate flags
    clang -std=c11 -Wall -Wextra -Werror -O2 -I "$work" -o "$work/kwin_fake_input" \
        "$source" "$work/fake-input-protocol.c" $(pkg-config --cflags --libs wayland-client)
    # Renamed into place, so that a session beside never runs half a file.
    mv -f "$work/kwin_fake_input" "$KWIN_FAKE_INPUT"
    rm -rf "$work"
}
