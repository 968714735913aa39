// The Preview type: a drawing opened from a source, its description kept so
// that it can be read after the drawing is closed, and its picture
// delivered with the GIL released. A Preview carries a lock: two threads
// using one Preview take turns.
#include <cstdint>
#include <cstring>
#include <new>

#include "delivery.h"
#include "extension.h"
#include "sources.h"

namespace cdrpy {

namespace {

// What the Preview keeps of the library's description.
struct Facts {
    int32_t width = 0;
    int32_t height = 0;
    // Nonzero when the rows are stored top row first; getTopDown turns it into a bool.
    int32_t topDown = 0;
    int32_t storedBits = 0;
    int32_t compression = 0;
    // Decides both the mode Python sees (modeOf) and the form asked of the library (formOf), so
    // the two agree for a given picture.
    int32_t pixelKind = 0;
    // From 0 to 256, held there by keepFacts, so that getPalette stays inside the array below.
    int32_t paletteEntries = 0;
    // Three bytes an entry in red, green, blue order; entry i starts at byte 3 * i.
    uint8_t palette[256 * 3] = {};
};

// tp_alloc hands out zeroed memory and runs no C++ constructors. All zeros must therefore be a
// valid empty state for each member, including source, which closeDrawing releases even if nothing
// was ever opened.
struct PreviewObject {
    PyObject_HEAD
    cdrp_drawing* drawing;
    // Guards drawing and source. It is null only when previewNew could not allocate it, a case
    // previewClear and previewDealloc allow for.
    PyThread_type_lock lock;
    // Allocated on its own with new, so that its default values are really set. It stays until
    // dealloc, which is why the description outlives close().
    Facts* facts;
    DrawingSource source;
};

// Takes the Preview's lock, waiting with the GIL released.
void lockPreview(PreviewObject* self) {
    // A free lock is taken at once, without giving up the GIL. Waiting must release the GIL: the
    // holder may be in deliver, which needs the GIL back before it can unlock, and both threads
    // would hang. The lock is not reentrant, so code that holds it must not call a function that
    // takes it.
    if (PyThread_acquire_lock(self->lock, NOWAIT_LOCK)) return;
    Py_BEGIN_ALLOW_THREADS
    PyThread_acquire_lock(self->lock, WAIT_LOCK);
    Py_END_ALLOW_THREADS
}

void unlockPreview(PreviewObject* self) { PyThread_release_lock(self->lock); }

// Closes the drawing and lets go of its source (lock held or unshared).
void closeDrawing(PreviewObject* self) {
    // The field is cleared before cdrp_close, so whoever looks at the Preview meanwhile sees it
    // closed. The drawing goes before its source, since it reads from that source. Closing twice
    // is allowed: the drawing is skipped the second time, while releaseSource runs again and must
    // accept a source already let go.
    if (self->drawing != nullptr) {
        cdrp_drawing* drawing = self->drawing;
        self->drawing = nullptr;
        cdrp_close(drawing);
    }
    releaseSource(&self->source);
}

// Returns null so that callers can return its result directly. They unlock first.
PyObject* raiseClosed() {
    PyErr_SetString(PyExc_ValueError, "the preview is closed");
    return nullptr;
}

// Needs an open drawing. Everything is copied, palette included, so nothing here points into the
// library after the close.
void keepFacts(PreviewObject* self) {
    const cdrp_description* d = cdrp_describe(self->drawing);
    Facts* facts = self->facts;
    facts->width = d->width;
    facts->height = d->height;
    facts->topDown = d->top_down;
    facts->storedBits = d->stored_bits;
    facts->compression = d->compression;
    facts->pixelKind = d->pixel_kind;
    // A missing palette or a count of 0 or less becomes 0 entries, and a count above 256 is cut to
    // 256, the room in Facts. So 16 entries copy 48 bytes, and 300 would copy 768 rather than 900.
    const int32_t entries = d->palette != nullptr && d->palette_entries > 0 ? d->palette_entries : 0;
    facts->paletteEntries = entries > 256 ? 256 : entries;
    if (facts->paletteEntries > 0) std::memcpy(facts->palette, d->palette, (size_t)facts->paletteEntries * 3);
}

// Makes a closed Preview: the drawing is null until __init__ opens one, so methods called on an
// object made by __new__ alone report it as closed.
PyObject* previewNew(PyTypeObject* type, PyObject*, PyObject*) {
    auto* self = reinterpret_cast<PreviewObject*>(type->tp_alloc(type, 0));
    if (self == nullptr) return nullptr;
    self->lock = PyThread_allocate_lock();
    self->facts = new (std::nothrow) Facts;
    if (self->lock == nullptr || self->facts == nullptr) {
        // Dropping the only reference runs previewDealloc, which copes with a null lock and null
        // facts.
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    return reinterpret_cast<PyObject*>(self);
}

// max_pixels as the library takes it: None is no limit (-1), else a
// positive count; 0 and below are an error rather than a silent default.
bool pixelLimit(PyObject* given, int64_t* limit) {
    // Left out and None differ: a null pointer gives 0, which leaves the library its default
    // limit, while None gives -1.
    if (given == nullptr || given == Py_None) {
        *limit = given == nullptr ? 0 : -1;
        return true;
    }
    // Anything that is not an int, such as 2.5, becomes -1 and so ends in the ValueError below.
    const long long value = PyLong_Check(given) ? PyLong_AsLongLong(given) : -1;
    // -1 is also a value PyLong_AsLongLong can return for a real -1, so only a pending exception
    // tells a failed conversion from it.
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
    // The $ makes max_pixels keyword-only. Both objects are borrowed from the arguments. Bad
    // arguments return here before the lock is taken, so a drawing opened earlier stays open.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O:Preview", const_cast<char**>(keywords), &source,
                                     &maxPixels)) {
        return -1;
    }
    // Zeroed, so every option not set here is 0.
    cdrp_options options = {};
    lockPreview(self);
    // __init__ called again opens afresh: nothing of the last drawing stays,
    // whether or not this one opens.
    closeDrawing(self);
    *self->facts = Facts{};
    // The drawing is null after the close above, so a refused limit leaves it null and ends in the
    // same failure path as a source that would not open.
    if (pixelLimit(maxPixels, &options.max_pixels)) self->drawing = openSource(&self->source, source, options);
    const bool opened = self->drawing != nullptr;
    if (opened) {
        keepFacts(self);
    } else {
        // openSource may have taken hold of the source before it failed; this lets go of it. The
        // Preview is then closed, with blank facts.
        closeDrawing(self);
    }
    unlockPreview(self);
    return opened ? 0 : -1;
}

// Reports to the garbage collector what the object refers to: its heap type, whose reference
// previewDealloc drops, and whatever the source holds. The lock is not taken, as the collector
// must not wait here.
int previewTraverse(PyObject* object, visitproc visit, void* arg) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    Py_VISIT(Py_TYPE(object));
    return traverseSource(&self->source, visit, arg);
}

