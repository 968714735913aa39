/*
 * Lets FreeImage be timed and checked as one peer. load turns BMP bytes into a bitmap that its
 * caller must unload; decodeAndFree does no more than that, while decodeToRgb also converts it
 * pixel by pixel into top-down RGB for comparison.
 */
#include <FreeImage.h>

#include "peer.h"

namespace cdrbench {
namespace {

class FreeImagePeer : public Peer {
public:
    const char* name() const override { return "freeimage"; }

    bool decodeAndFree(const std::vector<uint8_t>& bmp) override {
        FIBITMAP* picture = load(bmp);
        if (picture == nullptr) return false;
        FreeImage_Unload(picture);
        return true;
    }

    bool decodeToRgb(const std::vector<uint8_t>& bmp, PeerImage* out) override {
        FIBITMAP* picture = load(bmp);
        if (picture == nullptr) return false;
        const unsigned bpp = FreeImage_GetBPP(picture);
        const int w = static_cast<int>(FreeImage_GetWidth(picture));
        const int h = static_cast<int>(FreeImage_GetHeight(picture));
        out->delivers = bpp <= 8 ? "indices" : bpp == 16 ? "16-bit kept" : bpp == 24 ? "BGR" : "32-bit";
        const RGBQUAD* palette = FreeImage_GetPalette(picture);
        fillRgb(out, w, h, [&](int x, int y, uint8_t* rgb) {
            RGBQUAD q{};
            const unsigned fy = static_cast<unsigned>(h - 1 - y);  // bottom row first
            // FreeImage_GetPixelColor works from 16 bits up, so smaller depths go through the
            // index and the palette.
            if (bpp <= 8) {
                BYTE index = 0;
                FreeImage_GetPixelIndex(picture, static_cast<unsigned>(x), fy, &index);
                q = palette[index];
            } else {
                FreeImage_GetPixelColor(picture, static_cast<unsigned>(x), fy, &q);
            }
            rgb[0] = q.rgbRed;
            rgb[1] = q.rgbGreen;
            rgb[2] = q.rgbBlue;
        });
        FreeImage_Unload(picture);
        return true;
    }

private:
    static FIBITMAP* load(const std::vector<uint8_t>& bmp) {
        // The stream wraps the caller's buffer rather than copying it, so bmp must live until the
        // load is done. The cast is there because FreeImage takes a non-const pointer.
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(bmp.data()), static_cast<DWORD>(bmp.size()));
        FIBITMAP* picture = FreeImage_LoadFromMemory(FIF_BMP, memory, 0);
        // The bitmap has its own pixels, so the stream can close before it is returned, and closes
        // after a failed load too.
        FreeImage_CloseMemory(memory);
        return picture;
    }
};

}  // namespace

std::unique_ptr<Peer> makeFreeImagePeer() { return std::make_unique<FreeImagePeer>(); }

}  // namespace cdrbench
