// Another decoder of the same picture, given as a BMP file in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cdr_builder.h"

namespace cdrbench {

// A decoded picture as red, green, blue per pixel, top row first, and the
// form in which the decoder delivered it.
struct PeerImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    std::string delivers;
};

class Peer {
public:
    virtual ~Peer() = default;
    virtual const char* name() const = 0;
    virtual bool takes(cdrtest::Form) const { return true; }
    // Decodes bmp and frees what it made: the timed step.
    virtual bool decodeAndFree(const std::vector<uint8_t>& bmp) = 0;
    // Decodes bmp for the pixel check.
    virtual bool decodeToRgb(const std::vector<uint8_t>& bmp, PeerImage* out) = 0;
};

// Every peer this build found, and a note for each one it did not.
std::vector<std::unique_ptr<Peer>> availablePeers();
std::vector<std::string> absentPeerNotes();

// Fills out->rgb from a pixel reader: rgbAt(x, y, dest) writes one pixel.
template <typename RgbAt>
void fillRgb(PeerImage* out, int width, int height, RgbAt rgbAt) {
    out->width = width;
    out->height = height;
    out->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) rgbAt(x, y, &out->rgb[(static_cast<size_t>(y) * width + x) * 3]);
    }
}

std::unique_ptr<Peer> makeFreeImagePeer();
std::unique_ptr<Peer> makeSdlPeer();
std::unique_ptr<Peer> makeOpenCvPeer();
std::unique_ptr<Peer> makeGdkPixbufPeer();
std::unique_ptr<Peer> makeQtPeer();
std::unique_ptr<Peer> makeStbPeer();

}  // namespace cdrbench
