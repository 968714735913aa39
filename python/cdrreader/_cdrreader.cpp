// _cdrreader: the Preview type over the picture library's C API.
//
// Opening and decoding run with the GIL released, so threads decode in
// parallel. A Preview carries a lock: two threads using one Preview take
// turns. Drawings read from a file object call its read (256 KiB at a time)
// and seek with the GIL held again; an exception raised there stops the
// call and is raised to the caller as it was. Paths are opened here, without
// waiting, so that waiting for a pipe's writer can be interrupted.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <fcntl.h>
#include <poll.h>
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
PyObject* statusType = nullptr;    // cdrreader.Status, an IntEnum of the library's statuses
PyObject* textFileType = nullptr;  // io.TextIOBase

// An exception raised inside a library call (by a file object's read, or a
// signal handler), kept until the call returns.
struct KeptError {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;

    bool failed() const { return type != nullptr; }
    // Keeps the exception being raised (GIL held).
    void keep() {
        if (!failed()) PyErr_Fetch(&type, &value, &trace);
        PyErr_Clear();
    }
    // Raises the kept exception; false when there is none.
    bool raise() {
        if (!failed()) return false;
        PyErr_Restore(type, value, trace);
        type = value = trace = nullptr;
        return true;
    }
    void clear() {
        Py_CLEAR(type);
        Py_CLEAR(value);
        Py_CLEAR(trace);
    }
};

// The file object a drawing is read from. Reads go through a buffer of
// kAhead bytes, so that the GIL is taken once a buffer rather than once a
// row; seeks within the buffer take no call at all.
struct FileSource {
    static constexpr size_t kAhead = 256 * 1024;

    PyObject* read = nullptr;  // bound methods
    PyObject* seek = nullptr;  // null when the file cannot seek
    long long base = 0;        // the drawing's first byte in the file
    long long filePosition = 0;  // the file's position after the last read or seek, from base
    std::unique_ptr<uint8_t[]> ahead;  // the bytes read last, ending at filePosition
    size_t aheadBytes = 0;
    size_t aheadNext = 0;  // the next byte the library gets from them
    KeptError error;

    // Calls read(want) and places what it gives at dest (GIL held): the
    // count, or -1 with the exception kept.
    Py_ssize_t readInto(uint8_t* dest, Py_ssize_t want) {
        Py_ssize_t placed = -1;
        PyObject* data = PyObject_CallFunction(read, "n", want);
        if (data == Py_None) {
            // What a non-blocking stream gives when it has no bytes ready.
            errno = EAGAIN;
            PyErr_SetString(PyExc_BlockingIOError,
                            "the file object is non-blocking and had no bytes ready (its read() gave None): "
                            "give a blocking one");
        } else if (data != nullptr && PyUnicode_Check(data)) {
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
        if (placed < 0) error.keep();
        return placed;
    }
};

int64_t fileRead(void* user, void* dest, size_t count) {
    auto* source = static_cast<FileSource*>(user);
    if (source->error.failed()) return -1;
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
    if (source->error.failed()) return -1;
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
        source->error.keep();
    }
    PyGILState_Release(gil);
    return result;
}

// A path's open descriptor. A regular file is read and seeked as it is; any
// other (a pipe, a device) is read without blocking, waiting in slices so
// that a signal (Ctrl+C) raised meanwhile stops the wait.
struct PathSource {
    static constexpr int kWaitSliceMs = 100;

    int fd = -1;
    bool regular = false;
    int failure = 0;  // errno of a failed read or seek
    KeptError error;

    ~PathSource() {
        if (fd >= 0) ::close(fd);
    }
    // Runs the signal handlers (the GIL taken for it): false when one raised.
    bool signalsAllow() {
        const PyGILState_STATE gil = PyGILState_Ensure();
        const bool fine = PyErr_CheckSignals() == 0;
        if (!fine) error.keep();
        PyGILState_Release(gil);
        return fine;
    }
};

int64_t pathRead(void* user, void* dest, size_t count) {
    auto* source = static_cast<PathSource*>(user);
    if (source->error.failed() || source->failure != 0) return -1;
    for (;;) {
        if (!source->regular) {
            // A pipe whose writer has not come yet gives neither bytes nor
            // an end to poll, only to read: so poll first.
            pollfd wanted = {source->fd, POLLIN, 0};
            const int ready = ::poll(&wanted, 1, PathSource::kWaitSliceMs);
            if (ready == 0 || (ready < 0 && errno == EINTR)) {
                if (!source->signalsAllow()) return -1;
                continue;
            }
            if (ready < 0) break;
        }
        const ssize_t n = ::read(source->fd, dest, count);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
        if (errno != EINTR) break;
        if (!source->signalsAllow()) return -1;
    }
    source->failure = errno;
    return -1;
}

