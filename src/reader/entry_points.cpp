// Opening and ending a source.
#include "../base/source.h"

#include "../preview/preview_header.h"
#include "../rows/read_window.h"
#include "../rows/row_state.h"
#include "../rows/window_sizes.h"

namespace cdr {
namespace {

void releaseIfMade(HostServices* services, void* block) {
    if (block != nullptr) services->release(services, block);
}

// Gives back what a failed open made: palette, window storage, record.
CDRsrc* failOpen(CDRsrc* src) {
    HostServices* services = src->services;
    src->head.tag = 0;
    if (src->palette != nullptr) services->releasePalette(services, src->palette);
    releaseIfMade(services, src->buffer);
    services->release(services, src);
    return nullptr;
}

void describePicture(const CDRsrc* src, SrcInfo* info) {
    info->formatCode = 47;
    info->sourceKind = 2;
    info->sourceFlag = 1;
    info->boundsLeft = 0;
    info->boundsTop = 0;
    info->boundsRight = src->width;
    info->boundsBottom = src->height;
    info->widthInches = static_cast<double>(src->width) / 96.0;
    info->heightInches = static_cast<double>(src->height) / 96.0;
}

bool loadPalette(CDRsrc* src) {
    if (src->paletteCount <= 0) return true;
    src->palette = src->services->newPalette(src->services, src->paletteCount);
    return src->palette != nullptr && readPalette(src);
}

}  // namespace
}  // namespace cdr

using namespace cdr;

// Sets the window at the first stored row; mode 1 is the only mode. The
// source's head carries it as its rewind entry, so it has the head's C
// calling convention; like everything but the three entry points it stays
// hidden, not exported.
extern "C" int32_t rewindCDRsrc(CDRsrc* src, int32_t mode) {
    if (mode != 1) return 0;
    holdRows(src);
    HostStream* stream = src->head.stream;
    if (stream->seek(stream, src->bitsOffset, 0) == 0) return 0;
    restartWindow(src);
    return 1;
}

extern "C" CDRsrc* startSrcCDR(HostStream* stream, SrcInfo* info) {
    if (stream == nullptr || info == nullptr || info->services == nullptr) return nullptr;
    HostServices* services = info->services;
    auto* src = static_cast<CDRsrc*>(services->allocZeroed(services, 1, sizeof(CDRsrc)));
    auto* buffer = static_cast<uint8_t*>(services->alloc(services, kWindowStorageBytes));
    if (src == nullptr || buffer == nullptr) {
        releaseIfMade(services, src);
        releaseIfMade(services, buffer);
        return nullptr;
    }
    src->buffer = buffer;
    src->services = services;
    src->hostWord = info->hostWord;

    if (stream->startHook != nullptr && stream->startHook(stream) == 0) return failOpen(src);
    if (!readPreviewHeader(src, stream, info)) return failOpen(src);
    src->head.tag = CDR_SOURCE_TAG;
    src->head.stream = stream;
    src->head.info = info;
    describePicture(src, info);
    if (!loadPalette(src)) return failOpen(src);
    if (rewindCDRsrc(src, 1) == 0) return failOpen(src);

    src->head.getObject = getCDRobject;
    src->head.shutDown = shutDownCDRsrc;
    src->head.rewind = rewindCDRsrc;
    return src;
}

extern "C" void shutDownCDRsrc(CDRsrc* src) {
    HostServices* services = src->services;
    HostStream* stream = src->head.stream;
    if (src->palette != nullptr) services->releasePalette(services, src->palette);
    src->head.tag = 0;
    if (stream->endHook != nullptr) stream->endHook(stream);
    releaseIfMade(services, src->buffer);
    services->release(services, src);
}
