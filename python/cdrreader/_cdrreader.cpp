// _cdrreader: the Preview type over the picture library's C API.
//
// Opening and decoding run with the GIL released, so threads decode in
// parallel. A Preview carries a lock: two threads using one Preview take
// turns. Drawings read from a file object call its read (256 KiB at a time)
// and seek with the GIL held again; an exception raised there stops the
// call and is raised to the caller as it was.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "cdrpicture.h"

namespace {

PyObject* previewError = nullptr;  // cdrreader.PreviewError

// The file object a drawing is read from, and the exception its read or
// seek raised, kept until the library call returns. Reads go through a
// buffer of kAhead bytes, so that the GIL is taken once a buffer rather than
// once a row; seeks within the buffer take no call at all.
struct FileSource {
    static constexpr size_t kAhead = 256 * 1024;

    PyObject* read = nullptr;  // bound methods
    PyObject* seek = nullptr;  // null when the file cannot seek
    long long base = 0;        // the drawing's first byte in the file
    long long filePosition = 0;  // the file's position after the last read or seek, from base
    std::unique_ptr<uint8_t[]> ahead;  // the bytes read last, ending at filePosition
    size_t aheadBytes = 0;
    size_t aheadNext = 0;  // the next byte the library gets from them
    PyObject* errorType = nullptr;
    PyObject* errorValue = nullptr;
    PyObject* errorTrace = nullptr;

    bool failed() const { return errorType != nullptr; }
    // Keeps the exception being raised (GIL held).
    void keepError() {
        if (!failed()) PyErr_Fetch(&errorType, &errorValue, &errorTrace);
        PyErr_Clear();
    }
    // Raises the kept exception; false when there is none.
    bool raiseKept() {
        if (!failed()) return false;
        PyErr_Restore(errorType, errorValue, errorTrace);
        errorType = errorValue = errorTrace = nullptr;
        return true;
    }

    // Calls read(want) and places what it gives at dest (GIL held): the
    // count, or -1 with the exception kept.
    Py_ssize_t readInto(uint8_t* dest, Py_ssize_t want) {
        Py_ssize_t placed = -1;
        PyObject* data = PyObject_CallFunction(read, "n", want);
        if (data != nullptr && PyUnicode_Check(data)) {
            PyErr_SetString(PyExc_TypeError, "the file object gives text: open it in binary mode");
        } else if (data != nullptr && !PyObject_CheckBuffer(data)) {
            PyErr_Format(PyExc_TypeError, "the file object's read() gave %.100s, not bytes",
                         Py_TYPE(data)->tp_name);
        } else if (data != nullptr) {
            Py_buffer view;
            if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) == 0) {
                if (view.len > want) {
                    PyErr_Format(PyExc_ValueError, "the file object's read(%zd) gave %zd bytes", want, view.len);
                } else {
                    std::memcpy(dest, view.buf, (size_t)view.len);
                    placed = view.len;
                    filePosition += view.len;
                }
                PyBuffer_Release(&view);
            }
        }
        Py_XDECREF(data);
        if (placed < 0) keepError();
        return placed;
    }
};

int64_t fileRead(void* user, void* dest, size_t count) {
    auto* source = static_cast<FileSource*>(user);
    if (source->failed()) return -1;
    auto* out = static_cast<uint8_t*>(dest);
    if (source->aheadNext < source->aheadBytes) {
        const size_t n = std::min(count, source->aheadBytes - source->aheadNext);
        std::memcpy(out, source->ahead.get() + source->aheadNext, n);
        source->aheadNext += n;
        return (int64_t)n;
    }
    if (!source->ahead) source->ahead.reset(new (std::nothrow) uint8_t[FileSource::kAhead]);
    const PyGILState_STATE gil = PyGILState_Ensure();
    int64_t result;
    if (count >= FileSource::kAhead || !source->ahead) {  // large reads go straight to the library
        source->aheadBytes = source->aheadNext = 0;
        result = source->readInto(out, count > (size_t)(1 << 30) ? (Py_ssize_t)(1 << 30) : (Py_ssize_t)count);
    } else {
        const Py_ssize_t got = source->readInto(source->ahead.get(), (Py_ssize_t)FileSource::kAhead);
        source->aheadBytes = got > 0 ? (size_t)got : 0;
        source->aheadNext = std::min(count, source->aheadBytes);
        std::memcpy(out, source->ahead.get(), source->aheadNext);
        result = got < 0 ? -1 : (int64_t)source->aheadNext;
    }
    PyGILState_Release(gil);
    return result;
}

