/*
 * Decodes a BMP in memory with cv::imdecode and turns the grey or blue-first pixels into red,
 * green, blue. The cv::Mat frees its own pixels, so neither decode method has a release step.
 */
#include <opencv2/imgcodecs.hpp>

#include "peer.h"

namespace cdrbench {
namespace {

class OpenCvPeer : public Peer {
public:
    const char* name() const override { return "opencv"; }

    bool decodeAndFree(const std::vector<uint8_t>& bmp) override { return !load(bmp).empty(); }

    bool decodeToRgb(const std::vector<uint8_t>& bmp, PeerImage* out) override {
        const cv::Mat m = load(bmp);
        if (m.empty() || m.depth() != CV_8U) return false;
        const int channels = m.channels();
        out->delivers = channels == 1 ? "grey" : channels == 3 ? "BGR" : "BGRA";
        fillRgb(out, m.cols, m.rows, [&](int x, int y, uint8_t* rgb) {
            const uint8_t* p = m.ptr<uint8_t>(y) + static_cast<size_t>(x) * channels;
            // A single channel is repeated three times; otherwise the order is turned round, so
            // stored 10, 20, 30 becomes 30, 20, 10.
            rgb[0] = channels == 1 ? p[0] : p[2];
            rgb[1] = channels == 1 ? p[0] : p[1];
            rgb[2] = p[0];
        });
        return true;
    }

private:
    static cv::Mat load(const std::vector<uint8_t>& bmp) {
        // This Mat only points at the vector's bytes, so bmp must stay alive and unchanged during
        // the decode.
        const cv::Mat data(1, static_cast<int>(bmp.size()), CV_8UC1, const_cast<uint8_t*>(bmp.data()));
        return cv::imdecode(data, cv::IMREAD_UNCHANGED);
    }
};

}  // namespace

std::unique_ptr<Peer> makeOpenCvPeer() { return std::make_unique<OpenCvPeer>(); }

}  // namespace cdrbench
