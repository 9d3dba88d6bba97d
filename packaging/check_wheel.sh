#!/bin/sh
# packaging/check_wheel.sh: the Python module as pip installs it. In a
# fresh clone of the source tree, `pip install --no-build-isolation .` in
# one virtual environment and `python3 -m build --wheel --no-isolation`
# with the wheel installed in another, each environment made with
# --system-site-packages for the build tools. Each time `import tvl` must
# work from elsewhere with no PYTHONPATH, LD_LIBRARY_PATH or TVL_LIBRARY,
# render as tvl renders, list the fonts inside the package and carry the
# project's version. The wheel must hold the module, libtvl, libtvllib and
# the fonts, and nothing else.
#
# packaging/check_wheel.sh [TVL]    TVL: a built tvl to compare with
#                                   (default: build/tvl of the source tree)
# PYTHON names the interpreter whose setuptools, wheel, build and venv are
# installed (default: Debian's /usr/bin/python3).
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
tvl=${1:-$source/build/tvl}
case $tvl in /*) ;; *) tvl=$PWD/$tvl ;; esac
python=${PYTHON:-/usr/bin/python3}
version=$(sed -n 's/^project(tvl VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/tvl_wheel.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_wheel: $*" >&2; exit 1; }
step() { echo "check_wheel: $*"; }
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
[ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) && export CMAKE_BUILD_PARALLEL_LEVEL

git clone -q "$source" "$work/clone"
mkdir "$work/elsewhere"
"$tvl" -d "$source/fonts" -f small Hello >"$work/want"

# The module as a user imports it, from a directory without the sources.
use() { # venv
    (cd "$work/elsewhere" &&
        env -u PYTHONPATH -u LD_LIBRARY_PATH -u TVL_LIBRARY -u PYTHONHOME \
            "$1/bin/python" - "$version" "$work/want" <<'PYTHON'
import importlib.metadata
import os
import sys

import tvl

version, want = sys.argv[1], open(sys.argv[2]).read()
assert tvl.__version__ == version, (tvl.__version__, version)
assert tvl.version() == version, tvl.version()
assert importlib.metadata.version("tvl") == version, importlib.metadata.version("tvl")
package = os.path.dirname(tvl.__file__)
assert tvl.installed_fontdir() == os.path.join(package, "fonts"), tvl.installed_fontdir()
assert "standard" in tvl.fonts() and "small" in tvl.fonts(), tvl.fonts()
got = tvl.render("Hello", font="small")
assert got == want, "\n" + got + "\n" + want
assert tvl.render("Hi", format="svg").startswith("<?xml"), "no SVG"
print("  " + tvl.__file__ + ": " + ", ".join(tvl.fonts()))
PYTHON
    ) || fail "the module installed in $1 does not work"
    (cd "$work/elsewhere" && env -u PYTHONPATH -u LD_LIBRARY_PATH -u TVL_LIBRARY \
        "$1/bin/python" -m tvl -f small Hello | cmp -s - "$work/want") \
        || fail "python3 -m tvl in $1 renders differently from tvl"
}

step "pip install --no-build-isolation . in a fresh clone"
"$python" -m venv --system-site-packages "$work/pip"
(cd "$work/clone" && "$work/pip/bin/python" -m pip install -q --no-build-isolation .) \
    || fail "pip install failed"
use "$work/pip"

step "python3 -m build --wheel --no-isolation"
(cd "$work/clone" && "$python" -m build --wheel --no-isolation --outdir "$work/dist" >"$work/build.log" 2>&1) \
    || { cat "$work/build.log" >&2; fail "the wheel does not build"; }
set -- "$work/dist"/tvl-"$version"-py3-none-*.whl
[ -f "$1" ] || fail "no wheel tvl-$version-py3-none-*.whl in $(ls "$work/dist")"
wheel=$1
echo "== ${wheel##*/}"
"$python" - "$wheel" "$work/clone/fonts" <<'PYTHON' || fail "the wheel holds the wrong files"
import glob
import os
import sys
import zipfile

names = zipfile.ZipFile(sys.argv[1]).namelist()
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    print("%9d  %s" % (info.file_size, info.filename))
module = {"tvl/__init__.py", "tvl/__main__.py", "tvl/py.typed", "tvl/_installed.py",
          "tvl/libtvl.so.1", "tvl/libtvllib.so.2"}
# Every font, control file and licence text of the tree it is built from.
fonts = {"tvl/fonts/" + os.path.relpath(path, sys.argv[2])
         for pattern in ("*.tvg", "*.tvc", "licenses/*.txt")
         for path in glob.glob(os.path.join(sys.argv[2], pattern))}
for needed in sorted(module | fonts):
    assert needed in names, needed + " is missing"
for name in names:
    assert (name in module or name in fonts
            or name.split("/")[0].endswith(".dist-info")), name + " does not belong in the wheel"
PYTHON

step "the wheel in a fresh virtual environment"
"$python" -m venv --system-site-packages "$work/wheel"
"$work/wheel/bin/python" -m pip install -q "$wheel" || fail "pip cannot install the wheel"
use "$work/wheel"
echo "check_wheel: passed"
