# shellcheck shell=bash
# Wine prefixes: their names, their making and copying, and Wine started in
# one. Sourced by tests/session.sh; not run. Each Wine has a base prefix in
# the clone's build/ (base_prefix): Wine 8, the host's, a 32-bit one; Wine
# 10, in its root, the default 64-bit one, which runs the 32-bit program
# through WoW64. Every other prefix is a session's own (use_session_prefix),
# a fresh copy of its Wine's base in the session's private /tmp, gone with it
# however it ends: each test session's, and those of scripts/run,
# scripts/screenshot and bench/run.

# The base prefix of the Wine on PATH, which that Wine's tests run in and
# every other prefix of it is made from.
base_prefix() {
    case $(wine --version) in
    wine-8.*) echo "$SESSION_CLONE/build/wineprefix" ;;
    *) echo "$SESSION_CLONE/build/wineprefix-wine10" ;;
    esac
}

# Gives a session the prefix of its own, which start_wine makes afresh from
# the base prefix and stop_session removes, in the private /tmp of
# in_private_namespaces.
use_session_prefix() {
    [ -n "${KELVORIN_PRIVATE_NAMESPACES:-}" ] || { echo "A session's prefix is for its private namespaces" >&2; return 1; }
    export WINEPREFIX=/tmp/wineprefix-$1
    # shellcheck disable=SC2034  # stop_session's, in tests/session.sh
    SESSION_PREFIX=$WINEPREFIX
}

# Makes WINEPREFIX ready and keeps one wineserver alive: a 32-bit prefix
# under Wine 8, as the tests have always had, and the default 64-bit one
# under later Wines. Every prefix but the base prefix is a copy of it, made
# afresh each time, so that none starts from what an ended session left;
# the base is made first when missing, whoever asks first. No Wine runs on a
# prefix whose links lead out of the build tree. A DPI, if given, is set as
# winecfg sets it.
start_wine() {
    local dpi=${1:-} base
    export WINEDEBUG=-all
    case $(wine --version) in
    wine-8.*) export WINEARCH=win32 ;;
    *) unset WINEARCH ;;
    esac
    # No Mono or Gecko prompts in a throwaway prefix, and no menu entries
    # for its programs in the user's home.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    base=$(base_prefix)
    (WINEPREFIX=$base make_base_prefix)
    [ "$WINEPREFIX" = "$base" ] || copy_prefix "$base" "$WINEPREFIX"
    "$SESSION_CLONE/tests/sandbox_check" --links "$WINEPREFIX" "$(dirname "$base")" || return 1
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

# Whether WINEPREFIX was made by this Wine build, and as these scripts make
# one now: Wine would update one of another build in place, and one that
# links to Wine's files cannot be; and links to Wine's files by their own
# path, as an older prefix of the Wine 10 root may hold, lead on the host to
# the host's Wine.
prefix_of_this_wine() {
    if [ -f "$WINEPREFIX/.update-timestamp" ] &&
        [ "$(tr -d '\r\n' <"$WINEPREFIX/.update-timestamp")" != "$(stat -c %Y /usr/share/wine/wine.inf)" ]; then
        return 1
    fi
    [ ! -d "$WINEPREFIX/drive_c" ] || [ -z "$(find "$WINEPREFIX/drive_c" -type l -lname '/usr/*' -print -quit)" ]
}

# Makes the base prefix WINEPREFIX unless it is there, of this Wine build,
# locked meanwhile: the scripts and the tests' passes may ask at once.
make_base_prefix() {
    local lock
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec {lock}>>"$WINEPREFIX.lock"
    flock "$lock"
    prefix_of_this_wine || rm -rf "$WINEPREFIX"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Creating the Wine prefix $WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        wineserver -w
        link_wine_files
    fi
    exec {lock}>&-
}

# Makes DESTINATION a prefix of its own, with its own wineserver and
# registry, from the prefix SOURCE, without the disk of a second one: Wine's
# program files, nearly all of a prefix, which Wine only reads, are links to
# SOURCE's; everything else (the registry, settings and the users' folders)
# is copied.
#
#   copy_prefix SOURCE DESTINATION
copy_prefix() {
    local source destination
    source=$(realpath "$1") destination=$(realpath -m "$2")
    rm -rf "$destination"
    mkdir -p "$destination"
    # But for the registry's temporary files, which the source's wineserver
    # may be writing and renaming over its registry meanwhile.
    find "$source" -mindepth 1 -maxdepth 1 ! -name 'reg*.tmp' -print0 |
        xargs -0 cp -a --symbolic-link -t "$destination"
    # The rest copied as it is: the files that Wine writes, and the links,
    # which as links to links would lead back into SOURCE, its drive C:
    # among them.
    (cd "$source" && find . \( -type l -o -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' \
        -o -iname '*.sys' -o -iname '*.acm' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.tlb' -o -iname '*.ttf' \
        -o -iname '*.fon' -o -iname '*.nls' -o -iname '*.ds' -o -iname '*.msstyles' -o -name 'reg*.tmp' \) \) -print0) |
        (cd "$source" && xargs -0 cp -a --remove-destination --parents -t "$destination")
}

# Wine copies its own DLLs and programs into a new prefix, 1.3 GB of them in
# a 64-bit one. Inside the Wine 10 root, where they are read-only and seen
# at WINE10_FILES too, links to them by that path take their place: there
# they cannot change under the prefix, and elsewhere the links lead nowhere.
link_wine_files() {
    [ -d "$WINE10_FILES" ] || return 0
    local file lib
    while IFS= read -r -d '' file; do
        for lib in "$WINE10_FILES"/*; do
            if cmp -s "$file" "$lib/${file##*/}"; then
                ln -sf "$lib/${file##*/}" "$file"
                break
            fi
        done
    done < <(find "$WINEPREFIX/drive_c" -type f -print0)
}
