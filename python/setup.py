"""Builds the cdrreader extension from the project's own C++ sources.

The source lists are the plain files the CMake build reads too (NAME.sources
in src/, host/ and picture/), and the version is the VERSION file project()
takes, so the Python build and the CMake build cannot drift apart. The sources are
referenced by relative path: pip builds this folder in place.

The MIME types drawings go by come from cmake/mime_types.cmake, run in
script mode at build time, and are written into the built package as
cdrreader/_mime.py; without cmake the package names image/x-cdr alone.

CDR_SANITIZE=address,undefined builds the extension with those sanitizers
(in a build folder of its own); it then has to run with the sanitizer
runtime preloaded.
"""
import os
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
# The source lists the extension is made of: the same plain files the CMake
# build takes (cmake/sources.cmake), one path a line relative to the list's
# folder, # starting a comment.
SOURCE_LISTS = (
    "src/cdrpreviewfacts.sources",
    "src/cdrrowkernels.sources",
    "src/cdrreader.sources",
    "host/cdrhost.sources",
    "picture/cdrpicture.sources",
)
INCLUDE_DIRS = ("include", "host/include", "picture/include", "src")
# The extension's own sources, in this folder: the module, the Preview type,
# the sources it reads drawings from, and delivery (plain C++ on the picture
# library's C API, which fuzz/python_delivery_fuzzer.cpp also builds).
EXTENSION_SOURCES = ("src/module.cpp", "src/preview.cpp", "src/sources.cpp", "src/delivery.cpp")


def listed_sources(list_file):
    """The sources a list names, relative to this folder; a listed file that
    is missing fails the build."""
    path = ROOT / list_file
    sources = []
    for line in path.read_text().splitlines():
        word = line.split("#", 1)[0].strip()
        if not word:
            continue
        source = path.parent / word
        if not source.is_file():
            raise SystemExit(f"setup.py: {list_file} names {word}, which is missing")
        sources.append(os.path.relpath(source.resolve(), HERE))
    return sources


def project_version():
    """The version, from the VERSION file that project() takes too."""
    version = (ROOT / "VERSION").read_text().strip()
    if not re.fullmatch(r"\d+\.\d+\.\d+", version):
        raise SystemExit(f"setup.py: VERSION holds {version!r}, not MAJOR.MINOR.PATCH")
    return version


def headers():
    found = []
    for folder in INCLUDE_DIRS + ("host/src", "picture/src"):
        for pattern in ("*.h", "*.hpp"):
            found += (ROOT / folder).rglob(pattern)
    found += (HERE / "src").glob("*.h")
    return sorted(os.path.relpath(h, HERE) for h in found)


def mime_types():
    """The drawings' MIME types from the CMake module shared with the other
    integrations: image/x-cdr first, then the system's canonical type."""
    fallback = ["image/x-cdr"]
    cmake = shutil.which("cmake")
    if cmake is None:
        print("setup.py: no cmake to read the MIME database with: the package names image/x-cdr alone")
        return fallback
    done = subprocess.run([cmake, "-P", str(ROOT / "cmake/mime_types.cmake")], capture_output=True, text=True)
    # message(NOTICE) writes to standard error.
    types = [line.strip() for line in done.stderr.splitlines() if line.strip()]
    if done.returncode != 0 or not types or types[0] != "image/x-cdr" or \
            not all(re.fullmatch(r"[\w.+-]+/[\w.+-]+", t) for t in types):
        raise SystemExit(f"setup.py: cmake/mime_types.cmake gave no MIME types (exit {done.returncode}): "
                         f"{done.stderr.strip()}")
    return types


class BuildWithMimeTypes(build_py):
    """build_py that also writes cdrreader/_mime.py into the built package."""

    def run(self):
        super().run()
        target = Path(self.build_lib) / "cdrreader" / "_mime.py"
        target.parent.mkdir(parents=True, exist_ok=True)
        types = ", ".join(repr(t) for t in mime_types())
        target.write_text("# Written by setup.py when the package was built, from cmake/mime_types.cmake.\n"
                          f"MIME_TYPES = ({types},)\n")

    def get_outputs(self, include_bytecode=1):
        return super().get_outputs(include_bytecode) + [str(Path(self.build_lib) / "cdrreader" / "_mime.py")]


sanitize = os.environ.get("CDR_SANITIZE", "").strip()
compile_args = ["-std=c++20", "-Wall", "-Wextra", "-fvisibility=hidden", "-fvisibility-inlines-hidden"]
link_args = []
if sanitize:
    compile_args += [f"-fsanitize={sanitize}", "-fno-omit-frame-pointer", "-fno-sanitize-recover=all"]
    link_args += [f"-fsanitize={sanitize}"]

sources = list(EXTENSION_SOURCES)
for list_file in SOURCE_LISTS:
    sources += listed_sources(list_file)
# What the CMake build defines for the module and the picture library.
definitions = [("CDRREADER_BUILDING", None), ("CDRPICTURE_VERSION", '"%s"' % project_version())]

extension = Extension(
    "cdrreader._cdrreader",
    sources=sources,
    include_dirs=[os.path.relpath(ROOT / d, HERE) for d in INCLUDE_DIRS],
    depends=headers() + [os.path.relpath(ROOT / f, HERE) for f in SOURCE_LISTS],
    define_macros=definitions,
    language="c++",
    extra_compile_args=compile_args,
    extra_link_args=link_args,
)

# A sanitized build keeps its objects apart from the plain one's.
build_base = "build/" + (("sanitize-" + sanitize.replace(",", "-")) if sanitize else "plain")

setup(
    version=project_version(),
    packages=["cdrreader"],
    package_data={"cdrreader": ["py.typed", "*.pyi"]},
    ext_modules=[extension],
    cmdclass={"build_py": BuildWithMimeTypes},
    options={"build": {"build_base": build_base}},
)