int fileSeek(void* user, int64_t position) {
    auto* source = static_cast<FileSource*>(user);
    if (source->failed()) return -1;
    const long long aheadStart = source->filePosition - (long long)source->aheadBytes;
    if (position >= aheadStart && position <= source->filePosition) {
        source->aheadNext = (size_t)(position - aheadStart);
        return 0;
    }
    const PyGILState_STATE gil = PyGILState_Ensure();
    int result = -1;
    PyObject* done = PyObject_CallFunction(source->seek, "Li", (long long)(source->base + position), 0);
    if (done != nullptr) {
        result = 0;
        source->filePosition = position;
        source->aheadBytes = source->aheadNext = 0;
        Py_DECREF(done);
    } else {
        source->keepError();
    }
    PyGILState_Release(gil);
    return result;
}

// What the Preview keeps of the library's description, so that it can be
// read after the drawing is closed.
struct Facts {
    int32_t width = 0;
    int32_t height = 0;
    int32_t storedBits = 0;
    int32_t compression = 0;
    int32_t pixelKind = 0;
    int32_t paletteEntries = 0;
    uint8_t palette[256 * 3] = {};
};

struct PreviewObject {
    PyObject_HEAD
    cdrp_drawing* drawing;
    PyThread_type_lock lock;
    Facts* facts;
    Py_buffer bytes;  // the drawing, when opened from memory
    bool holdsBytes;
    FileSource* file;  // when opened from a file object
    PyObject* fileObject;
};

// Takes the Preview's lock, waiting with the GIL released.
void lockPreview(PreviewObject* self) {
    if (PyThread_acquire_lock(self->lock, NOWAIT_LOCK)) return;
    Py_BEGIN_ALLOW_THREADS
    PyThread_acquire_lock(self->lock, WAIT_LOCK);
    Py_END_ALLOW_THREADS
}

void unlockPreview(PreviewObject* self) { PyThread_release_lock(self->lock); }

void releaseSource(PreviewObject* self) {
    if (self->holdsBytes) {
        PyBuffer_Release(&self->bytes);
        self->holdsBytes = false;
    }
    if (self->file != nullptr) {
        Py_CLEAR(self->file->read);
        Py_CLEAR(self->file->seek);
        Py_CLEAR(self->file->errorType);
        Py_CLEAR(self->file->errorValue);
        Py_CLEAR(self->file->errorTrace);
        delete self->file;
        self->file = nullptr;
    }
    Py_CLEAR(self->fileObject);
}

// Closes the drawing and lets go of its source (lock held or unshared).
void closeDrawing(PreviewObject* self) {
    if (self->drawing != nullptr) {
        cdrp_drawing* drawing = self->drawing;
        self->drawing = nullptr;
        cdrp_close(drawing);
    }
    releaseSource(self);
}

PyObject* raisePreviewError(const cdrp_error& error) {
    const char* message = error.message[0] != 0 ? error.message : cdrp_status_name(error.status);
    PyErr_SetString(previewError, message);
    return nullptr;
}

// A path the library could not read: the operating system's own error
// (FileNotFoundError, IsADirectoryError, PermissionError) when opening it
// here fails the same way, else the library's reason.
void raiseUnreadablePath(PyObject* pathObject, const char* path, const cdrp_error& error) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat status;
        if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) failure = EISDIR;
        ::close(fd);
    }
    if (failure != 0) {
        errno = failure;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, pathObject);
    } else {
        raisePreviewError(error);
    }
}

