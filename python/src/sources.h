// The sources a Preview reads its drawing from: a path (opened here without
// waiting, so that waiting for a pipe's writer can be interrupted), a
// bytes-like object (held, not copied) or a binary file object (its read,
// and seek when it can, called with the GIL taken for each 256 KiB).
#pragma once

#include "extension.h"

namespace cdrpy {

struct FileSource;
struct PathSource;

// One drawing's source, kept while the drawing is open. Every member is
// empty until open() and after release().
struct DrawingSource {
    Py_buffer bytes;  // the drawing, when opened from memory
    bool holdsBytes;
    FileSource* file;  // when opened from a file object
    PyObject* fileObject;
    PathSource* path;  // when opened from a path
    PyObject* pathObject;  // the path as given to os.fspath, for OSError
};

// Opens source (a path, a bytes-like object or a binary file object; any
// other object is a TypeError) with the GIL released while the library
// reads: the drawing, or null with the exception set (the library's
// reason, the system's error on a path, or what a file object raised).
// source must be released afterwards either way.
cdrp_drawing* openSource(DrawingSource* source, PyObject* given, const cdrp_options& options);

// Lets go of what the source holds (the drawing must be closed first).
void releaseSource(DrawingSource* source);

// Visits the Python objects the source holds, for the garbage collector.
int traverseSource(const DrawingSource* source, visitproc visit, void* arg);

// Before reading rows (GIL held): puts a file object back where the last
// read or seek left it, as others (Pillow, the caller) may have moved it
// since. False with the exception set when its seek raises.
bool prepareSource(DrawingSource* source);

// After a library call (GIL held): raises an exception a file object's
// read or seek raised, or a signal handler raised meanwhile, and returns
// true; false when there is none.
bool raiseKept(DrawingSource* source);

// Raises what stopped a library call that failed: an exception kept during
// it, the system's error on a path, else the library's reason. Returns null.
PyObject* raiseFailure(DrawingSource* source, const cdrp_error& error);

}  // namespace cdrpy
