# shellcheck shell=bash
# The Wine 10 root: a Debian 13 root with Wine 10 and what the tests use
# beside it (the wine10-root job of scripts/packages.txt). Made without root
# by mmdebstrap, in the user's cache, once for every clone of that user, and
# again when its package list changes; entered without root through
# bubblewrap. Its path, its making and its entering are here alone. Sourced
# by tests/session.sh; not run.

WINE10_SUITE=trixie
# Where the root's prefix links to Wine's files, seen from inside the root
# only: on the host the path names nothing, so a Wine run on the prefix or a
# copy of it outside the root finds no file to write through the links.
WINE10_FILES=/opt/kelvorin-wine10
# In a root that these scripts made: the hash of its package list once made,
# "making" meanwhile. Nothing without it is theirs to replace.
WINE10_STAMP=.kelvorin-stamp

# The root's path: KELVORIN_WINE10_ROOT, or the user's cache.
wine10_root() {
    echo "${KELVORIN_WINE10_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvorin/wine10}"
}

# Fails, naming it, when a folder that the making would replace is there
# and is not one that these scripts made: an empty one may go, anything else
# stays as it is.
wine10_root_replaceable() {
    local root dir
    root=$(wine10_root)
    for dir in "$root" "$root.new"; do
        [ -e "$dir" ] || continue
        [ -f "$dir/$WINE10_STAMP" ] && continue
        [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ] && continue
        echo "$dir is there and holds no $WINE10_STAMP: it is not a Wine 10 root that these scripts made," >&2
        echo "so it is left as it is. Move it away, or set KELVORIN_WINE10_ROOT to another folder." >&2
        return 1
    done
}

# Removes a folder that wine10_root_replaceable has let through.
remove_wine10_dir() {
    [ -e "$1" ] || return 0
    # Debian leaves some folders without write access, even for their owner.
    chmod -R u+w "$1"
    rm -rf "$1"
}

# Makes the root with the given packages and locale:NAME locales, unless it
# is there with these. It is locked shared while looked at or used, and
# alone while made, so other clones wait meanwhile and it is not replaced
# while one of them uses it.
#
#   make_wine10_root ITEM...
make_wine10_root() {
    local root stamp lock item packages=() locales=()
    root=$(wine10_root)
    for item in "$@"; do
        case $item in
        locale:*) locales+=("${item#locale:}") ;;
        *) packages+=("$item") ;;
        esac
    done
    stamp=$(printf '%s\n' "$WINE10_SUITE" "${packages[@]}" "${locales[@]}" | sha256sum | cut -d' ' -f1)
    wine10_root_replaceable || return 1
    mkdir -p "$(dirname "$root")"
    exec {lock}>>"$root.lock"
    flock --shared "$lock"
    if [ "$(cat "$root/$WINE10_STAMP" 2>/dev/null)" != "$stamp" ]; then
        flock "$lock"
    fi
    # Looked at again: another clone may have made it meanwhile.
    if [ "$(cat "$root/$WINE10_STAMP" 2>/dev/null)" != "$stamp" ]; then
        wine10_root_replaceable || return 1
        echo "Making the Wine 10 root $root (Debian 13, once per user)"
        remove_wine10_dir "$root.new"
        mkdir "$root.new"
        echo making >"$root.new/$WINE10_STAMP"
        # As a tar stream, unpacked as the user's own files: mmdebstrap's
        # unshare mode would leave them owned by the user's subordinate ids,
        # which the user can neither replace nor remove. As root, in a mount
        # namespace of its own, so that none of its mounts can outlast it.
        local namespace=()
        [ "$(id -u)" -ne 0 ] || namespace=(unshare --mount)
        # shellcheck disable=SC2016  # mmdebstrap's hooks expand their own $1
        "${namespace[@]}" mmdebstrap --quiet --variant=apt --architectures=amd64,i386 --format=tar \
            --include="$(IFS=,; echo "${packages[*]}")" \
            --customize-hook="printf '%s UTF-8\n' ${locales[*]} >\"\$1/etc/locale.gen\"" \
            --customize-hook='chroot "$1" locale-gen >/dev/null' \
            "$WINE10_SUITE" - | tar -x -C "$root.new" --no-same-owner --exclude='./dev/*'
        echo "$stamp" >"$root.new/$WINE10_STAMP"
        remove_wine10_dir "$root"
        mv "$root.new" "$root"
    fi
    exec {lock}>&-
}

# Runs a command inside the root, through bubblewrap: the root read-only,
# the clone at its own path and the folders given with --bind, a private
# /tmp, and WINE10_FILES; a network of its own, so that its X servers never
# meet the host's; and processes of its own, all ended with the command or
# with whatever started it. The KELVORIN_ settings go in with it.
#
#   in_wine10_root [--bind SOURCE DESTINATION]... COMMAND...
in_wine10_root() {
    local root entry name binds=() settings=()
    root=$(wine10_root)
    while [ "$1" = --bind ]; do
        binds+=(--bind "$2" "$3")
        shift 3
    done
    for name in $(compgen -e KELVORIN_ || true); do
        settings+=("$name=${!name}")
    done
    # The root's own folders, but those that Debian leaves empty: those are
    # private and writable, so that a clone in them, or in a folder that the
    # root does not have, can be mounted at its own path.
    local mounts=() empty=" home media mnt opt root srv tmp " top
    top=${SESSION_CLONE#/} top=${top%%/*}
    if [ -e "$root/$top" ] && [[ $empty != *" $top "* ]]; then
        echo "The clone $SESSION_CLONE lies in /$top, which the Wine 10 root has too: clone it elsewhere" >&2
        return 1
    fi
    for entry in "$root"/*; do
        name=${entry##*/}
        case " dev proc sys$empty" in *" $name "*) continue ;; esac
        if [ -L "$entry" ]; then
            mounts+=(--symlink "$(readlink "$entry")" "/$name")
        elif [ -d "$entry" ]; then
            mounts+=(--ro-bind "$entry" "/$name")
        fi
    done
    for name in $empty; do
        mounts+=(--tmpfs "/$name")
    done
    mounts+=(--dir "$WINE10_FILES"
        --symlink /usr/lib/x86_64-linux-gnu/wine/x86_64-windows "$WINE10_FILES/x86_64-windows"
        --symlink /usr/lib/i386-linux-gnu/wine/i386-windows "$WINE10_FILES/i386-windows")
    # bubblewrap's own /proc, which it covers in part, would let no session
    # inside mount one of its own: so the processes' namespace is unshare's,
    # with a whole /proc, and bubblewrap binds that.
    flock --shared "$root.lock" unshare --user --map-root-user --mount --pid --fork --kill-child --mount-proc \
        bwrap --die-with-parent --unshare-net --unshare-ipc "${mounts[@]}" \
        --bind /proc /proc --dev-bind /dev /dev --ro-bind /sys /sys \
        --bind "$SESSION_CLONE" "$SESSION_CLONE" "${binds[@]}" --chdir "$SESSION_CLONE" \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp TERM="${TERM:-dumb}" "${settings[@]}" "$@"
}
