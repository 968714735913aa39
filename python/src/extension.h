// What the parts of the _cdrreader extension share: the types the module
// makes at import and the one way a library failure becomes an exception.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "cdrpicture.h"

namespace cdrpy {

// Made by the module at import (module.cpp); borrowed elsewhere.
extern PyObject* previewErrorType;  // cdrreader.PreviewError
extern PyObject* statusType;        // cdrreader.Status, an IntEnum of the library's statuses
extern PyObject* textFileType;      // io.TextIOBase

// Raises the library's failure: MemoryError with the reason for
// CDRP_NO_MEMORY, else PreviewError with the reason, its status (a Status),
// rows_arrived and not_a_drawing. Returns null.
PyObject* raiseLibraryError(const cdrp_error& error);

// The Preview type (preview.cpp), a new reference or null.
PyObject* makePreviewType();

}  // namespace cdrpy