// Breaks reference cycles that run through the source, for example a file object that refers back
// to the Preview. The object stays valid, just closed.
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
    // Comes first, so that the collector cannot visit the object while it is being taken apart.
    PyObject_GC_UnTrack(object);
    closeDrawing(self);  // nothing else refers to it now: no lock needed
    if (self->lock != nullptr) PyThread_free_lock(self->lock);
    delete self->facts;
    type->tp_free(object);
    // An instance of a heap type owns a reference to its type. It is dropped last, from the saved
    // pointer, because tp_free has already freed the object.
    Py_DECREF(type);
}

// Delivers the picture (into a new bytes object when keep is set, else only
// reading its rows): the bytes, None, or null with the exception set.
PyObject* deliver(PreviewObject* self, bool partial, bool keep) {
    // Held until the result is settled, so another thread's close() or __init__ cannot free the
    // drawing while the GIL is released below.
    lockPreview(self);
    if (self->drawing == nullptr) {
        unlockPreview(self);
        return raiseClosed();
    }
    cdrp_drawing* drawing = self->drawing;
    const int form = formOf(self->facts->pixelKind);
    cdrp_error error = {};
    size_t stride = 0, total = 0;
    // Nothing is allocated for a picture that cannot be delivered.
    if (!pictureBytes(drawing, form, &stride, &total, &error)) {
        // Unlocking comes before raising here and on the closed path; error is a local copy, so it
        // needs no lock.
        unlockPreview(self);
        return raiseLibraryError(error);
    }
    // The bytes are taken whole but written only as rows arrive: the pages
    // a refused early end never reaches are never touched.
    PyObject* out = keep ? PyBytes_FromStringAndSize(nullptr, (Py_ssize_t)total) : nullptr;
    // Memory is taken before the source is prepared, so running out of it leaves the source as it
    // was. Null is returned without raising anything here, so a prepareSource that returns false
    // must have set the exception.
    if ((keep && out == nullptr) || !prepareSource(&self->source)) {
        unlockPreview(self);
        Py_XDECREF(out);
        return nullptr;
    }
    // Fetched while the GIL is held. Writing into the bytes object without it is sound because no
    // other code has seen the object yet.
    uint8_t* dest = keep ? reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(out)) : nullptr;
    int status;
    // Nothing between these two macros may touch Python objects directly; the call works on plain
    // pointers and locals.
    Py_BEGIN_ALLOW_THREADS
    status = keep ? deliverPicture(drawing, form, dest, stride, partial, &error) : verifyPicture(drawing, partial, &error);
    Py_END_ALLOW_THREADS
    PyObject* result = nullptr;
    // With partial set, tobytes() gets the early-end status itself and it counts as success here,
    // whereas verifyPicture has already turned it into CDRP_OK. Without partial, an early end goes
    // to the failure branch and the half-filled bytes are dropped.
    if (status == CDRP_OK || (partial && stoppedEarly(status))) {
        // A callback's exception wins over what the library made of it.
        if (!raiseKept(&self->source)) {
            // None is returned as a new reference, while out already is one.
            if (!keep) Py_INCREF(Py_None);
            result = keep ? out : Py_None;
            // The reference has moved to result, so the Py_XDECREF at the end must find null. If a
            // callback's exception was raised instead, out is still set and gets freed there.
            out = nullptr;
        }
    } else {
        raiseFailure(&self->source, error);
    }
    unlockPreview(self);
    Py_XDECREF(out);
    return result;
}

