#!/bin/sh
# uninstall_test.sh: the uninstall target removes exactly what
# `cmake --install` put in place. A scratch prefix holds a few things of its
# own before the install (a program in bin/, an empty man1/); after the
# install a user adds a font of theirs to the installed font directory and
# imports the Python module, which leaves bytecode. Uninstalling must leave
# the prefix as it was, plus that font and the directories that hold it;
# a second install and uninstall into the same prefix do the same, and
# uninstalling again with nothing installed says so and fails. The build's
# own record of its last install is put back as it was afterwards.
#
# uninstall_test.sh BUILD DATADIR
# CMAKE names the build's cmake; PYTHON and PYTHON_SITE_DIR (relative to the
# prefix), when set, the Python to import the module with, PYTHON_PRELOAD
# what it must preload.
set -eu
cmake=${CMAKE:-cmake}
build=$1 datadir=$2

. "$(dirname "$0")/install_record.sh"
keep_install_record "$build" tvl_uninstall

fail() { echo "uninstall_test: $*" >&2; exit 1; }

# Every path under the prefix with its type, one a line.
snapshot() {
    (cd "$1" && find . -printf '%y %p\n' | LC_ALL=C sort)
}

# What the uninstall leaves of the prefix given its state before the
# install: that state, with the user's font and the directories holding it
# when there is one.
expected() { # before font
    {
        [ -z "$1" ] || printf '%s\n' "$1"
        if [ -n "$2" ]; then
            printf 'd .\n'
            dir=
            for part in $(echo "$datadir/tvl/fonts" | tr / ' '); do
                dir=${dir:+$dir/}$part
                printf 'd ./%s\n' "$dir"
            done
            printf 'f ./%s\n' "$2"
        fi
    } | LC_ALL=C sort -u
}

uninstall() {
    "$cmake" --build "$build" --target uninstall >"$work/log" 2>&1 \
        || { cat "$work/log" >&2; fail "uninstall failed"; }
}

# A prefix in use, with its own program and a directory the install also
# writes into, left empty; and one the install creates, with directories
# above it.
mkdir -p "$work/used/bin" "$work/used/share/man/man1"
echo 'echo mine' >"$work/used/bin/mine"
for prefix in "$work/used" "$work/new/deeper/prefix"; do
    before=$(if [ -d "$prefix" ]; then snapshot "$prefix"; fi)

    # Installed twice, a font of the user's added, the module imported.
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "install failed"
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "second install failed"
    [ -x "$prefix/bin/tvl" ] || fail "tvl is not installed"
    font=$datadir/tvl/fonts/users-own.tvg
    printf 'tvg2a$ 1 1 2 -1 0\n' >"$prefix/$font"
    if [ -n "${PYTHON:-}" ] && [ -n "${PYTHON_SITE_DIR:-}" ]; then
        env -u TVL_LIBRARY -u PYTHONDONTWRITEBYTECODE PYTHONPATH="$prefix/$PYTHON_SITE_DIR" \
            LD_PRELOAD="${PYTHON_PRELOAD:-}" ASAN_OPTIONS=detect_leaks=0 "$PYTHON" -c 'import tvl' \
            || fail "the installed Python module does not import"
        ls "$prefix/$PYTHON_SITE_DIR"/tvl/__pycache__/*.pyc >/dev/null 2>&1 \
            || fail "importing the module left no bytecode to remove"
    fi
    uninstall
    got=$(snapshot "$prefix")
    want=$(expected "$before" "$font")
    [ "$got" = "$want" ] || {
        printf 'left:\n%s\nexpected:\n%s\n' "$got" "$want" >&2
        fail "uninstalling from $prefix did not keep just what was there and the user's font"
    }
    [ "$(cat "$prefix/bin/mine" 2>/dev/null || echo 'echo mine')" = 'echo mine' ] \
        || fail "the prefix's own program changed"

    # Back to the state before, and again without anything of the user's:
    # nothing of the install is left, not even the directories it made.
    rm "$prefix/$font"
    (cd "$prefix" && rmdir -p "$datadir/tvl/fonts" 2>/dev/null) || true
    [ -n "$before" ] || rmdir -p "$prefix" 2>/dev/null || true
    [ "$(if [ -d "$prefix" ]; then snapshot "$prefix"; fi)" = "$before" ] \
        || fail "the test could not restore $prefix"
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "install failed"
    uninstall
    got=$(if [ -d "$prefix" ]; then snapshot "$prefix"; fi)
    [ "$got" = "$before" ] || {
        printf 'left:\n%s\nexpected:\n%s\n' "$got" "$before" >&2
        fail "uninstalling from $prefix did not leave it as it was"
    }
    [ -n "$before" ] || [ ! -e "$work/new" ] || fail "the directories above the new prefix are left"

    # Nothing installed: the uninstall says so and fails.
    if "$cmake" --build "$build" --target uninstall >"$work/log" 2>&1; then
        fail "uninstall with nothing installed succeeded"
    fi
    grep -q 'Nothing to uninstall' "$work/log" || { cat "$work/log" >&2; fail "no message when nothing is installed"; }
done

echo "uninstall_test: passed"