int pathSeek(void* user, int64_t position) {
    auto* source = static_cast<PathSource*>(user);
    if (source->error.failed() || source->failure != 0) return -1;
    return ::lseek(source->fd, (off_t)position, SEEK_SET) == (off_t)position ? 0 : -1;
}

// What the Preview keeps of the library's description, so that it can be
// read after the drawing is closed.
struct Facts {
    int32_t width = 0;
    int32_t height = 0;
    int32_t topDown = 0;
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
    PathSource* path;  // when opened from a path
    PyObject* pathObject;  // the path as given to os.fspath, for OSError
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
        self->file->error.clear();
        delete self->file;
        self->file = nullptr;
    }
    Py_CLEAR(self->fileObject);
    if (self->path != nullptr) {
        self->path->error.clear();
        delete self->path;
        self->path = nullptr;
    }
    Py_CLEAR(self->pathObject);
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

// Raises PreviewError with the library's reason; its status (a Status),
// rows_arrived and not_a_drawing go with it as attributes.
PyObject* raisePreviewError(const cdrp_error& error) {
    const char* message = error.message[0] != 0 ? error.message : cdrp_status_name(error.status);
    PyObject* status = PyObject_CallFunction(statusType, "i", error.status);
    if (status == nullptr) {  // a status this package does not know yet: the number
        PyErr_Clear();
        status = PyLong_FromLong(error.status);
    }
    PyObject* raised = status != nullptr ? PyObject_CallFunction(previewError, "s", message) : nullptr;
    PyObject* rows = raised != nullptr ? PyLong_FromLongLong(error.rows_arrived) : nullptr;
    if (rows != nullptr && PyObject_SetAttrString(raised, "status", status) == 0 &&
        PyObject_SetAttrString(raised, "rows_arrived", rows) == 0 &&
        PyObject_SetAttrString(raised, "not_a_drawing", cdrp_is_not_a_drawing(error.status) ? Py_True : Py_False) ==
            0) {
        PyErr_SetObject(previewError, raised);
    }
    Py_XDECREF(rows);
    Py_XDECREF(raised);
    Py_XDECREF(status);
    return nullptr;
}

// Raises what stopped a library call that failed: an exception a callback
// kept, the operating system's error on a path, else the library's reason.
PyObject* raiseFailure(PreviewObject* self, const cdrp_error& error) {
    if (self->file != nullptr && self->file->error.raise()) return nullptr;
    if (self->path != nullptr && self->path->error.raise()) return nullptr;
    if (self->path != nullptr && self->path->failure != 0) {
        errno = self->path->failure;
        self->path->failure = 0;  // a later call may succeed
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, self->pathObject);
    }
    return raisePreviewError(error);
}

// Puts the file back where the last read or seek left it, as others
// (Pillow, the caller) may have moved it since (GIL held).
bool restorePosition(FileSource* source) {
    if (source == nullptr || source->seek == nullptr) return true;
    PyObject* done = PyObject_CallFunction(source->seek, "Li", source->base + source->filePosition, 0);
    Py_XDECREF(done);
    return done != nullptr;
}

// Opens through callbacks with the GIL released: the drawing, or null.
cdrp_drawing* openThrough(const cdrp_callbacks& callbacks, const cdrp_options& options, cdrp_error* error) {
    cdrp_drawing* drawing;
    Py_BEGIN_ALLOW_THREADS
    drawing = cdrp_open_callbacks(&callbacks, &options, error);
    Py_END_ALLOW_THREADS
    return drawing;
}