// An omitted argument leaves partial untouched, so callers set it to 0 first. The p format stores
// an int, not a bool, and the name after the colon in format appears in Python's error messages.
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
    // -1 stands for a closed Preview, which relies on the library's statuses not being negative.
    // Carrying it in status lets the exception be raised after the unlock.
    const int status = self->drawing != nullptr ? cdrp_deliverable(self->drawing, &error) : -1;
    unlockPreview(self);
    if (status < 0) return raiseClosed();
    if (status != CDRP_OK) return raiseLibraryError(error);
    Py_RETURN_NONE;
}

PyObject* previewBytesForRows(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    lockPreview(self);
    int exact = 0;
    // Noted under the lock, since another thread may close the drawing as soon as it is released.
    const bool closed = self->drawing == nullptr;
    const int64_t bytes = closed ? 0 : cdrp_bytes_for_rows(self->drawing, &exact);
    unlockPreview(self);
    if (closed) return raiseClosed();
    // The L format reads a long long, hence the cast. The O format takes its own reference to the
    // bool.
    return Py_BuildValue("(LO)", (long long)bytes, exact ? Py_True : Py_False);
}

PyObject* previewClose(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<PreviewObject*>(object);
    lockPreview(self);
    closeDrawing(self);
    unlockPreview(self);
    Py_RETURN_NONE;
}

// Returns the same object with a new reference, as the with statement expects; it neither opens
// anything nor checks for a closed Preview.
PyObject* previewEnter(PyObject* object, PyObject*) {
    Py_INCREF(object);
    return object;
}

// Must be called without the lock, because previewClose takes it. The exception details passed by
// the with statement are ignored.
PyObject* previewExit(PyObject* object, PyObject*) {
    return previewClose(object, nullptr);  // None: exceptions go on
}

// Reads without the lock, so a getter need not wait for a delivery in another thread. The facts
// are written with the GIL held, and the pointer does not change between previewNew and dealloc.
const Facts& factsOf(PyObject* object) { return *reinterpret_cast<PreviewObject*>(object)->facts; }

PyObject* getWidth(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).width); }
PyObject* getHeight(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).height); }
PyObject* getSize(PyObject* o, void*) { return Py_BuildValue("(ii)", factsOf(o).width, factsOf(o).height); }
PyObject* getTopDown(PyObject* o, void*) { return PyBool_FromLong(factsOf(o).topDown); }
PyObject* getBits(PyObject* o, void*) { return PyLong_FromLong(factsOf(o).storedBits); }
PyObject* getMode(PyObject* o, void*) { return PyUnicode_FromString(modeOf(factsOf(o).pixelKind)); }
PyObject* getCompression(PyObject* o, void*) {
    // Every compression a description has has a token; the words for any other.
    const char* id = cdrp_compression_id(factsOf(o).compression);
    return PyUnicode_FromString(id != nullptr ? id : cdrp_compression_name(factsOf(o).compression));
}
PyObject* getCompressionName(PyObject* o, void*) {
    return PyUnicode_FromString(cdrp_compression_name(factsOf(o).compression));
}
// Also true before __init__ has run, since the drawing is null then too.
PyObject* getClosed(PyObject* o, void*) {
    return PyBool_FromLong(reinterpret_cast<PreviewObject*>(o)->drawing == nullptr);
}

