#!/bin/sh
# packaging/check_debs.sh: the Debian packages as a user gets them. Builds
# them with the README's command, lists and checks what each holds and
# depends on, runs lintian (any error fails), installs them on this machine
# with dpkg, uses the installed tool and library from a clean environment
# (tvl, its manual page, its fonts, bdf2tvg and otf2tvg, pkg-config, examples/banner.c
# and banner.cpp built both ways, the shell completion), and removes them
# again, checking that nothing is left. CI runs it as root on a machine
# without tvl installed; it refuses to replace a tvl that is not its own.
#
# packaging/check_debs.sh [BUILD]      (default: build-deb in the source tree)
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source/build-deb}
case $build in /*) ;; *) build=$PWD/$build ;; esac
jobs=$(nproc)
version=$(sed -n 's/^project(tvl VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/tvl_debs.XXXXXX")
installed=
cleanup() {
    if [ -n "$installed" ]; then
        dpkg --purge libtvl-dev libtvl1 tvl >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check_debs: $*" >&2; exit 1; }
step() { echo "check_debs: $*"; }

# ---- build ----
step "building the packages"
cmake -S "$source" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release \
    -DTVL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
arch=$(dpkg --print-architecture)
tool=$build/packages/tvl_${version}-1_$arch.deb
runtime=$build/packages/libtvl1_${version}-1_$arch.deb
devel=$build/packages/libtvl-dev_${version}-1_$arch.deb
for deb in "$tool" "$runtime" "$devel"; do
    [ -f "$deb" ] || fail "cpack made no $deb"
done

# ---- contents ----
for deb in "$tool" "$runtime" "$devel"; do
    echo "== ${deb##*/}"
    dpkg-deb --field "$deb" Package Version Depends Recommends
    dpkg-deb --contents "$deb" | awk '{ print $1, $6, $7, $8 }'
done
# The paths each package must hold.
holds() { # deb path...
    deb=$1
    shift
    dpkg-deb --contents "$deb" | awk '{ print $6 }' >"$work/list"
    for path in "$@"; do
        grep -qxF "./$path" "$work/list" || fail "${deb##*/} lacks $path"
    done
}
lib=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
holds "$tool" usr/bin/tvl usr/bin/bdf2tvg usr/share/man/man1/tvl.1.gz usr/share/man/man1/bdf2tvg.1.gz \
    usr/bin/otf2tvg usr/share/man/man1/otf2tvg.1.gz \
    usr/share/bash-completion/completions/tvl usr/share/zsh/vendor-completions/_tvl \
    usr/share/fish/vendor_completions.d/tvl.fish \
    usr/share/doc/tvl/copyright usr/share/doc/tvl/changelog.Debian.gz
holds "$runtime" "$lib/libtvllib.so.2" "$lib/libtvl.so.1" \
    usr/share/doc/libtvl1/copyright usr/share/doc/libtvl1/changelog.Debian.gz
holds "$devel" usr/include/tvllib/tvl.h usr/include/tvllib/zipio.h "$lib/libtvl.so" \
    "$lib/libtvllib.so" "$lib/pkgconfig/tvl.pc" "$lib/pkgconfig/tvllib.pc" \
    "$lib/cmake/tvl/tvlConfig.cmake" "$lib/cmake/tvllib/tvllibConfig.cmake" \
    usr/share/doc/libtvl-dev/copyright
# The font directory: every font, control file and licence text of the
# source tree, and nothing else.
(cd "$source/fonts" && ls -- *.tvg *.tvc licenses/*.txt) | sed 's|^|./usr/share/tvl/fonts/|' |
    LC_ALL=C sort >"$work/fonts.want"
dpkg-deb --contents "$tool" | awk '$1 !~ /^d/ { print $6 }' | grep '^\./usr/share/tvl/fonts/' |
    LC_ALL=C sort >"$work/fonts.got"
cmp -s "$work/fonts.want" "$work/fonts.got" || {
    diff "$work/fonts.want" "$work/fonts.got" >&2 || true
    fail "the fonts in ${tool##*/} are not those of the source tree"
}
# Dependencies: computed from the programs' and libraries' needs, and the
# development files on the very same library package.
dpkg-deb --field "$tool" Depends | grep -q 'libc6 (>=' || fail "tvl does not depend on libc6"
dpkg-deb --field "$runtime" Depends | grep -q 'libstdc++6 (>=' || fail "libtvl1 does not depend on libstdc++6"
[ "$(dpkg-deb --field "$devel" Depends)" = "libtvl1 (= ${version}-1)" ] \
    || fail "libtvl-dev does not depend on libtvl1 of its version"
# No program or library carries a run path: in /usr the loader finds them.
mkdir "$work/root"
for deb in "$tool" "$runtime"; do
    dpkg-deb -x "$deb" "$work/root"