bool openPath(PreviewObject* self, PyObject* source, const cdrp_options& options) {
    self->pathObject = PyOS_FSPath(source);
    if (self->pathObject == nullptr) return false;
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(self->pathObject, &encoded)) return false;
    auto* path = new (std::nothrow) PathSource;
    if (path == nullptr) {
        Py_DECREF(encoded);
        return PyErr_NoMemory(), false;
    }
    self->path = path;
    // Without O_NONBLOCK, opening a pipe would wait for its writer here,
    // where no signal is looked at.
    const char* name = PyBytes_AS_STRING(encoded);
    int failure = 0;
    Py_BEGIN_ALLOW_THREADS
    path->fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status;
    if (path->fd < 0 || ::fstat(path->fd, &status) != 0) {
        failure = errno;
    } else if (S_ISDIR(status.st_mode)) {
        failure = EISDIR;
    } else {
        path->regular = S_ISREG(status.st_mode);
    }
    Py_END_ALLOW_THREADS
    Py_DECREF(encoded);
    if (failure != 0) {
        errno = failure;
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, self->pathObject), false;
    }
    cdrp_callbacks callbacks = {path, pathRead, path->regular ? pathSeek : nullptr};
    cdrp_error error = {};
    self->drawing = openThrough(callbacks, options, &error);
    return self->drawing != nullptr || (raiseFailure(self, error), false);
}

