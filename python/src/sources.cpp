// The sources a Preview reads its drawing from; see sources.h.
#include "sources.h"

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

namespace cdrpy {

namespace {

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

}  // namespace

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

namespace {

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
    // Without room for the buffer, reads go straight to the library.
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

// Opens through callbacks with the GIL released: the drawing, or null.
cdrp_drawing* openThrough(const cdrp_callbacks& callbacks, const cdrp_options& options, cdrp_error* error) {
    cdrp_drawing* drawing;
    Py_BEGIN_ALLOW_THREADS
    drawing = cdrp_open_callbacks(&callbacks, &options, error);
    Py_END_ALLOW_THREADS
    return drawing;
}

cdrp_drawing* openPath(DrawingSource* self, PyObject* given, const cdrp_options& options) {
    self->pathObject = PyOS_FSPath(given);
    if (self->pathObject == nullptr) return nullptr;
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(self->pathObject, &encoded)) return nullptr;
    auto* path = new (std::nothrow) PathSource;
    if (path == nullptr) {
        Py_DECREF(encoded);
        PyErr_NoMemory();
        return nullptr;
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
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, self->pathObject);
        return nullptr;
    }
    cdrp_callbacks callbacks = {path, pathRead, path->regular ? pathSeek : nullptr};
    cdrp_error error = {};
    cdrp_drawing* drawing = openThrough(callbacks, options, &error);
    if (drawing == nullptr) raiseFailure(self, error);
    return drawing;
}

cdrp_drawing* openMemory(DrawingSource* self, PyObject* given, const cdrp_options& options) {
    if (PyObject_GetBuffer(given, &self->bytes, PyBUF_SIMPLE) != 0) {
        // Not contiguous (a strided memoryview): read from a copy.
        if (!PyErr_ExceptionMatches(PyExc_BufferError)) return nullptr;
        PyErr_Clear();
        PyObject* copy = PyBytes_FromObject(given);
        if (copy == nullptr) return nullptr;
        const int got = PyObject_GetBuffer(copy, &self->bytes, PyBUF_SIMPLE);
        Py_DECREF(copy);
        if (got != 0) return nullptr;
    }
    self->holdsBytes = true;
    cdrp_error error = {};
    cdrp_drawing* drawing;
    const void* bytes = self->bytes.buf;
    const size_t size = (size_t)self->bytes.len;
    Py_BEGIN_ALLOW_THREADS
    drawing = cdrp_open_memory(bytes, size, &options, &error);
    Py_END_ALLOW_THREADS
    if (drawing == nullptr) raiseLibraryError(error);
    return drawing;
}

