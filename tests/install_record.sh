# install_record.sh: sourced by the install and uninstall tests. They
# install the build into scratch prefixes, which rewrites the build's own
# record of its last install (install_manifest.txt, install_dirs.txt) that
# the uninstall target reads; keep_install_record BUILD NAME makes a scratch
# directory $work (named for NAME), keeps the record there, and puts it back
# as it was, and removes $work, when the test exits.
keep_install_record() {
    record_build=$1
    work=$(mktemp -d "${TMPDIR:-/tmp}/$2.XXXXXX")
    mkdir "$work/record"
    for f in install_manifest.txt install_dirs.txt; do
        [ ! -e "$record_build/$f" ] || cp -p "$record_build/$f" "$work/record/"
    done
    trap restore_install_record EXIT
}

restore_install_record() {
    for f in install_manifest.txt install_dirs.txt; do
        rm -f "$record_build/$f"
        [ ! -e "$work/record/$f" ] || cp -p "$work/record/$f" "$record_build/"
    done
    rm -rf "$work"
}
