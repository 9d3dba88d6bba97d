#!/bin/sh
# install_test.sh: installs the build into a fresh prefix and uses it as a
# user would: the installed tvl from another directory with its default
# font, its shell completion, C programs built against the installed
# libraries through pkg-config and through find_package(tvllib) and
# find_package(tvl), a C++ program over tvl.hpp, the exports of both
# libraries, and the Python module over the installed libtvl.
# The build's own record of its last install (install_manifest.txt,
# install_dirs.txt), which the uninstall target reads, is put back as it
# was afterwards.
#
# install_test.sh BUILD SOURCE BINDIR LIBDIR DATADIR MANDIR INCLUDEDIR [FLAGS]
# BINDIR..INCLUDEDIR are the install directories relative to the prefix;
# FLAGS go to the compilers and the linker (the sanitizers of the build,
# whose runtime the installed library needs). CMAKE, CC and CXX name the
# build's own cmake and compilers; PYTHON and PYTHON_SITE_DIR (relative to
# the prefix), when set, the Python to try the module with, PYTHON_PRELOAD
# what it must preload.
set -eu
cmake=${CMAKE:-cmake}
cc=${CC:-cc}
cxx=${CXX:-c++}
build=$1 source=$2 bindir=$3 libdir=$4 datadir=$5 mandir=$6 includedir=$7
flags=${8:-}

. "$(dirname "$0")/install_record.sh"
keep_install_record "$build" tvl_install
prefix=$work/prefix
elsewhere=$work/elsewhere
mkdir "$elsewhere"
unset LD_LIBRARY_PATH

fail() { echo "install_test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# ---- the layout ----
for f in "$bindir/tvl" \
         "$libdir/libtvllib.so" "$libdir/libtvllib.so.2" \
         "$includedir/tvllib/zipio.h" "$includedir/tvllib/crc.h" \
         "$includedir/tvllib/inflate.h" "$includedir/tvllib/utf8.h" \
         "$includedir/tvllib/tvllib_api.h" \
         "$datadir/tvl/fonts/standard.tvg" "$datadir/tvl/fonts/small.tvg" \
         "$mandir/man1/tvl.1" "$mandir/man1/bdf2tvg.1" "$libdir/pkgconfig/tvllib.pc" \
         "$datadir/bash-completion/completions/tvl" "$datadir/zsh/site-functions/_tvl" \
         "$datadir/fish/vendor_completions.d/tvl.fish" \
         "$libdir/cmake/tvllib/tvllibConfig.cmake" \
         "$libdir/cmake/tvllib/tvllibConfigVersion.cmake" \
         "$libdir/cmake/tvl/tvlConfig.cmake" "$libdir/cmake/tvl/tvlConfigVersion.cmake" \
         "$libdir/libtvl.so" "$libdir/libtvl.so.1" "$includedir/tvllib/tvl.h" \
         "$libdir/pkgconfig/tvl.pc"; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# The demo needs fonts/ in its working directory, so it stays in the build.
[ ! -e "$prefix/$bindir/TVLlib" ] || fail "the demo TVLlib is installed on the PATH"
[ -L "$prefix/$libdir/libtvllib.so" ] || fail "libtvllib.so is not the link to the library"
readelf -d "$prefix/$libdir/libtvllib.so" | grep -q 'SONAME.*\[libtvllib\.so\.2\]' \
    || fail "libtvllib.so has no SONAME libtvllib.so.2"
[ -L "$prefix/$libdir/libtvl.so" ] || fail "libtvl.so is not the link to the library"
readelf -d "$prefix/$libdir/libtvl.so" | grep -q 'SONAME.*\[libtvl\.so\.1\]' \
    || fail "libtvl.so has no SONAME libtvl.so.1"
# Each library exports the functions its headers declare, and nothing
# else: the engine inside libtvl and the C++ insides of both stay private.
# The lists are the version scripts', so the scripts and the headers agree.
exports() {
    nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' '
}
scripted() {
    sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$1" | sort | tr '\n' ' '
}
for pair in "libtvl.so libtvl/libtvl.map libtvl/tvl.h" \
            "libtvllib.so libtvllib.map zipio.h crc.h inflate.h utf8.h"; do
    # shellcheck disable=SC2086
    set -- $pair
    library=$1 map=$2
    shift 2
    exported=$(exports "$prefix/$libdir/$library")
    [ "$exported" = "$(scripted "$source/$map")" ] \
        || fail "$library exports other than $map lists: $exported"
    declared=$(cd "$source" && cat "$@" | sed -n 's/^\(TVL_API\|TVLLIB_API\) .*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\2/p' \
        | sort | tr '\n' ' ')
    [ "$exported" = "$declared" ] || fail "$library exports $exported; its headers declare $declared"
done
for f in "$bindir/tvl" "$libdir/libtvllib.so" "$libdir/libtvl.so"; do
    if readelf -d "$prefix/$f" | grep -E 'RPATH|RUNPATH' | grep -qF "$build"; then
        fail "$f still looks into the build tree"
    fi
done
# An empty element of a run path (a leading, doubled or trailing colon)
# makes the loader search the current directory, in the build tree as
# much as after installing.
emptyelement() {
    readelf -d "$1" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p' | grep -qE '^:|::|:$|^$'
}
for f in "$prefix/$bindir/tvl" "$prefix/$bindir/bdf2tvg" "$prefix/$libdir/libtvllib.so" \
         "$prefix/$libdir/libtvl.so" "$build/tvl" "$build/TVLlib" "$build/bdf2tvg" \
         "$build/libtvl.so" "$build/libtvllib.so"; do
    ! emptyelement "$f" || fail "the run path of $f has an empty element"
done
for f in "$source"/fonts/*.tvg "$source"/fonts/*.tvc; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$prefix/$datadir/tvl/fonts/${f##*/}" || fail "font not installed: $f"
done
# The font directory holds fonts, control files and the licence texts of
# fonts, and nothing of the source tree's.
extra=$(cd "$prefix/$datadir/tvl/fonts" && find . -type f ! -name '*.tvg' ! -name '*.tvc' \
    ! -path './licenses/*.txt' | sort | tr '\n' ' ')
