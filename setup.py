"""Builds the Python package tavrin (python/tavrin) and its compiled module.

    /usr/bin/python3 -m pip install --no-build-isolation .

The module tavrin._core is the binding (python/src/*.cpp) linked with the
cores, whose sources are the `lib` lines of manifest.txt, the one list of
the toolbox's sources, compiled with its `flags` and `threads` lines. The
version is the project version of CMakeLists.txt.
Intermediate files go to build/python-setuptools (TAVRIN_SETUP_BUILD_DIR
overrides it), away from the source folders.
"""

import os
import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.build_py import build_py

root = Path(__file__).resolve().parent


def manifest_lines(kind):
    """The words after `kind` of each line of that kind in manifest.txt."""
    lines = []
    for line in (root / "manifest.txt").read_text().splitlines():
        words = line.split("#", 1)[0].split()
        if words[:1] == [kind]:
            lines.append(words[1:])
    return lines


def core_sources():
    """The sources of every core library listed in manifest.txt."""
    sources = []
    for words in manifest_lines("lib"):
        files = words[1:]
        if "uses" in files:
            files = files[: files.index("uses")]
        sources += files
    return sources


def manifest_flags(kind):
    """The flags of the manifest's `kind` lines (flags, threads)."""
    flags = [flag for words in manifest_lines(kind) for flag in words]
    if not flags:
        raise SystemExit(f"manifest.txt: no {kind} line")
    return flags


def project_version():
    text = (root / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", text).group(1)


class build_py_with_version(build_py):
    """Also writes tavrin/_version.py into the built package."""

    def run(self):
        super().run()
        target = Path(self.build_lib) / "tavrin" / "_version.py"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(f'__version__ = "{project_version()}"\n')


binding = sorted(str(p.relative_to(root)) for p in (root / "python" / "src").glob("*.cpp"))
# Headers, so that a changed header rebuilds the module.
headers = sorted(str(p.relative_to(root)) for p in [*root.glob("*/*.h"), *(root / "python" / "src").glob("*.h")])
core = Pybind11Extension(
    "tavrin._core",
    binding + core_sources(),
    depends=headers,
    # The toolbox's folders and those of the packages the cores use (Eigen).
    include_dirs=[str(root), *(folder for words in manifest_lines("includes") for folder in words)],
    cxx_std=17,
    # Results are specified bit for bit: each operation rounded on its own;
    # and the cores may split work over threads.
    extra_compile_args=["-O2", *manifest_flags("flags"), *manifest_flags("threads")],
    extra_link_args=manifest_flags("threads"),
)

build_dir = os.environ.get("TAVRIN_SETUP_BUILD_DIR", str(root / "build" / "python-setuptools"))
os.makedirs(build_dir, exist_ok=True)
ParallelCompile("TAVRIN_SETUP_JOBS", default=0).install()

setup(
    version=project_version(),
    ext_modules=[core],
    cmdclass={"build_py": build_py_with_version},
    options={"build": {"build_base": build_dir}, "egg_info": {"egg_base": build_dir}},
)
