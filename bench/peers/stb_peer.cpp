/*
 * Decodes a BMP in memory with stb_image into one tightly packed block of pixels. The channel
 * count that load reports is also the step from pixel to pixel, and each caller frees the block
 * through stbi_image_free.
 */
#include <stb_image.h>

#include <cstring>

#include "peer.h"

namespace cdrbench {
namespace {

class StbPeer : public Peer {
public:
    const char* name() const override { return "stb_image"; }
    // It takes no run-length data.
    bool takes(cdrtest::Form form) const override {
        return form != cdrtest::Form::Rle8 && form != cdrtest::Form::Rle4;
    }

    bool decodeAndFree(const std::vector<uint8_t>& bmp) override {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = load(bmp, &w, &h, &n);
        // A failed load gives null, which the free accepts, so success and failure share this
        // path.
        stbi_image_free(pixels);
        return pixels != nullptr;
    }

    bool decodeToRgb(const std::vector<uint8_t>& bmp, PeerImage* out) override {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = load(bmp, &w, &h, &n);
        if (pixels == nullptr) return false;
        out->delivers = n == 3 ? "RGB" : n == 4 ? "RGBA" : "other";
        fillRgb(out, w, h, [&](int x, int y, uint8_t* rgb) {
            // Rows have no padding: with w = 5 and n = 4, pixel (1, 2) starts at (2 * 5 + 1) * 4 =
            // 44.
            std::memcpy(rgb, pixels + (static_cast<size_t>(y) * w + x) * n, 3);
        });
        stbi_image_free(pixels);
        return true;
    }

private:
    static stbi_uc* load(const std::vector<uint8_t>& bmp, int* w, int* h, int* n) {
        return stbi_load_from_memory(bmp.data(), static_cast<int>(bmp.size()), w, h, n, 0);
    }
};

}  // namespace

std::unique_ptr<Peer> makeStbPeer() { return std::make_unique<StbPeer>(); }

}  // namespace cdrbench
