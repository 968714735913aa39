/*
 * cdrreader: reads the preview bitmap of a CDR drawing for a conversion host.
 *
 * The host loads the module and calls three entry points by name. Everything
 * the reader works with comes from the host's records below: memory, objects
 * and palettes through HostServices, bytes through HostStream. The byte
 * offsets in the comments are those of the 32-bit host, where a pointer and a
 * function pointer take 4 bytes; they are checked there at compile time.
 */
#ifndef CDRREADER_H
#define CDRREADER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(CDRREADER_STATIC)
#  define CDRREADER_API
#elif defined(_WIN32)
#  if defined(CDRREADER_BUILDING)
#    define CDRREADER_API __declspec(dllexport)
#  else
#    define CDRREADER_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define CDRREADER_API __attribute__((visibility("default")))
#else
#  define CDRREADER_API
#endif

typedef struct HostStream HostStream;
typedef struct HostServices HostServices;
typedef struct HostPalette HostPalette;
typedef struct SrcInfo SrcInfo;
typedef struct CDRsrc CDRsrc;
typedef struct CDRsrcHead CDRsrcHead;
typedef struct CDRobject CDRobject;

/* The host's input stream. Every operation takes the record itself first.
 *  +32 startHook  optional; called once per open, zero fails the open
 *  +36 read       bytes placed at dest, at most count
 *  +44 seek       absolute position, origin 0; nonzero on success
 *  +48 tell       current absolute position
 *  +52 endHook    optional; called once at shutdown */
struct HostStream {
    void* hostSlots[8];
    int32_t (*startHook)(HostStream* self);
    int32_t (*read)(HostStream* self, void* dest, int32_t count);
    void* hostSlot10;
    int32_t (*seek)(HostStream* self, int32_t pos, int32_t origin);
    int32_t (*tell)(HostStream* self);
    int32_t (*endHook)(HostStream* self);
};

/* The host's services: all memory, objects and palettes.
 *  +16 alloc           a block of size bytes, or null
 *  +20 allocZeroed     count * size zeroed bytes, or null
 *  +28 release         frees a block of either allocator
 *  +36 newObject       an object whose payload begins 16 bytes in, or null
 *  +40 releaseObject   frees an object
 *  +72 newPalette      a palette of count entries, or null
 *  +76 sharePalette    a handle for a picture object, or null
 *  +80 releasePalette  frees a palette from newPalette */
struct HostServices {
    void* hostSlots[4];
    void* (*alloc)(HostServices* self, uint32_t size);
    void* (*allocZeroed)(HostServices* self, uint32_t count, uint32_t size);
    void* hostSlot6;
    void (*release)(HostServices* self, void* block);
    void* hostSlot8;
    void* (*newObject)(HostServices* self, int32_t kind);
    void (*releaseObject)(HostServices* self, void* object);
    void* hostSlots11[7];
    HostPalette* (*newPalette)(HostServices* self, int32_t count);
    HostPalette* (*sharePalette)(HostServices* self, HostPalette* palette);
    void (*releasePalette)(HostServices* self, HostPalette* palette);
};

/* A palette: a 4-byte head owned by the host, then red, green, blue for each
 * entry; entry i starts at byte 4 + 3 * i. */
struct HostPalette {
    uint8_t hostHead[4];
    /* entries follow */
};

#define CDR_PALETTE_ENTRIES_OFFSET 4
#define CDR_PALETTE_ENTRY_BYTES 3

/* The host's description record. The reader touches only the named fields.
 *   +8 formatCode (written 47)     +12 padMono (read: 1 widens 1-bit pictures)
 *  +16 sourceKind (written 2)      +24 widthInches, +32 heightInches (doubles)
 *  +56..+68 bounds left, top, right, bottom
 *  +88 pixelKind: 3 for 1-bit, 1 for 4- and 8-bit, 4 for 16- and 24-bit
 *  +96 sourceFlag (written 1)      +120 services    +124 hostWord (copied) */
struct SrcInfo {
    uint8_t hostBytes0[8];
    int32_t formatCode;
    int32_t padMono;
    int32_t sourceKind;
    uint8_t hostBytes20[4];
    double widthInches;
    double heightInches;
    uint8_t hostBytes40[16];
    int32_t boundsLeft;
    int32_t boundsTop;
    int32_t boundsRight;
    int32_t boundsBottom;
    uint8_t hostBytes72[16];
    int32_t pixelKind;
    uint8_t hostBytes92[4];
    int32_t sourceFlag;
    uint8_t hostBytes100[20];
    HostServices* services;
    int32_t hostWord;
};

/* The head of a source record, read by the host.
 *   +0 tag: 4526 while the source is live, 0 once it has ended
 *   +4 stream  +8 info
 *  +12 getObject  +16 shutDown  +20 rewind (mode 1 starts the rows over)
 *  +24, +28 left zero */
struct CDRsrcHead {
    int32_t tag;
    HostStream* stream;
    SrcInfo* info;
    void* (*getObject)(CDRsrc* src);
    void (*shutDown)(CDRsrc* src);
    int32_t (*rewind)(CDRsrc* src, int32_t mode);
    int32_t reserved[2];
};