[ -z "$extra" ] || fail "the font directory holds more than fonts: $extra"

# The manual page names the font directory of this install.
grep -qF "$prefix/$datadir/tvl/fonts" "$prefix/$mandir/man1/tvl.1" \
    || fail "tvl.1 does not name the installed font directory"

# The font converter runs from the prefix as it is.
"$prefix/$bindir/bdf2tvg" --help >/dev/null || fail "bdf2tvg is not installed or does not run"
# So does the outline font converter, with its manual page, where FreeType
# let it be built.
if [ -x "$build/otf2tvg" ]; then
    "$prefix/$bindir/otf2tvg" --help >/dev/null || fail "otf2tvg is not installed or does not run"
    [ -e "$prefix/$mandir/man1/otf2tvg.1" ] || fail "not installed: $mandir/man1/otf2tvg.1"
fi
# Each manual page is found by its name under the prefix.
if command -v man >/dev/null 2>&1; then
    pages="tvl bdf2tvg"
    [ -x "$build/otf2tvg" ] && pages="$pages otf2tvg"
    for page in $pages; do
        [ "$(man -M "$prefix/$mandir" -w "$page")" = "$prefix/$mandir/man1/$page.1" ] \
            || fail "man does not find the installed $page.1"
    done
fi

# ---- the installed tvl, from a directory without fonts ----
cd "$elsewhere"
fonts=$(cd "$prefix/$datadir/tvl/fonts" && pwd -P)
[ "$("$prefix/$bindir/tvl" -I 2)" = "$fonts" ] || fail "tvl -I 2 does not name $fonts"
"$prefix/$bindir/tvl" Hello >got || fail "installed tvl failed"
"$build/tvl" -f "$source/fonts/standard" Hello >want
[ -s got ] && cmp -s got want || fail "installed tvl renders Hello differently"
printf 'Hello\n' | "$prefix/$bindir/tvl" -c -w 50 >got || fail "tvl on standard input failed"
"$build/tvl" -f "$source/fonts/standard" -c -w 50 Hello >want
cmp -s got want || fail "installed tvl renders standard input differently"

# Control files are found in the installed font directory too.
"$prefix/$bindir/tvl" -C upper Hello >got || fail "tvl -C upper failed"
"$prefix/$bindir/tvl" HELLO >want
cmp -s got want || fail "the installed upper.tvc does not map to capitals"

# The installed fonts are listed, and the completion offers them.
"$prefix/$bindir/tvl" --list-fonts >got || fail "tvl --list-fonts failed"
grep -q '^standard ' got || fail "tvl --list-fonts does not list standard"
if command -v bash >/dev/null 2>&1; then
    offered=$(bash -c '. "$1"; COMP_WORDS=("$2" -f stan); COMP_CWORD=2; _tvl; echo "${COMPREPLY[*]}"' \
        sh "$prefix/$datadir/bash-completion/completions/tvl" "$prefix/$bindir/tvl")
    [ "$offered" = standard ] || fail "the installed bash completion offers '$offered' for -f stan"
fi
if command -v fish >/dev/null 2>&1; then
    offered=$(fish -c 'source $argv[1]; complete -C"$argv[2] -f stan"' \
        "$prefix/$datadir/fish/vendor_completions.d/tvl.fish" "$prefix/$bindir/tvl" | cut -f1)
    [ "$offered" = standard ] || fail "the installed fish completion offers '$offered' for -f stan"
fi

# ---- a C program against the installed library ----
font=$prefix/$datadir/tvl/fonts/standard.tvg
PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_PATH
pkg-config --exists tvllib || fail "pkg-config does not find tvllib"
[ "$(pkg-config --modversion tvllib)" = 2.2.5 ] || fail "tvllib.pc has the wrong version"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Werror $flags $(pkg-config --cflags tvllib) \
    "$source/tests/install_test.c" -o pkgconfig_prog $(pkg-config --libs tvllib) \
    -Wl,-rpath,"$prefix/$libdir" || fail "cannot build against tvllib.pc"
