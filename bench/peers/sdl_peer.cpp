/*
 * Decodes a BMP in memory into an SDL_Surface and reads its pixels through the surface's own
 * format. The surface from load belongs to the caller, and it has to outlive the pixel loop, which
 * reads both its pixels and its format.
 */
#include <SDL.h>

#include <cstring>

#include "peer.h"

namespace cdrbench {
namespace {

uint32_t pixelAt(const SDL_Surface* s, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch +
                       static_cast<size_t>(x) * s->format->BytesPerPixel;
    uint32_t v = 0;
    // Only the pixel's own bytes are copied and the rest of v stays zero: a 24-bit pixel stored as
    // 11 22 33 hex gives 0x00332211.
    std::memcpy(&v, p, s->format->BytesPerPixel);  // little-endian host
    return v;
}

class SdlPeer : public Peer {
public:
    const char* name() const override { return "sdl2"; }

    bool decodeAndFree(const std::vector<uint8_t>& bmp) override {
        SDL_Surface* surface = load(bmp);
        if (surface == nullptr) return false;
        SDL_FreeSurface(surface);
        return true;
    }

    bool decodeToRgb(const std::vector<uint8_t>& bmp, PeerImage* out) override {
        SDL_Surface* surface = load(bmp);
        if (surface == nullptr) return false;
        out->delivers = SDL_GetPixelFormatName(surface->format->format);
        fillRgb(out, surface->w, surface->h, [&](int x, int y, uint8_t* rgb) {
            // SDL_GetRGB applies the palette or the channel masks, so indexed and direct pixels
            // need no separate cases.
            SDL_GetRGB(pixelAt(surface, x, y), surface->format, &rgb[0], &rgb[1], &rgb[2]);
        });
        SDL_FreeSurface(surface);
        return true;
    }

private:
    static SDL_Surface* load(const std::vector<uint8_t>& bmp) {
        // The final 1 makes SDL close the stream, also when loading fails.
        return SDL_LoadBMP_RW(SDL_RWFromConstMem(bmp.data(), static_cast<int>(bmp.size())), 1);
    }
};

}  // namespace

std::unique_ptr<Peer> makeSdlPeer() { return std::make_unique<SdlPeer>(); }

}  // namespace cdrbench