// Puts the file back where the last read or seek left it, as others
// (Pillow, the caller) may have moved it since (GIL held).
bool restorePosition(FileSource* source) {
    if (source == nullptr || source->seek == nullptr) return true;
    PyObject* done = PyObject_CallFunction(source->seek, "Li", source->base + source->filePosition, 0);
    Py_XDECREF(done);
    return done != nullptr;
}

bool openPath(PreviewObject* self, PyObject* source) {
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(source, &encoded)) return false;
    const char* path = PyBytes_AS_STRING(encoded);
    cdrp_error error = {};
    cdrp_drawing* drawing;
    Py_BEGIN_ALLOW_THREADS
    drawing = cdrp_open_path(path, nullptr, &error);
    Py_END_ALLOW_THREADS
    if (drawing == nullptr) {
        if (error.status == CDRP_READ_FAILED) {
            PyObject* pathObject = PyOS_FSPath(source);
            raiseUnreadablePath(pathObject != nullptr ? pathObject : source, path, error);
            Py_XDECREF(pathObject);
        } else {
            raisePreviewError(error);
        }
    }
    Py_DECREF(encoded);
    self->drawing = drawing;
    return drawing != nullptr;
}

bool openMemory(PreviewObject* self, PyObject* source) {
    if (PyObject_GetBuffer(source, &self->bytes, PyBUF_SIMPLE) != 0) {
        // Not contiguous (a strided memoryview): read from a copy.
        if (!PyErr_ExceptionMatches(PyExc_BufferError)) return false;
        PyErr_Clear();
        PyObject* copy = PyBytes_FromObject(source);
        if (copy == nullptr) return false;
        const int got = PyObject_GetBuffer(copy, &self->bytes, PyBUF_SIMPLE);
        Py_DECREF(copy);
        if (got != 0) return false;
    }
    self->holdsBytes = true;
    cdrp_error error = {};
    cdrp_drawing* drawing;
    const void* bytes = self->bytes.buf;
    const size_t size = (size_t)self->bytes.len;
    Py_BEGIN_ALLOW_THREADS
    drawing = cdrp_open_memory(bytes, size, nullptr, &error);
    Py_END_ALLOW_THREADS
    if (drawing == nullptr) return raisePreviewError(error), false;
    self->drawing = drawing;
    return true;
}

// True when the file object says it can seek (or has seek and tell and
// says nothing); -1 on an error.
int fileSeeks(PyObject* source) {
    if (!PyObject_HasAttrString(source, "seek") || !PyObject_HasAttrString(source, "tell")) return 0;
    if (!PyObject_HasAttrString(source, "seekable")) return 1;
    PyObject* answer = PyObject_CallMethod(source, "seekable", nullptr);
    if (answer == nullptr) return -1;
    const int seeks = PyObject_IsTrue(answer);
    Py_DECREF(answer);
    return seeks;
}

bool openFile(PreviewObject* self, PyObject* source) {
    auto* file = new (std::nothrow) FileSource;
    if (file == nullptr) return PyErr_NoMemory(), false;
    self->file = file;
    Py_INCREF(source);
    self->fileObject = source;
    file->read = PyObject_GetAttrString(source, "read");
    if (file->read == nullptr) return false;
    const int seeks = fileSeeks(source);
    if (seeks < 0) return false;
    if (seeks) {
        PyObject* at = PyObject_CallMethod(source, "tell", nullptr);
        if (at == nullptr) return false;
        file->base = PyLong_AsLongLong(at);
        Py_DECREF(at);
        if (file->base == -1 && PyErr_Occurred()) return false;
        file->seek = PyObject_GetAttrString(source, "seek");
        if (file->seek == nullptr) return false;
    }
    cdrp_callbacks callbacks = {file, fileRead, seeks ? fileSeek : nullptr};
    cdrp_error error = {};
    cdrp_drawing* drawing;
    Py_BEGIN_ALLOW_THREADS
    drawing = cdrp_open_callbacks(&callbacks, nullptr, &error);
    Py_END_ALLOW_THREADS
    self->drawing = drawing;
    if (file->raiseKept()) return false;
    if (drawing == nullptr) return raisePreviewError(error), false;
    return true;
}