#define CDR_SOURCE_TAG 4526
#define CDR_OBJECT_PICTURE 22
#define CDR_OBJECT_OTHER 1
#define CDR_OBJECT_PAYLOAD_OFFSET 16

/* The payload of a picture object, 16 bytes into the host's object.
 *   +0..+12 bounds   +16 cornerX  +20 cornerY
 *  +24 width  +28 height  +32 bitCount  +36 rowBytes  +40 spare  +44 pixelKind
 *  +48 palette  +52 left as the host made it  +56 getRow  +60 src
 * getRow fills one row of rowBytes bytes at dest and returns the number of
 * rows still to come, or -1 when it delivered none. */
struct CDRobject {
    int32_t boundsLeft;
    int32_t boundsTop;
    int32_t boundsRight;
    int32_t boundsBottom;
    int32_t cornerX;
    int32_t cornerY;
    int32_t width;
    int32_t height;
    int32_t bitCount;
    int32_t rowBytes;
    int32_t spare;
    int32_t pixelKind;
    HostPalette* palette;
    int32_t hostWord52;
    int32_t (*getRow)(CDRobject* picture, uint8_t* dest);
    CDRsrc* src;
};

/* Opens a source on the CDR drawing at the stream's current position. */
CDRREADER_API CDRsrc* startSrcCDR(HostStream* stream, SrcInfo* info);
/* The next object: the picture (kind 22) once per open or rewind, else kind 1. */
CDRREADER_API void* getCDRobject(CDRsrc* src);
/* Ends the source and gives back everything it made. */
CDRREADER_API void shutDownCDRsrc(CDRsrc* src);

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(HostStream, startHook) == 32, "HostStream layout");
static_assert(offsetof(HostStream, read) == 36, "HostStream layout");
static_assert(offsetof(HostStream, seek) == 44, "HostStream layout");
static_assert(offsetof(HostStream, tell) == 48, "HostStream layout");
static_assert(offsetof(HostStream, endHook) == 52, "HostStream layout");
static_assert(offsetof(HostServices, alloc) == 16, "HostServices layout");
static_assert(offsetof(HostServices, allocZeroed) == 20, "HostServices layout");
static_assert(offsetof(HostServices, release) == 28, "HostServices layout");
static_assert(offsetof(HostServices, newObject) == 36, "HostServices layout");
static_assert(offsetof(HostServices, releaseObject) == 40, "HostServices layout");
static_assert(offsetof(HostServices, newPalette) == 72, "HostServices layout");
static_assert(offsetof(HostServices, sharePalette) == 76, "HostServices layout");
static_assert(offsetof(HostServices, releasePalette) == 80, "HostServices layout");
static_assert(offsetof(SrcInfo, formatCode) == 8, "SrcInfo layout");
static_assert(offsetof(SrcInfo, padMono) == 12, "SrcInfo layout");
static_assert(offsetof(SrcInfo, sourceKind) == 16, "SrcInfo layout");
static_assert(offsetof(SrcInfo, widthInches) == 24, "SrcInfo layout");
static_assert(offsetof(SrcInfo, heightInches) == 32, "SrcInfo layout");
static_assert(offsetof(SrcInfo, boundsLeft) == 56, "SrcInfo layout");
static_assert(offsetof(SrcInfo, boundsTop) == 60, "SrcInfo layout");
static_assert(offsetof(SrcInfo, boundsRight) == 64, "SrcInfo layout");
static_assert(offsetof(SrcInfo, boundsBottom) == 68, "SrcInfo layout");
static_assert(offsetof(SrcInfo, pixelKind) == 88, "SrcInfo layout");
static_assert(offsetof(SrcInfo, sourceFlag) == 96, "SrcInfo layout");
static_assert(offsetof(SrcInfo, services) == 120, "SrcInfo layout");
static_assert(offsetof(SrcInfo, hostWord) == 124, "SrcInfo layout");
static_assert(offsetof(CDRsrcHead, tag) == 0, "CDRsrc head layout");
static_assert(offsetof(CDRsrcHead, stream) == 4, "CDRsrc head layout");
static_assert(offsetof(CDRsrcHead, info) == 8, "CDRsrc head layout");
static_assert(offsetof(CDRsrcHead, getObject) == 12, "CDRsrc head layout");
static_assert(offsetof(CDRsrcHead, shutDown) == 16, "CDRsrc head layout");
static_assert(offsetof(CDRsrcHead, rewind) == 20, "CDRsrc head layout");
static_assert(sizeof(CDRsrcHead) == 32, "CDRsrc head layout");
static_assert(offsetof(CDRobject, cornerX) == 16, "CDRobject layout");
static_assert(offsetof(CDRobject, width) == 24, "CDRobject layout");
static_assert(offsetof(CDRobject, bitCount) == 32, "CDRobject layout");
static_assert(offsetof(CDRobject, rowBytes) == 36, "CDRobject layout");
static_assert(offsetof(CDRobject, spare) == 40, "CDRobject layout");
static_assert(offsetof(CDRobject, pixelKind) == 44, "CDRobject layout");
static_assert(offsetof(CDRobject, palette) == 48, "CDRobject layout");
static_assert(offsetof(CDRobject, getRow) == 56, "CDRobject layout");
static_assert(offsetof(CDRobject, src) == 60, "CDRobject layout");
#endif

#endif /* CDRREADER_H */