bool openMemory(PreviewObject* self, PyObject* source, const cdrp_options& options) {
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
    drawing = cdrp_open_memory(bytes, size, &options, &error);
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

bool openFile(PreviewObject* self, PyObject* source, const cdrp_options& options) {
    // A text file would fail decoding the drawing's bytes before it gave any.
    const int text = PyObject_IsInstance(source, textFileType);
    if (text != 0) {
        if (text > 0) PyErr_SetString(PyExc_TypeError, "the file object is a text file: open it in binary mode");
        return false;
    }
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
    self->drawing = openThrough(callbacks, options, &error);
    // A kept exception wins even when the library opened the drawing.
    if (file->error.raise()) return false;
    return self->drawing != nullptr || (raisePreviewError(error), false);
}

void keepFacts(PreviewObject* self) {
    const cdrp_description* d = cdrp_describe(self->drawing);
    Facts* facts = self->facts;
    facts->width = d->width;
    facts->height = d->height;
    facts->topDown = d->top_down;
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

// max_pixels as the library takes it: None is no limit (-1), else a
// positive count; 0 and below are an error rather than a silent default.
bool pixelLimit(PyObject* given, int64_t* limit) {
    if (given == nullptr || given == Py_None) {
        *limit = given == nullptr ? 0 : -1;
        return true;
    }
    const long long value = PyLong_Check(given) ? PyLong_AsLongLong(given) : -1;
    if (value == -1 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
        PyErr_Clear();
        *limit = -1;  // more pixels than any picture has: no limit
        return true;
    }
    if (value < 1) {
        PyErr_Format(PyExc_ValueError, "the pixel limit is None or a positive number of pixels, not %R", given);
        return false;
    }
    *limit = value;
    return true;
}

int previewInit(PyObject* object, PyObject* args, PyObject* kwargs) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    static const char* keywords[] = {"source", "max_pixels", nullptr};
    PyObject* source = nullptr;
    PyObject* maxPixels = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O:Preview", const_cast<char**>(keywords), &source,
                                     &maxPixels)) {
        return -1;
    }
    cdrp_options options = {};
    lockPreview(self);
    // __init__ called again opens afresh: nothing of the last drawing stays,
    // whether or not this one opens.
    closeDrawing(self);
    *self->facts = Facts{};
    bool opened = false;
    if (!pixelLimit(maxPixels, &options.max_pixels)) {
        // the ValueError stands
    } else if (PyUnicode_Check(source) || PyObject_HasAttrString((PyObject*)Py_TYPE(source), "__fspath__")) {
        opened = openPath(self, source, options);
    } else if (PyObject_CheckBuffer(source)) {
        opened = openMemory(self, source, options);
    } else if (PyObject_HasAttrString(source, "read")) {
        opened = openFile(self, source, options);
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

// The library's form for Pillow's raw layout of the mode.
int formOf(const Facts& facts) {
    switch (facts.pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: return CDRP_FORM_PACKED;
        case CDRP_PIXELS_INDICES: return CDRP_FORM_INDEX8;
        default: return CDRP_FORM_RGB8;
    }
}

bool stoppedEarly(int status) { return status == CDRP_ENDED_EARLY || status == CDRP_RUN_LENGTH_JUMP; }

// Reads every row, band by band, with the GIL released; with out, places
// them there (the picture's rows of stride bytes, top row first), else in
// one band's room. Unless partial, it stops at the band in which the rows
// stop: a header can claim rows that never arrive, and the memory for them
// is not touched. Returns the status, with the reason in error.
int deliverRows(cdrp_drawing* drawing, int form, size_t stride, int32_t height, uint8_t* out, bool partial,
                cdrp_error* error) {
    constexpr size_t kBandBytes = 1024 * 1024;
    const int32_t bandRows = (int32_t)std::max<size_t>(1, std::min<size_t>((size_t)height, kBandBytes / stride));
    std::unique_ptr<uint8_t[]> room;
    if (out == nullptr) {
        room.reset(new (std::nothrow) uint8_t[(size_t)bandRows * stride]);
        if (!room) {
            *error = cdrp_error{CDRP_NO_MEMORY, 0, "no memory for a band of rows"};
            return CDRP_NO_MEMORY;
        }
    }
    const int restarted = cdrp_rewind(drawing);
    int32_t placed = 0;  // rows from the bottom
    for (;;) {
        // Bands come bottom band first, each placed top row first.
        const int32_t rows = std::min(bandRows, height - placed);
        const int32_t top = height - placed - rows;
        uint8_t* dest = out != nullptr ? out + (size_t)top * stride : room.get();
        cdrp_band got = {};
        error->status = CDRP_OK;
        const int more = cdrp_read_band(drawing, form, dest, stride, bandRows, &got, error);
        if (more < 0) return error->status != CDRP_OK ? error->status : CDRP_READ_FAILED;
        if (more == 0) break;
        if (got.top != top || got.rows != rows) {
            *error = cdrp_error{CDRP_BAD_ARGUMENT, 0, "the bands did not come bottom band first"};
            return CDRP_BAD_ARGUMENT;
        }
        placed += rows;
        if (!partial && stoppedEarly(error->status)) return error->status;
    }
    if (placed != height) {  // the bands did not start over
        *error = cdrp_error{restarted != CDRP_OK ? restarted : CDRP_READ_FAILED, 0, ""};
        return error->status;
    }
    return error->status;
}

// Delivers the picture (into a new bytes object when keep is set, else only
// reading its rows): the bytes, None, or null with the exception set.
PyObject* deliver(PreviewObject* self, bool partial, bool keep) {
    const Facts& facts = *self->facts;
    lockPreview(self);
    if (self->drawing == nullptr) {
        unlockPreview(self);
        PyErr_SetString(PyExc_ValueError, "the preview is closed");
        return nullptr;
    }
    cdrp_error error = {};
    cdrp_drawing* drawing = self->drawing;
    // Nothing is allocated for a picture that cannot be delivered.
    if (cdrp_deliverable(drawing, &error) != CDRP_OK) {
        unlockPreview(self);
        return raisePreviewError(error);
    }
    const int form = formOf(facts);
    const size_t stride = cdrp_row_bytes(drawing, form);
    const size_t rows = (size_t)facts.height;
    // The bytes are taken whole but written only as rows arrive: the pages a
    // refused early end never reaches are never touched.
    PyObject* out = nullptr;
    if (keep) {
        out = stride <= (size_t)PY_SSIZE_T_MAX / rows ? PyBytes_FromStringAndSize(nullptr, (Py_ssize_t)(stride * rows))
                                                      : PyErr_NoMemory();
        if (out == nullptr) {
            unlockPreview(self);
            return nullptr;
        }
    }
    if (!restorePosition(self->file)) {
        unlockPreview(self);
        Py_XDECREF(out);
        return nullptr;
    }
    uint8_t* dest = keep ? reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(out)) : nullptr;
    int status;
    Py_BEGIN_ALLOW_THREADS
    status = deliverRows(drawing, form, stride, facts.height, dest, partial, &error);
    Py_END_ALLOW_THREADS
    PyObject* result = nullptr;
    if (status == CDRP_OK || (stoppedEarly(status) && partial)) {
        // A callback's exception wins over what the library made of it.
        if (!(self->file != nullptr && self->file->error.raise()) && !(self->path != nullptr && self->path->error.raise())) {
            if (!keep) Py_INCREF(Py_None);
            result = keep ? out : Py_None;
            out = nullptr;
        }
    } else {
        raiseFailure(self, error);
    }
    unlockPreview(self);
    Py_XDECREF(out);
    return result;
}

bool parsePartial(PyObject* args, PyObject* kwargs, const char* format, int* partial) {
    static const char* keywords[] = {"partial", nullptr};
    return PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), partial) != 0;
}