// 1 when the object has the attribute, 0 when it has not, -1 with the
// exception set when looking failed otherwise (no memory, say), which
// PyObject_HasAttrString would hide.
int hasAttribute(PyObject* object, const char* name) {
    PyObject* value = PyObject_GetAttrString(object, name);
    if (value != nullptr) {
        Py_DECREF(value);
        return 1;
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    return 0;
}

// True when the file object says it can seek (or has seek and tell and
// says nothing); -1 on an error.
int fileSeeks(PyObject* given) {
    for (const char* name : {"seek", "tell"}) {
        const int has = hasAttribute(given, name);
        if (has <= 0) return has;
    }
    const int asks = hasAttribute(given, "seekable");
    if (asks <= 0) return asks < 0 ? -1 : 1;
    PyObject* answer = PyObject_CallMethod(given, "seekable", nullptr);
    if (answer == nullptr) return -1;
    const int seeks = PyObject_IsTrue(answer);
    Py_DECREF(answer);
    return seeks;
}

cdrp_drawing* openFile(DrawingSource* self, PyObject* given, const cdrp_options& options) {
    // A text file would fail decoding the drawing's bytes before it gave any.
    const int text = PyObject_IsInstance(given, textFileType);
    if (text != 0) {
        if (text > 0) PyErr_SetString(PyExc_TypeError, "the file object is a text file: open it in binary mode");
        return nullptr;
    }
    auto* file = new (std::nothrow) FileSource;
    if (file == nullptr) {
        PyErr_NoMemory();
        return nullptr;
    }
    self->file = file;
    Py_INCREF(given);
    self->fileObject = given;
    file->read = PyObject_GetAttrString(given, "read");
    if (file->read == nullptr) return nullptr;
    const int seeks = fileSeeks(given);
    if (seeks < 0) return nullptr;
    if (seeks) {
        PyObject* at = PyObject_CallMethod(given, "tell", nullptr);
        if (at == nullptr) return nullptr;
        file->base = PyLong_AsLongLong(at);
        Py_DECREF(at);
        if (file->base == -1 && PyErr_Occurred()) return nullptr;
        file->seek = PyObject_GetAttrString(given, "seek");
        if (file->seek == nullptr) return nullptr;
    }
    cdrp_callbacks callbacks = {file, fileRead, seeks ? fileSeek : nullptr};
    cdrp_error error = {};
    cdrp_drawing* drawing = openThrough(callbacks, options, &error);
    // A kept exception wins even when the library opened the drawing.
    if (file->error.raise()) {
        cdrp_close(drawing);
        return nullptr;
    }
    if (drawing == nullptr) raiseLibraryError(error);
    return drawing;
}

}  // namespace

cdrp_drawing* openSource(DrawingSource* source, PyObject* given, const cdrp_options& options) {
    const int pathLike = PyUnicode_Check(given) ? 1 : hasAttribute((PyObject*)Py_TYPE(given), "__fspath__");
    if (pathLike < 0) return nullptr;
    if (pathLike) return openPath(source, given, options);
    if (PyObject_CheckBuffer(given)) return openMemory(source, given, options);
    const int readable = hasAttribute(given, "read");
    if (readable < 0) return nullptr;
    if (readable) return openFile(source, given, options);
    PyErr_Format(PyExc_TypeError, "a drawing is a path, a bytes-like object or a binary file object, not %.100s",
                 Py_TYPE(given)->tp_name);
    return nullptr;
}

void releaseSource(DrawingSource* source) {
    if (source->holdsBytes) {
        PyBuffer_Release(&source->bytes);
        source->holdsBytes = false;
    }
    if (source->file != nullptr) {
        Py_CLEAR(source->file->read);
        Py_CLEAR(source->file->seek);
        source->file->error.clear();
        delete source->file;
        source->file = nullptr;
    }
    Py_CLEAR(source->fileObject);
    if (source->path != nullptr) {
        source->path->error.clear();
        delete source->path;
        source->path = nullptr;
    }
    Py_CLEAR(source->pathObject);
}

int traverseSource(const DrawingSource* source, visitproc visit, void* arg) {
    Py_VISIT(source->fileObject);
    if (source->file != nullptr) {
        Py_VISIT(source->file->read);
        Py_VISIT(source->file->seek);
    }
    if (source->holdsBytes) Py_VISIT(source->bytes.obj);
    return 0;
}

bool prepareSource(DrawingSource* source) {
    FileSource* file = source->file;
    if (file == nullptr || file->seek == nullptr) return true;
    PyObject* done = PyObject_CallFunction(file->seek, "Li", file->base + file->filePosition, 0);
    Py_XDECREF(done);
    return done != nullptr;
}

bool raiseKept(DrawingSource* source) {
    return (source->file != nullptr && source->file->error.raise()) ||
           (source->path != nullptr && source->path->error.raise());
}

PyObject* raiseFailure(DrawingSource* source, const cdrp_error& error) {
    if (raiseKept(source)) return nullptr;
    if (source->path != nullptr && source->path->failure != 0) {
        errno = source->path->failure;
        source->path->failure = 0;  // a later call may succeed
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, source->pathObject);
    }
    return raiseLibraryError(error);
}

}  // namespace cdrpy