void keepFacts(PreviewObject* self) {
    const cdrp_description* d = cdrp_describe(self->drawing);
    Facts* facts = self->facts;
    facts->width = d->width;
    facts->height = d->height;
    facts->storedBits = d->stored_bits;
    facts->compression = d->compression;
    facts->pixelKind = d->pixel_kind;
    const int32_t entries = d->palette != nullptr && d->palette_entries > 0 ? d->palette_entries : 0;
    facts->paletteEntries = entries > 256 ? 256 : entries;
    if (facts->paletteEntries > 0) std::memcpy(facts->palette, d->palette, (size_t)facts->paletteEntries * 3);
}

PyObject* previewNew(PyTypeObject* type, PyObject*, PyObject*) {
    auto* self = reinterpret_cast<PreviewObject*>(type->tp_alloc(type, 0));
    if (self == nullptr) return nullptr;
    self->lock = PyThread_allocate_lock();
    self->facts = new (std::nothrow) Facts;
    if (self->lock == nullptr || self->facts == nullptr) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    return reinterpret_cast<PyObject*>(self);
}

int previewInit(PyObject* object, PyObject* args, PyObject* kwargs) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    static const char* keywords[] = {"source", nullptr};
    PyObject* source = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:Preview", const_cast<char**>(keywords), &source)) {
        return -1;
    }
    lockPreview(self);
    closeDrawing(self);  // __init__ called again opens afresh
    bool opened;
    if (PyUnicode_Check(source) || PyObject_HasAttrString((PyObject*)Py_TYPE(source), "__fspath__")) {
        opened = openPath(self, source);
    } else if (PyObject_CheckBuffer(source)) {
        opened = openMemory(self, source);
    } else if (PyObject_HasAttrString(source, "read")) {
        opened = openFile(self, source);
    } else {
        PyErr_Format(PyExc_TypeError,
                     "a drawing is a path, a bytes-like object or a binary file object, not %.100s",
                     Py_TYPE(source)->tp_name);
        opened = false;
    }
    if (opened) {
        keepFacts(self);
    } else {
        closeDrawing(self);
    }
    unlockPreview(self);
    return opened ? 0 : -1;
}

int previewTraverse(PyObject* object, visitproc visit, void* arg) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    Py_VISIT(Py_TYPE(object));
    Py_VISIT(self->fileObject);
    if (self->file != nullptr) {
        Py_VISIT(self->file->read);
        Py_VISIT(self->file->seek);
    }
    if (self->holdsBytes) Py_VISIT(self->bytes.obj);
    return 0;
}

int previewClear(PyObject* object) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    if (self->lock != nullptr) {
        lockPreview(self);
        closeDrawing(self);
        unlockPreview(self);
    }
    return 0;
}

void previewDealloc(PyObject* object) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    PyTypeObject* type = Py_TYPE(object);
    PyObject_GC_UnTrack(object);
    closeDrawing(self);  // nothing else refers to it now: no lock needed
    if (self->lock != nullptr) PyThread_free_lock(self->lock);
    delete self->facts;
    type->tp_free(object);
    Py_DECREF(type);
}

const char* modeOf(const Facts& facts) {
    switch (facts.pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: return "1";
        case CDRP_PIXELS_INDICES: return "P";
        default: return "RGB";
    }
}

const char* compressionOf(const Facts& facts) {
    switch (facts.compression) {
        case CDRP_COMPRESSION_RLE8: return "rle8";
        case CDRP_COMPRESSION_RLE4: return "rle4";
        case CDRP_COMPRESSION_BITFIELDS: return "bitfields";
        default: return "none";
    }
}