PyObject* previewToBytes(PyObject* object, PyObject* args, PyObject* kwargs) {
    int partial = 0;
    if (!parsePartial(args, kwargs, "|$p:tobytes", &partial)) return nullptr;
    return deliver(reinterpret_cast<PreviewObject*>(object), partial != 0, true);
}

PyObject* previewVerify(PyObject* object, PyObject* args, PyObject* kwargs) {
    int partial = 0;
    if (!parsePartial(args, kwargs, "|$p:verify", &partial)) return nullptr;
    return deliver(reinterpret_cast<PreviewObject*>(object), partial != 0, false);
}

PyObject* previewCheckDeliverable(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    lockPreview(self);
    cdrp_error error = {};
    const int status = self->drawing != nullptr ? cdrp_deliverable(self->drawing, &error) : -1;
    unlockPreview(self);
    if (status < 0) {
        PyErr_SetString(PyExc_ValueError, "the preview is closed");
        return nullptr;
    }
    if (status != CDRP_OK) return raisePreviewError(error);
    Py_RETURN_NONE;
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
    return previewClose(object, nullptr);  // None: exceptions go on
}

const Facts& factsOf(PyObject* object) { return *reinterpret_cast<PreviewObject*>(object)->facts; }

PyObject* getWidth(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).width); }
PyObject* getHeight(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).height); }
PyObject* getSize(PyObject* o, void*) { return Py_BuildValue("(ii)", factsOf(o).width, factsOf(o).height); }
PyObject* getTopDown(PyObject* o, void*) { return PyBool_FromLong(factsOf(o).topDown); }
PyObject* getBits(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).storedBits); }
PyObject* getMode(PyObject* o, void*) { return PyUnicode_FromString(modeOf(factsOf(o))); }
PyObject* getCompression(PyObject* o, void*) {
    return PyUnicode_FromString(cdrp_compression_name(factsOf(o).compression));
}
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
     PyDoc_STR("Height in pixels, as the preview's header gives it (always 0 or more; see top_down)."), nullptr},
    {"size", getSize, nullptr, PyDoc_STR("(width, height)."), nullptr},
    {"top_down", getTopDown, nullptr,
     PyDoc_STR("True when the rows are stored top row first, which the reader does not deliver."), nullptr},
    {"bits_per_pixel", getBits, nullptr, PyDoc_STR("Bits per pixel as stored: 1, 4, 8, 16 or 24."), nullptr},
    {"compression", getCompression, nullptr,
     PyDoc_STR("Stored compression, in the library's words: \"no compression\", \"RLE8\", \"RLE4\", "
               "\"bit fields\", ..."),
     nullptr},
    {"mode", getMode, nullptr,
     PyDoc_STR("\"1\" for 1-bit indices, \"P\" for 4- and 8-bit indices, \"RGB\" otherwise."), nullptr},
    {"palette", getPalette, nullptr,
     PyDoc_STR("The (red, green, blue) entries the reader loaded: 2, 16 or 256; empty for RGB pictures."),
     nullptr},
    {"closed", getClosed, nullptr, PyDoc_STR("True once close() has been called, or when opening failed."),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef previewMethods[] = {
    {"tobytes", (PyCFunction)(void (*)(void))previewToBytes, METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("tobytes(*, partial=False) -> bytes\n\n"
               "The picture, top row first, in Pillow's raw layout for .mode: mode \"1\" rows packed\n"
               "most significant bit first and padded to whole bytes, \"P\" one byte a pixel, \"RGB\"\n"
               "three. Raises PreviewError when the rows stop early, unless partial is true: then the\n"
               "rows that arrived come with the rest blank.")},
    {"verify", (PyCFunction)(void (*)(void))previewVerify, METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("verify(*, partial=False) -> None\n\n"
               "Reads every row without keeping the picture; raises as tobytes() would.")},
    {"check_deliverable", previewCheckDeliverable, METH_NOARGS,
     PyDoc_STR("check_deliverable() -> None\n\n"
               "Raises PreviewError when the picture cannot be delivered at all (no pixels, stored top\n"
               "row first, over the pixel limit), found without reading a row.")},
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
         "Preview(source, *, max_pixels=DEFAULT_MAX_PIXELS)\n\n"
         "The preview of a CDR drawing. source is a path (str or os.PathLike), a bytes-like\n"
         "object (kept, not copied, until close) or a binary file object (read, and seek when it\n"
         "can, from its current position). max_pixels is the most pixels it delivers (None: no\n"
         "limit). Raises PreviewError with the reason when the drawing has no preview the reader\n"
         "takes.")},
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