PyObject* getPalette(PyObject* o, void*) {
    const Facts& facts = factsOf(o);
    // A new list each time, so changing it does not affect the Preview. Its slots start out null,
    // and dropping a partly filled list is allowed.
    PyObject* list = PyList_New(facts.paletteEntries);
    if (list == nullptr) return nullptr;
    for (int32_t i = 0; i < facts.paletteEntries; ++i) {
        // Entry 2, for example, is read from bytes 6, 7 and 8.
        const uint8_t* rgb = facts.palette + 3 * i;
        PyObject* entry = Py_BuildValue("(BBB)", rgb[0], rgb[1], rgb[2]);
        if (entry == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        // Hands the entry's reference to the list, so it is not released here.
        PyList_SET_ITEM(list, i, entry);
    }
    return list;
}

// Null setters make these read-only: assigning to one raises AttributeError. The last row of nulls
// ends the table.
PyGetSetDef previewGetters[] = {
    {"width", getWidth, nullptr,
     PyDoc_STR("Width in pixels, as the preview's header gives it (never negative: a stored width of 0 or\n"
               "less is 0, and delivering raises NO_PIXELS with the stored value in the reason)."),
     nullptr},
    {"height", getHeight, nullptr,
     PyDoc_STR("Height in pixels, as the preview's header gives it (never negative; see top_down)."), nullptr},
    {"size", getSize, nullptr, PyDoc_STR("(width, height)."), nullptr},
    {"top_down", getTopDown, nullptr,
     PyDoc_STR("True when the rows are stored top row first, which the reader does not deliver."), nullptr},
    {"bits_per_pixel", getBits, nullptr, PyDoc_STR("Bits per pixel as stored: 1, 4, 8, 16 or 24."), nullptr},
    {"compression", getCompression, nullptr,
     PyDoc_STR("Stored compression as a token: \"none\", \"rle8\", \"rle4\" or \"bitfields\"."), nullptr},
    {"compression_name", getCompressionName, nullptr,
     PyDoc_STR("Stored compression in the library's words: \"no compression\", \"RLE8\", \"RLE4\" or\n"
               "\"bit fields\"."),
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

// Functions that take keywords have three parameters, so they are cast through a plain function
// pointer to fit the table's two-parameter type; METH_KEYWORDS makes Python call them with all
// three. A row whose flags do not match its function would be called with the wrong arguments.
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
    {"bytes_for_rows", previewBytesForRows, METH_NOARGS,
     PyDoc_STR("bytes_for_rows() -> (int, bool)\n\n"
               "How many bytes of the drawing, from its start, its rows need, from the header alone,\n"
               "and whether that count is exact: exact for stored rows; for run-length rows what they\n"
               "take when each row's codes end as it fills, which codes after a full row can exceed.\n"
               "(0, False) when the picture cannot be delivered.")},
    {"close", previewClose, METH_NOARGS,
     PyDoc_STR("close() -> None\n\nLets go of the drawing and its source; the description stays.")},
    {"__enter__", previewEnter, METH_NOARGS, nullptr},
    {"__exit__", previewExit, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Python looks these up by slot id, and the zero entry ends the list. The traverse and clear slots
// go with the GC flag in previewTypeShape.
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

// The part of the name before the last dot becomes the type's __module__. BASETYPE allows
// subclasses, which is why previewNew and previewDealloc go through the actual type's tp_alloc and
// tp_free. HAVE_GC makes tp_alloc return tracked objects, hence the untracking in previewDealloc.
PyType_Spec previewTypeShape = {
    "cdrreader._cdrreader.Preview",
    sizeof(PreviewObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
    previewSlots,
};

}  // namespace

PyObject* makePreviewType() { return PyType_FromSpec(&previewTypeShape); }

}  // namespace cdrpy