PyObject* previewToBytes(PyObject* object, PyObject* args, PyObject* kwargs) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    static const char* keywords[] = {"partial", nullptr};
    int partial = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$p:tobytes", const_cast<char**>(keywords), &partial)) {
        return nullptr;
    }
    const Facts& facts = *self->facts;
    cdrp_form form = CDRP_FORM_RGB8;
    size_t stride = 0;
    const size_t width = facts.width > 0 ? (size_t)facts.width : 0;
    switch (facts.pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: form = CDRP_FORM_PACKED; stride = (width + 7) / 8; break;
        case CDRP_PIXELS_INDICES: form = CDRP_FORM_INDEX8; stride = width; break;
        default: form = CDRP_FORM_RGB8; stride = width * 3; break;
    }
    const size_t rows = facts.height > 0 ? (size_t)facts.height : 0;
    if (rows != 0 && stride > (size_t)PY_SSIZE_T_MAX / rows) return PyErr_NoMemory();
    PyObject* out = PyBytes_FromStringAndSize(nullptr, (Py_ssize_t)(stride * rows));
    if (out == nullptr) return nullptr;
    // A picture with no pixels still goes to the library, which says why.
    uint8_t spare[8];
    void* dest = rows != 0 && stride != 0 ? (void*)PyBytes_AS_STRING(out) : (void*)spare;
    if (dest == spare) stride = sizeof spare;

    lockPreview(self);
    if (self->drawing == nullptr) {
        unlockPreview(self);
        Py_DECREF(out);
        PyErr_SetString(PyExc_ValueError, "the preview is closed");
        return nullptr;
    }
    if (!restorePosition(self->file)) {
        unlockPreview(self);
        Py_DECREF(out);
        return nullptr;
    }
    cdrp_error error = {};
    int status;
    cdrp_drawing* drawing = self->drawing;
    Py_BEGIN_ALLOW_THREADS
    status = cdrp_read_picture(drawing, form, dest, stride, &error);
    Py_END_ALLOW_THREADS
    const bool raised = self->file != nullptr && self->file->raiseKept();
    unlockPreview(self);

    const bool early = status == CDRP_ENDED_EARLY || status == CDRP_RUN_LENGTH_JUMP;
    if (!raised && (status == CDRP_OK || (early && partial))) {
        if (dest == spare) {  // the library delivered a picture of no pixels
            Py_DECREF(out);
            PyErr_SetString(previewError, "the preview has no pixels");
            return nullptr;
        }
        return out;
    }
    Py_DECREF(out);
    return raised ? nullptr : raisePreviewError(error);
}

PyObject* previewClose(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    lockPreview(self);
    closeDrawing(self);
    unlockPreview(self);
    Py_RETURN_NONE;
}

PyObject* previewEnter(PyObject* object, PyObject*) {
    Py_INCREF(object);
    return object;
}

PyObject* previewExit(PyObject* object, PyObject*) {
    PyObject* closed = previewClose(object, nullptr);
    return closed;  // None: exceptions go on
}

const Facts& factsOf(PyObject* object) { return *reinterpret_cast<PreviewObject*>(object)->facts; }

PyObject* getWidth(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).width); }
PyObject* getHeight(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).height); }
PyObject* getSize(PyObject* o, void*) { return Py_BuildValue("(ii)", factsOf(o).width, factsOf(o).height); }
PyObject* getBits(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).storedBits); }
PyObject* getMode(PyObject* o, void*) { return PyUnicode_FromString(modeOf(factsOf(o))); }
PyObject* getCompression(PyObject* o, void*) { return PyUnicode_FromString(compressionOf(factsOf(o))); }
PyObject* getClosed(PyObject* o, void*) {
    return PyBool_FromLong(reinterpret_cast<PreviewObject*>(o)->drawing == nullptr);
}

PyObject* getPalette(PyObject* o, void*) {
    const Facts& facts = factsOf(o);
    PyObject* list = PyList_New(facts.paletteEntries);
    if (list == nullptr) return nullptr;
    for (int32_t i = 0; i < facts.paletteEntries; ++i) {
        const uint8_t* rgb = facts.palette + 3 * i;
        PyObject* entry = Py_BuildValue("(BBB)", rgb[0], rgb[1], rgb[2]);
        if (entry == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, entry);
    }
    return list;
}

