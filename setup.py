"""The wheel of the Python module tvl (see pyproject.toml).

The module is plain ctypes over libtvl. Building the package builds libtvl
with CMake, in build-python/, and installs its components lib, fonts and
python into a staging prefix laid out as the package itself: the libraries
and the module in tvl/, the fonts in tvl/fonts, which is where libtvl looks
for them from its own place. The libraries are copied under their sonames
(libtvl.so.1, libtvllib.so.2), as a wheel holds no links; libtvl finds
libtvllib beside it through its run path. The version is the project's,
read from CMakeLists.txt.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # only a wheel needs it; pip's own install builds one
    bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "build-python")


def project_version():
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(tvl\s+VERSION\s+([0-9.]+)", f.read())
    if found is None:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class build_with_cmake(build_py):
    """build_py, and libtvl with its fonts built and staged into the package."""

    def run(self):
        super().run()
        cmake = os.environ.get("CMAKE", "cmake")
        build = os.path.join(WORK, "cmake")
        stage = os.path.join(WORK, "stage")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.check_call([
            cmake, "-S", HERE, "-B", build,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTVL_BUILD_TESTS=OFF",
            "-DCMAKE_INSTALL_PREFIX=" + stage,
            "-DCMAKE_INSTALL_LIBDIR=tvl",
            "-DTVL_FONT_INSTALL_DIR=tvl/fonts",
            "-DTVL_PYTHON_SITE_DIR=.",
            "-DPython3_EXECUTABLE=" + sys.executable,
        ])
        subprocess.check_call([cmake, "--build", build, "--target", "libtvl", "--parallel", jobs])
        shutil.rmtree(stage, ignore_errors=True)
        for component in ("lib", "fonts", "python"):
            subprocess.check_call([cmake, "--install", build, "--component", component, "--strip"])
        self.copy_package(os.path.join(stage, "tvl"), os.path.join(self.build_lib, "tvl"))

    @staticmethod
    def copy_package(source, target):
        """The staged package into the build's: each library under the name a
        link gives it, the versioned file itself not again."""
        linked = set()
        for name in os.listdir(source):
            path = os.path.join(source, name)
            if os.path.islink(path):
                linked.add(os.path.realpath(path))
        for name in sorted(os.listdir(source)):
            path = os.path.join(source, name)
            out = os.path.join(target, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(out, ignore_errors=True)
                shutil.copytree(path, out)
            elif os.path.islink(path) or os.path.realpath(path) not in linked:
                shutil.copyfile(os.path.realpath(path), out)


commands = {"build_py": build_with_cmake}

class native_distribution(Distribution):
    """The package holds native libraries: it is installed where a
    platform's modules go, and its wheel is not pure."""

    def has_ext_modules(self):
        return True


if bdist_wheel is not None:
    class platform_wheel(bdist_wheel):
        """A wheel for this platform, but for every Python 3: the module
        loads the libraries through ctypes, with no extension module."""

        def get_tag(self):
            _, _, platform = super().get_tag()
            return "py3", "none", platform

    commands["bdist_wheel"] = platform_wheel


setup(
    version=project_version(),
    packages=["tvl"],
    package_dir={"tvl": "python/tvl"},
    cmdclass=commands,
    distclass=native_distribution,
    options={"build": {"build_base": os.path.join("build-python", "setuptools")},
             "egg_info": {"egg_base": "build-python"}},
)