[ "$(./pkgconfig_prog "$font")" = tvg2 ] || fail "program built through pkg-config failed"

mkdir consumer
cat >consumer/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(tvllib 2.2 REQUIRED)
add_executable(consumer "$source/tests/install_test.c")
target_link_libraries(consumer PRIVATE tvl::tvllib)
CMAKE
"$cmake" -S consumer -B consumer/build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null \
    || fail "find_package(tvllib) failed"
"$cmake" --build consumer/build >/dev/null || fail "cannot build against the CMake package"
[ "$(consumer/build/consumer "$font")" = tvg2 ] || fail "program built through find_package failed"

# ---- libtvl: examples/banner.c, as its comment builds it and through CMake ----
"$prefix/$bindir/tvl" -f small Hello >want
pkg-config --exists tvl || fail "pkg-config does not find tvl"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Werror $flags "$source/examples/banner.c" -o banner_pc \
    $(pkg-config --cflags --libs tvl) -Wl,-rpath,"$prefix/$libdir" \
    || fail "cannot build examples/banner.c against tvl.pc"
./banner_pc Hello >got || fail "banner built through pkg-config failed"
cmp -s got want || fail "banner built through pkg-config renders differently from tvl"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 -Wall -Wextra -Werror $flags "$source/examples/banner.cpp" -o banner_cxx \
    $(pkg-config --cflags --libs tvl) -Wl,-rpath,"$prefix/$libdir" \
    || fail "cannot build examples/banner.cpp against tvl.pc"
./banner_cxx Hello >got || fail "banner.cpp built through pkg-config failed"
cmp -s got want || fail "banner.cpp built through pkg-config renders differently from tvl"

# The package is found by either name, each with both targets.
for package in tvllib tvl; do
    mkdir "banner_$package"
    cat >"banner_$package/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(banner C CXX)
find_package($package 2.2 REQUIRED)
add_executable(banner "$source/examples/banner.c")
target_link_libraries(banner PRIVATE tvl::tvl)
add_executable(banner_cxx "$source/examples/banner.cpp")
target_link_libraries(banner_cxx PRIVATE tvl::tvl)
add_executable(streams "$source/tests/install_test.c")
target_link_libraries(streams PRIVATE tvl::tvllib)
CMAKE
    "$cmake" -S "banner_$package" -B "banner_$package/build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        >/dev/null || fail "find_package($package) for tvl::tvl and tvl::tvllib failed"
    "$cmake" --build "banner_$package/build" >/dev/null \
        || fail "cannot build examples/banner.c against tvl::tvl of find_package($package)"
    "banner_$package/build/banner" Hello >got || fail "banner built through find_package($package) failed"
    cmp -s got want || fail "banner built through find_package($package) renders differently from tvl"
    "banner_$package/build/banner_cxx" Hello >got && cmp -s got want \
        || fail "banner.cpp built through find_package($package) renders differently from tvl"
    [ "$("banner_$package/build/streams" "$font")" = tvg2 ] \
        || fail "program built against tvl::tvllib of find_package($package) failed"
done

# ---- tvl.hpp, which examples/banner.cpp above is built over ----
[ -e "$prefix/$includedir/tvllib/tvl.hpp" ] || fail "not installed: $includedir/tvllib/tvl.hpp"
./banner_cxx >got || fail "banner.cpp without an argument failed"
cmp -s got want || fail "banner.cpp renders its default differently from tvl"

# ---- the Python module over the installed libtvl ----
if [ -n "${PYTHON:-}" ] && [ -n "${PYTHON_SITE_DIR:-}" ]; then
    [ -e "$prefix/$PYTHON_SITE_DIR/tvl/__init__.py" ] || fail "the Python module is not installed"
    env -u TVL_LIBRARY PYTHONPATH="$prefix/$PYTHON_SITE_DIR" LD_PRELOAD="${PYTHON_PRELOAD:-}" \
        ASAN_OPTIONS=detect_leaks=0 "$PYTHON" -c \
        'import sys, tvl; sys.stdout.write(tvl.render("Hello", font="small")); sys.stderr.write(" ".join(tvl.fonts()))' \
        >got 2>fonts || fail "the installed Python module failed"
    cmp -s got want || fail "the installed Python module renders differently from tvl"
    grep -q standard fonts || fail "tvl.fonts() does not list the installed fonts"
    for f in __main__.py py.typed; do
        [ -e "$prefix/$PYTHON_SITE_DIR/tvl/$f" ] || fail "not installed with the module: $f"
    done
    env -u TVL_LIBRARY PYTHONPATH="$prefix/$PYTHON_SITE_DIR" LD_PRELOAD="${PYTHON_PRELOAD:-}" \
        ASAN_OPTIONS=detect_leaks=0 "$PYTHON" -m tvl -f small Hello >got \
        || fail "python3 -m tvl of the installed module failed"
    cmp -s got want || fail "python3 -m tvl renders differently from tvl"
fi

echo "install_test: passed"