PyGetSetDef previewGetters[] = {
    {"width", getWidth, nullptr, PyDoc_STR("Width in pixels, as the preview's header gives it."), nullptr},
    {"height", getHeight, nullptr,
     PyDoc_STR("Height in pixels, as the preview's header gives it (negative for rows stored top row "
               "first, which are not delivered)."),
     nullptr},
    {"size", getSize, nullptr, PyDoc_STR("(width, height)."), nullptr},
    {"bits_per_pixel", getBits, nullptr, PyDoc_STR("Bits per pixel as stored: 1, 4, 8, 16 or 24."), nullptr},
    {"compression", getCompression, nullptr,
     PyDoc_STR("Stored compression: \"none\", \"rle8\", \"rle4\" or \"bitfields\"."), nullptr},
    {"mode", getMode, nullptr,
     PyDoc_STR("\"1\" for 1-bit indices, \"P\" for 4- and 8-bit indices, \"RGB\" otherwise."), nullptr},
    {"palette", getPalette, nullptr,
     PyDoc_STR("The (red, green, blue) entries the reader loaded: 2, 16 or 256; empty for RGB pictures."),
     nullptr},
    {"closed", getClosed, nullptr, PyDoc_STR("True once close() has been called."), nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef previewMethods[] = {
    {"tobytes", (PyCFunction)(void (*)(void))previewToBytes, METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("tobytes(*, partial=False) -> bytes\n\n"
               "The picture, top row first, in Pillow's raw layout for .mode: mode \"1\" rows packed\n"
               "most significant bit first and padded to whole bytes, \"P\" one byte a pixel, \"RGB\"\n"
               "three. Raises PreviewError when the rows stop early, unless partial is true: then the\n"
               "rows that arrived come with the rest blank.")},
    {"close", previewClose, METH_NOARGS,
     PyDoc_STR("close() -> None\n\nLets go of the drawing and its source; the description stays.")},
    {"__enter__", previewEnter, METH_NOARGS, nullptr},
    {"__exit__", previewExit, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot previewSlots[] = {
    {Py_tp_new, (void*)previewNew},
    {Py_tp_init, (void*)previewInit},
    {Py_tp_dealloc, (void*)previewDealloc},
    {Py_tp_traverse, (void*)previewTraverse},
    {Py_tp_clear, (void*)previewClear},
    {Py_tp_getset, previewGetters},
    {Py_tp_methods, previewMethods},
    {Py_tp_doc, (void*)PyDoc_STR(
         "Preview(source)\n\n"
         "The preview of a CDR drawing. source is a path (str or os.PathLike), a bytes-like\n"
         "object (kept, not copied, until close) or a binary file object (read, and seek when it\n"
         "can, from its current position). Raises PreviewError with the reason when the drawing\n"
         "has no preview the reader takes.")},
    {0, nullptr},
};

PyType_Spec previewTypeShape = {
    "cdrreader._cdrreader.Preview",
    sizeof(PreviewObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
    previewSlots,
};

PyObject* libraryVersion(PyObject*, PyObject*) { return PyUnicode_FromString(cdrp_version()); }

PyMethodDef moduleMethods[] = {
    {"library_version", libraryVersion, METH_NOARGS,
     PyDoc_STR("library_version() -> str\n\nThe picture library's version, \"MAJOR.MINOR.PATCH\".")},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT, "cdrreader._cdrreader",
    PyDoc_STR("The picture library's previews for Python; use the cdrreader package."),
    -1, moduleMethods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__cdrreader() {
    PyObject* module = PyModule_Create(&moduleDef);
    if (module == nullptr) return nullptr;
    previewError = PyErr_NewExceptionWithDoc(
        "cdrreader.PreviewError",
        "A drawing whose preview cannot be had, or whose rows stop early; the message is the reason.",
        PyExc_ValueError, nullptr);
    PyObject* type = PyType_FromSpec(&previewTypeShape);
    if (previewError == nullptr || type == nullptr || PyModule_AddObject(module, "Preview", type) != 0) {
        Py_XDECREF(type);
        Py_DECREF(module);
        return nullptr;
    }
    Py_INCREF(previewError);
    if (PyModule_AddObject(module, "PreviewError", previewError) != 0) {
        Py_DECREF(previewError);
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