PyObject* looksLikeDrawing(PyObject*, PyObject* bytes) {
    Py_buffer view;
    if (PyObject_GetBuffer(bytes, &view, PyBUF_SIMPLE) != 0) return nullptr;
    const int looks = cdrp_looks_like_drawing(view.buf, (size_t)view.len);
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

PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT, "cdrreader._cdrreader",
    PyDoc_STR("The picture library's previews for Python; use the cdrreader package."),
    -1, moduleMethods, nullptr, nullptr, nullptr, nullptr,
};

// The library's statuses, named as in cdrpicture.h without the prefix.
PyObject* makeStatusType() {
    static const struct {
        const char* name;
        int value;
    } statuses[] = {
        {"OK", CDRP_OK},
        {"ENDED_EARLY", CDRP_ENDED_EARLY},
        {"RUN_LENGTH_JUMP", CDRP_RUN_LENGTH_JUMP},
        {"NO_PREVIEW", CDRP_NO_PREVIEW},
        {"HEADER_CUT_SHORT", CDRP_HEADER_CUT_SHORT},
        {"NOT_A_BITMAP", CDRP_NOT_A_BITMAP},
        {"FORM_NOT_TAKEN", CDRP_FORM_NOT_TAKEN},
        {"TOO_WIDE", CDRP_TOO_WIDE},
        {"DAMAGED", CDRP_DAMAGED},
        {"NO_PIXELS", CDRP_NO_PIXELS},
        {"TOP_DOWN", CDRP_TOP_DOWN},
        {"READ_FAILED", CDRP_READ_FAILED},
        {"NO_MEMORY", CDRP_NO_MEMORY},
        {"BAD_ARGUMENT", CDRP_BAD_ARGUMENT},
        {"TOO_SHORT", CDRP_TOO_SHORT},
        {"NOT_RIFF", CDRP_NOT_RIFF},
        {"OTHER_RIFF", CDRP_OTHER_RIFF},
        {"TOO_LARGE", CDRP_TOO_LARGE},
    };
    PyObject* members = PyList_New(0);
    for (const auto& status : statuses) {
        PyObject* pair = members != nullptr ? Py_BuildValue("(si)", status.name, status.value) : nullptr;
        if (pair == nullptr || PyList_Append(members, pair) != 0) {
            Py_XDECREF(pair);
            Py_XDECREF(members);
            return nullptr;
        }
        Py_DECREF(pair);
    }
    PyObject* enumModule = PyImport_ImportModule("enum");
    PyObject* type = nullptr;
    if (enumModule != nullptr) {
        PyObject* intEnum = PyObject_GetAttrString(enumModule, "IntEnum");
        PyObject* args = intEnum != nullptr ? Py_BuildValue("(sO)", "Status", members) : nullptr;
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

bool addObject(PyObject* module, const char* name, PyObject* value) {
    if (value == nullptr) return false;
    Py_INCREF(value);
    if (PyModule_AddObject(module, name, value) == 0) return true;
    Py_DECREF(value);
    return false;
}

}  // namespace

PyMODINIT_FUNC PyInit__cdrreader() {
    PyObject* module = PyModule_Create(&moduleDef);
    if (module == nullptr) return nullptr;
    PyObject* io = PyImport_ImportModule("io");
    textFileType = io != nullptr ? PyObject_GetAttrString(io, "TextIOBase") : nullptr;
    Py_XDECREF(io);
    statusType = makeStatusType();
    previewError = makePreviewError();
    PyObject* type = PyType_FromSpec(&previewTypeShape);
    const bool made = textFileType != nullptr && addObject(module, "Status", statusType) &&
                      addObject(module, "PreviewError", previewError) && addObject(module, "Preview", type) &&
                      PyModule_AddIntConstant(module, "DEFAULT_MAX_PIXELS", CDRP_DEFAULT_MAX_PIXELS) == 0 &&
                      PyModule_AddIntConstant(module, "SIGNATURE_BYTES", CDRP_SIGNATURE_BYTES) == 0;
    Py_XDECREF(type);
    if (!made) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
