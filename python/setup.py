# SPDX-License-Identifier: BSD-2-Clause
"""Builds enkripsi._enkripsi with CMake (CMakeLists.txt beside this file), which compiles the
binding and links the library's static targets from the enkripsi tree one folder up. Everything
else about the package is in pyproject.toml."""
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent


def project_version() -> str:
    """The version of the enkripsi tree, from its CMakeLists.txt: one place to change it."""
    text = (HERE.parent / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(enkripsi VERSION ([0-9.]+)", text, re.MULTILINE)
    if not found:
        sys.exit("enkripsi: no project version in ../CMakeLists.txt")
    return found.group(1)


VERSION = project_version()


class BuildPy(build_py):
    """Adds enkripsi/_version.py to the built package, so that enkripsi.__version__ is the
    version of the metadata: both come from the tree's CMakeLists.txt."""

    def run(self) -> None:
        super().run()
        target = pathlib.Path(self.build_lib) / "enkripsi" / "_version.py"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(f'__version__ = "{VERSION}"\n')

    def get_outputs(self, include_bytecode: bool = True) -> list[str]:
        return [*super().get_outputs(include_bytecode),
                str(pathlib.Path(self.build_lib) / "enkripsi" / "_version.py")]


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("enkripsi: building needs cmake (Debian package cmake, see scripts/setup.sh)")
        # One CMake tree per interpreter: two Pythons of one version share build_temp.
        who = f"{os.path.realpath(sys.executable)} {sys.version}".encode()
        tag = hashlib.sha256(who).hexdigest()[:12]
        build = pathlib.Path(self.build_temp).resolve() / f"cmake-{tag}"
        build.mkdir(parents=True, exist_ok=True)
        config = "Debug" if self.debug else "Release"
        subprocess.run([cmake, "-S", str(HERE), "-B", str(build),
                        f"-DCMAKE_BUILD_TYPE={config}",
                        f"-DPython_EXECUTABLE={sys.executable}",
                        f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(6, os.cpu_count() or 1))
        subprocess.run([cmake, "--build", str(build), "--target", "_enkripsi", "-j", jobs],
                       check=True)
        built = [p for p in (build / "module").iterdir() if p.name.startswith("_enkripsi.")]
        if len(built) != 1:
            sys.exit(f"enkripsi: expected one built module in {build / 'module'}, found {built}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(version=VERSION,
      ext_modules=[Extension("enkripsi._enkripsi", sources=[])],
      cmdclass={"build_py": BuildPy, "build_ext": CMakeBuild})
