"""Builds the cdrreader extension from the project's own C++ sources.

The source lists come from the CMake files of the module, the host library
and the picture library, and the version from the top-level project() line,
so the Python build and the CMake build cannot drift apart. The sources are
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
# The CMake targets the extension is made of, and the CMake file of each.
TARGETS = (
    ("cdrpreviewfacts", "src/CMakeLists.txt"),
    ("cdrreader", "src/CMakeLists.txt"),
    ("cdrhost", "host/CMakeLists.txt"),
    ("cdrpicture", "picture/CMakeLists.txt"),
)
INCLUDE_DIRS = ("include", "host/include", "picture/include", "src")


def _strip_comments(text):
    return re.sub(r"#[^\n]*", "", text)


KEYWORDS = {"STATIC", "SHARED", "OBJECT", "MODULE", "PRIVATE", "PUBLIC", "INTERFACE"}


def cmake_calls(command, target, cmake_file):
    """The words of each command(target ...) call in cmake_file, with the
    source-folder variables and the project version filled in."""
    path = ROOT / cmake_file
    text = _strip_comments(path.read_text())
    words = []
    for call in re.findall(r"\b%s\s*\(\s*%s\s([^)]*)\)" % (command, re.escape(target)), text):
        call = call.replace("${PROJECT_SOURCE_DIR}", str(ROOT))
        call = call.replace("${CMAKE_CURRENT_SOURCE_DIR}", str(path.parent))
        call = call.replace("${PROJECT_VERSION}", project_version())
        words += [w for w in call.split() if w not in KEYWORDS]
    return words


def cmake_sources(target, cmake_file):
    """The C++ sources of target's add_library() and target_sources() calls,
    relative to this folder. A word that is not a plain .cpp path (a
    variable, a generator expression) fails the build, so a list this
    parser cannot follow cannot shrink unnoticed."""
    folder = (ROOT / cmake_file).parent
    words = cmake_calls("add_library", target, cmake_file) + cmake_calls("target_sources", target, cmake_file)
    if not words:
        raise SystemExit(f"setup.py: no add_library({target} ...) in {cmake_file}")
    sources = []
    for word in words:
        # Objects of another target the extension is built from already.
        objects = re.fullmatch(r"\$<TARGET_OBJECTS:(\w+)>", word)
        if objects and objects.group(1) in dict(TARGETS):
            continue
        # A library type chosen by the build (STATIC or SHARED), not a source.
        if re.fullmatch(r"\$\{\w+_type\}", word):
            continue
        if not re.fullmatch(r"[\w./-]+\.cpp", word):
            raise SystemExit(f"setup.py: cannot follow {word!r} in {target}'s sources in {cmake_file}")
        source = folder / word
        if not source.is_file():
            raise SystemExit(f"setup.py: {cmake_file} names {word}, which is missing")
        sources.append(os.path.relpath(source.resolve(), HERE))
    return sources


def cmake_definitions(target, cmake_file):
    """target_compile_definitions() of target, as (name, value) pairs."""
    pairs = []
    for word in cmake_calls("target_compile_definitions", target, cmake_file):
        name, _, value = word.partition("=")
        pairs.append((name, value or None))
    return pairs


def project_version():
    text = _strip_comments((ROOT / "CMakeLists.txt").read_text())
    match = re.search(r"\bproject\s*\([^)]*\bVERSION\s+(\d+\.\d+\.\d+)", text)
    if not match:
        raise SystemExit("setup.py: no project(... VERSION x.y.z) in CMakeLists.txt")
    return match.group(1)


def headers():
    found = []
    for folder in INCLUDE_DIRS + ("host/src", "picture/src"):
        for pattern in ("*.h", "*.hpp"):
            found += (ROOT / folder).rglob(pattern)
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

sources = ["cdrreader/_cdrreader.cpp"]
definitions = []
for target, cmake_file in TARGETS:
    # A source two targets share is compiled once.
    sources += [s for s in cmake_sources(target, cmake_file) if s not in sources]
    definitions += cmake_definitions(target, cmake_file)

extension = Extension(
    "cdrreader._cdrreader",
    sources=sources,
    include_dirs=[os.path.relpath(ROOT / d, HERE) for d in INCLUDE_DIRS],
    depends=headers() + [os.path.relpath(ROOT / f, HERE) for _, f in TARGETS],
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
