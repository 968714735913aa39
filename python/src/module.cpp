// _cdrreader: the picture library's previews for Python. The module: its
// Status enum (the library's own list of status names), PreviewError, the
// Preview type (preview.cpp) and a few functions of the library.
#include "extension.h"

namespace cdrpy {

// Strong references kept for the life of the process: PyInit__cdrreader fills them, and other code
// borrows them without counting. raiseLibraryError needs this one and statusType set, which holds
// for any Preview, since the module is handed to Python after both are made.
PyObject* previewErrorType = nullptr;
PyObject* statusType = nullptr;
PyObject* textFileType = nullptr;

// Call it with the GIL held. A failure while building the exception leaves that failure's own
// exception set, so the null returned always comes with one.
PyObject* raiseLibraryError(const cdrp_error& error) {
    const char* message = error.message[0] != 0 ? error.message : cdrp_status_name(error.status);
    if (error.status == CDRP_NO_MEMORY) {
        PyErr_SetString(PyExc_MemoryError, message);
        return nullptr;
    }
    PyObject* status = PyObject_CallFunction(statusType, "i", error.status);
    // Calling an enum with a value it does not hold raises ValueError. Another exception stays
    // pending, and status stays null so that the steps below are skipped.
    if (status == nullptr && PyErr_ExceptionMatches(PyExc_ValueError)) {
        PyErr_Clear();  // a status this package does not know yet: the number
        status = PyLong_FromLong(error.status);
    }
    PyObject* raised = status != nullptr ? PyObject_CallFunction(previewErrorType, "s", message) : nullptr;
    PyObject* rows = raised != nullptr ? PyLong_FromLongLong(error.rows_arrived) : nullptr;
    // The attributes go on the instance, hiding the class defaults from makePreviewError. The
    // chain stops at the first one that cannot be set.
    if (rows != nullptr && PyObject_SetAttrString(raised, "status", status) == 0 &&
        PyObject_SetAttrString(raised, "rows_arrived", rows) == 0 &&
        PyObject_SetAttrString(raised, "not_a_drawing", cdrp_is_not_a_drawing(error.status) ? Py_True : Py_False) ==
            0) {
        // PyErr_SetObject takes its own reference to the instance, so all three local references
        // are dropped below on every path.
        PyErr_SetObject(previewErrorType, raised);
    }
    Py_XDECREF(rows);
    Py_XDECREF(raised);
    Py_XDECREF(status);
    return nullptr;
}

namespace {

// The statuses are small numbers; the library names each one and gives no
// name to any other number.
constexpr int kStatusesBelow = 1000;

// cdrreader.Status: every status cdrp_status_id names, by that name.
PyObject* makeStatusType() {
    // A list of (name, number) pairs, which the enum's functional call accepts. A null list marks
    // failure, and the loop's condition then ends the loop.
    PyObject* members = PyList_New(0);
    for (int status = 0; members != nullptr && status < kStatusesBelow; ++status) {
        const char* name = cdrp_status_id(status);
        // Numbers without a name are skipped, so gaps between statuses do no harm.
        if (name == nullptr) continue;
        PyObject* pair = Py_BuildValue("(si)", name, status);
        // PyList_Append takes its own reference, so the pair is released below whether or not it
        // was added.
        if (pair == nullptr || PyList_Append(members, pair) != 0) Py_CLEAR(members);
        Py_XDECREF(pair);
    }
    if (members == nullptr) return nullptr;
    PyObject* enumModule = PyImport_ImportModule("enum");
    PyObject* type = nullptr;
    if (enumModule != nullptr) {
        PyObject* intEnum = PyObject_GetAttrString(enumModule, "IntEnum");
        PyObject* args = intEnum != nullptr ? Py_BuildValue("(sO)", "Status", members) : nullptr;
        // The module is given by name so that the type presents itself as cdrreader.Status;
        // without it, enum would guess from the calling Python frame.
        PyObject* kwargs = args != nullptr ? Py_BuildValue("{ss}", "module", "cdrreader") : nullptr;
        type = kwargs != nullptr ? PyObject_Call(intEnum, args, kwargs) : nullptr;
        Py_XDECREF(kwargs);
        Py_XDECREF(args);
        Py_XDECREF(intEnum);
        Py_DECREF(enumModule);
    }
    Py_DECREF(members);
    return type;
}

// PreviewError, with class defaults for the attributes each raised one gets.
PyObject* makePreviewError() {
    // The defaults let code read the three attributes even on a PreviewError raised from Python,
    // where raiseLibraryError set nothing: None, 0 and False.
    PyObject* attributes = Py_BuildValue("{sOsisO}", "status", Py_None, "rows_arrived", 0, "not_a_drawing", Py_False);
    if (attributes == nullptr) return nullptr;
    PyObject* type = PyErr_NewExceptionWithDoc(
        "cdrreader.PreviewError",
        "A drawing whose preview cannot be had, or whose rows stop early; the message is the reason,\n"
        "status the library's Status, rows_arrived the rows that arrived, not_a_drawing whether the\n"
        "bytes are no drawing at all.",
        PyExc_ValueError, attributes);
    Py_DECREF(attributes);
    return type;
}

PyObject* libraryVersion(PyObject*, PyObject*) { return PyUnicode_FromString(cdrp_version()); }

PyObject* looksLikeDrawing(PyObject*, PyObject* bytes) {
    Py_buffer view;
    // PyBUF_SIMPLE asks for one contiguous run of bytes. An object without a buffer, such as a
    // str, leaves Python's own TypeError set.
    if (PyObject_GetBuffer(bytes, &view, PyBUF_SIMPLE) != 0) return nullptr;
    const int looks = cdrp_looks_like_drawing(view.buf, (size_t)view.len);
    // The view must be released on this path, as an exported buffer keeps a bytearray from being
    // resized.
    PyBuffer_Release(&view);
    return PyBool_FromLong(looks);
}

PyMethodDef moduleMethods[] = {
    {"library_version", libraryVersion, METH_NOARGS,
     PyDoc_STR("library_version() -> str\n\nThe picture library's version, \"MAJOR.MINOR.PATCH\".")},
    {"looks_like_drawing", looksLikeDrawing, METH_O,
     PyDoc_STR("looks_like_drawing(prefix) -> bool\n\n"
               "Whether the bytes start as a drawing does (the signature, SIGNATURE_BYTES long).")},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 tells Python that the module keeps its state in globals, here the three type
// pointers, and so cannot be set up separately for sub-interpreters.
PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT, "cdrreader._cdrreader",
    PyDoc_STR("The picture library's previews for Python; use the cdrreader package."),
    -1, moduleMethods, nullptr, nullptr, nullptr, nullptr,
};

// PyModule_AddObject takes over a reference only when it succeeds. The extra one taken here is for
// the module, given back on failure, so the caller's reference is untouched either way. A null
// value counts as a failure whose exception its maker has set.
bool addObject(PyObject* module, const char* name, PyObject* value) {
    if (value == nullptr) return false;
    Py_INCREF(value);
    if (PyModule_AddObject(module, name, value) == 0) return true;
    Py_DECREF(value);
    return false;
}

}  // namespace

}  // namespace cdrpy

PyMODINIT_FUNC PyInit__cdrreader() {
    using namespace cdrpy;
    PyObject* module = PyModule_Create(&moduleDef);
    if (module == nullptr) return nullptr;
    PyObject* io = PyImport_ImportModule("io");
    textFileType = io != nullptr ? PyObject_GetAttrString(io, "TextIOBase") : nullptr;
    Py_XDECREF(io);
    statusType = makeStatusType();
    previewErrorType = makePreviewError();
    PyObject* type = makePreviewType();
    // The first failure ends the chain, and the exception behind it is what the import reports.
    const bool made = textFileType != nullptr && addObject(module, "Status", statusType) &&
                      addObject(module, "PreviewError", previewErrorType) && addObject(module, "Preview", type) &&
                      PyModule_AddIntConstant(module, "DEFAULT_MAX_PIXELS", CDRP_DEFAULT_MAX_PIXELS) == 0 &&
                      PyModule_AddIntConstant(module, "SIGNATURE_BYTES", CDRP_SIGNATURE_BYTES) == 0;
    // The module holds its own reference to Preview by now. The Status and PreviewError references
    // are kept instead, because the globals go on using them.
    Py_XDECREF(type);
    if (!made) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
