// The whole road through the reader: open the drawing on the test host's
// memory stream, take the picture object, every row, then shut down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cdrtesthost/services.h"
#include "cdrhost/session.h"
#include "cdrtesthost/delivered_picture.h"
#include "cdrtesthost/stream.h"

namespace cdrbench {

struct RoadResult {
    bool ok = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t bitCount = 0;
    int32_t pixelKind = 0;
    int64_t rows = 0;             // rows delivered
    size_t moduleHighWater = 0;   // bytes the reader had from the host at most
    std::vector<uint8_t> palette; // red, green, blue per entry, when asked for
    int64_t deliveredBytes() const { return int64_t{rowBytes} * height; }
};

class ReaderRoad {
public:
    explicit ReaderRoad(const std::vector<uint8_t>& cdr) : stream_(cdr) {}

    // Delivers row r at out + r * rowBytes; makeOutput(bytes) gives out once
    // the picture's size is known.
    template <typename MakeOutput>
    RoadResult run(MakeOutput makeOutput, bool keepPalette = false) {
        RoadResult result;
        HostStream* stream = stream_.record();
        if (stream->seek(stream, 0, 0) == 0) return result;
        cdrtesthost::Services services;
        SrcInfo info = cdrtesthost::makeSrcInfo(services.record(), 0);
        std::unique_ptr<cdrhost::Session> session = cdrhost::Session::open(stream_, services, info);
        if (session == nullptr) return result;
        CDRobject* picture = session->nextPicture();
        if (picture == nullptr) return result;
        describe(picture, keepPalette, result);
        uint8_t* out = makeOutput(static_cast<size_t>(result.deliveredBytes()));
        result.rows = takeEveryRow(picture, out);
        session->shutDown();
        result.moduleHighWater = services.highWaterBytes();
        result.ok = result.rows == result.height;
        return result;
    }

private:
    static void describe(const CDRobject* picture, bool keepPalette, RoadResult& result);
    static int64_t takeEveryRow(CDRobject* picture, uint8_t* out);

    cdrtesthost::MemoryStream stream_;
};

// The delivered picture in the host's terms, for comparing with a decoder's
// red, green, blue pixels.
cdrtesthost::DeliveredPicture asDelivered(const RoadResult& result, const uint8_t* out);

}  // namespace cdrbench
