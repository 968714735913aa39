/* A host written in C around the installed module: it offers an empty
 * stream, which the module must refuse, giving back any memory it took. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cdrreader.h"

/* Blocks handed out and not yet released; it must be back at 0 once the module has refused. */
static int live_blocks;

static int32_t read_nothing(HostStream* self, void* dest, int32_t count) {
    (void)self, (void)dest, (void)count;
    return 0;
}
/* Only a seek to offset 0 with origin 0 succeeds, the one position an empty stream has here. */
static int32_t seek_start_only(HostStream* self, int32_t pos, int32_t origin) {
    (void)self;
    return pos == 0 && origin == 0;
}
static int32_t tell_start(HostStream* self) {
    (void)self;
    return 0;
}
static void* alloc_block(HostServices* self, uint32_t size) {
    (void)self;
    /* malloc(0) may return NULL, which the module could take for lack of memory, so at least one
       byte is asked for. */
    void* block = malloc(size ? size : 1);
    if (block) ++live_blocks;
    return block;
}
static void* alloc_zeroed(HostServices* self, uint32_t count, uint32_t size) {
    (void)self;
    void* block = calloc(count ? count : 1, size ? size : 1);
    if (block) ++live_blocks;
    return block;
}
static void release_block(HostServices* self, void* block) {
    (void)self;
    /* Releasing NULL is allowed and leaves the count alone, matching the allocators, which count
       only blocks they really got. */
    if (block) --live_blocks;
    free(block);
}
static void* no_object(HostServices* self, int32_t kind) {
    (void)self, (void)kind;
    return NULL;
}
static HostPalette* no_palette(HostServices* self, int32_t count) {
    (void)self, (void)count;
    return NULL;
}

int main(void) {
    HostStream stream;
    HostServices services;
    SrcInfo info;
    /* Zeroed first, so that members not set below are null or 0 instead of stack leftovers. */
    memset(&stream, 0, sizeof stream);
    memset(&services, 0, sizeof services);
    memset(&info, 0, sizeof info);
    stream.read = read_nothing;
    stream.seek = seek_start_only;
    stream.tell = tell_start;
    services.alloc = alloc_block;
    services.allocZeroed = alloc_zeroed;
    services.release = release_block;
    services.newObject = no_object;
    services.newPalette = no_palette;
    info.services = &services;

    CDRsrc* src = startSrcCDR(&stream, &info);
    if (src != NULL) {
        fprintf(stderr, "the module opened an empty stream\n");
        shutDownCDRsrc(src);
        return 1;
    }
    /* A refusal returns no source to shut down, so the module itself must have released what it
       allocated on the way. */
    if (live_blocks != 0) {
        fprintf(stderr, "the module kept %d blocks after refusing\n", live_blocks);
        return 1;
    }
    printf("empty stream refused\n");
    return 0;
}