done
for f in "$work/root"/usr/bin/* "$work/root/$lib"/lib*.so.*; do
    [ -L "$f" ] && continue
    if readelf -d "$f" | grep -qE 'RPATH|RUNPATH'; then
        fail "${f#"$work/root"} has a run path"
    fi
done

# ---- lintian ----
step "lintian"
lintian --fail-on error --pedantic --display-info "$tool" "$runtime" "$devel" 2>&1 |
    grep -v 'running with root privileges' || true
lintian --fail-on error "$tool" "$runtime" "$devel" >/dev/null 2>&1 || fail "lintian reports errors"

# ---- installed on this machine ----
if [ -e /usr/bin/tvl ] && ! dpkg -S /usr/bin/tvl 2>/dev/null | grep -q '^tvl:'; then
    fail "/usr/bin/tvl is there and not from the package tvl; not replacing it"
fi
step "installing with dpkg"
installed=yes
dpkg -i "$runtime" "$tool" "$devel" >/dev/null
cd "$work"
# A user's environment with nothing of tvl's set.
user() { env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 "$@"; }
[ "$(user tvl -I 2)" = /usr/share/tvl/fonts ] || fail "the installed tvl looks for fonts elsewhere"
user tvl Hello >got || fail "the installed tvl failed"
"$build/tvl" -d "$source/fonts" Hello >want
cmp -s got want || fail "the installed tvl renders differently"
user tvl -f small -C upper hi >got || fail "the installed fonts or control files are not found"
user man -w tvl | grep -qx /usr/share/man/man1/tvl.1.gz || fail "man does not find tvl.1"
user man -w bdf2tvg | grep -qx /usr/share/man/man1/bdf2tvg.1.gz || fail "man does not find bdf2tvg.1"
user man tvl 2>/dev/null | grep -q '/usr/share/tvl/fonts' || fail "man tvl does not name the font directory"
user bdf2tvg --version | grep -qx "bdf2tvg $version" || fail "bdf2tvg --version"
user man -w otf2tvg | grep -qx /usr/share/man/man1/otf2tvg.1.gz || fail "man does not find otf2tvg.1"
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
if [ -e "$dejavu" ]; then
    user otf2tvg --size 12 -o dejavu.tvg "$dejavu" 2>/dev/null || fail "otf2tvg on DejaVu Sans Bold failed"
    user tvl -f ./dejavu Hi >/dev/null || fail "the converted outline font does not render"
fi
if [ -e /usr/share/fonts/X11/misc/ter-u12n_koi8-r.pcf.gz ] && command -v pcf2bdf >/dev/null; then
    zcat /usr/share/fonts/X11/misc/ter-u12n_koi8-r.pcf.gz | pcf2bdf | user bdf2tvg - -o koi8.tvg \
        || fail "bdf2tvg on a KOI8-R font failed"
    user tvl -f ./koi8 'Привет' >/dev/null || fail "the converted font does not render"
fi
# shellcheck disable=SC2046,SC2116
libs=$(echo $(user pkg-config --libs tvl))
[ "$libs" = "-ltvl" ] || fail "pkg-config --libs tvl gives '$libs', not -ltvl"
[ "$(user pkg-config --modversion tvl)" = "$version" ] || fail "tvl.pc has the wrong version"
# shellcheck disable=SC2046
user cc "$source/examples/banner.c" $(user pkg-config --cflags --libs tvl) -o banner_pc \
    || fail "examples/banner.c does not build through pkg-config"
user tvl -f small Hello >want
user ./banner_pc Hello >got && cmp -s got want || fail "banner built through pkg-config renders differently"
# shellcheck disable=SC2046
user c++ "$source/examples/banner.cpp" $(user pkg-config --cflags --libs tvl) -o banner_cxx \
    || fail "examples/banner.cpp does not build through pkg-config"
user ./banner_cxx Hello >got && cmp -s got want || fail "banner.cpp built through pkg-config renders differently"
mkdir consumer
cat >consumer/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(banner C CXX)
find_package(tvl $version REQUIRED)
add_executable(banner "$source/examples/banner.c")
target_link_libraries(banner PRIVATE tvl::tvl tvl::tvllib)
add_executable(banner_cxx "$source/examples/banner.cpp")
target_link_libraries(banner_cxx PRIVATE tvl::tvl)
CMAKE
user cmake -S consumer -B consumer/build >/dev/null || fail "find_package(tvl) fails"
user cmake --build consumer/build >/dev/null || fail "examples/banner.c does not build through find_package(tvl)"
user consumer/build/banner Hello >got && cmp -s got want || fail "banner built through CMake renders differently"
user consumer/build/banner_cxx Hello >got && cmp -s got want || fail "banner.cpp built through CMake renders differently"
if command -v fish >/dev/null; then
    [ "$(user fish -c 'complete -C"tvl -f stan"' | cut -f1)" = standard ] \
        || fail "fish does not load the installed completion"
fi
[ -n "$(user bash -c '. /usr/share/bash-completion/completions/tvl; COMP_WORDS=(tvl -f stan); COMP_CWORD=2; _tvl; echo "${COMPREPLY[*]}"')" ] \
    || fail "the installed bash completion offers nothing"

# ---- removed again ----
step "removing with dpkg"
dpkg -L tvl libtvl1 libtvl-dev | sort -u >"$work/files"
dpkg --purge libtvl-dev libtvl1 tvl >/dev/null
installed=
while read -r path; do
    [ -d "$path" ] && continue
    [ ! -e "$path" ] || fail "$path is left after removing the packages"
done <"$work/files"
[ ! -e /usr/share/tvl ] || fail "/usr/share/tvl is left after removing the packages"
echo "check_debs: passed"
