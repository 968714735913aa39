/*
 * Decodes a BMP held in memory through a GdkPixbufLoader, then either reports success or copies
 * the pixels out as red, green, blue. Both decode methods get the picture from load with one
 * reference, which they must drop themselves once the last pixel is read.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "peer.h"

namespace cdrbench {
namespace {

class GdkPixbufPeer : public Peer {
public:
    const char* name() const override { return "gdk-pixbuf"; }

    bool decodeAndFree(const std::vector<uint8_t>& bmp) override {
        GdkPixbuf* picture = load(bmp);
        if (picture == nullptr) return false;
        g_object_unref(picture);
        return true;
    }

    bool decodeToRgb(const std::vector<uint8_t>& bmp, PeerImage* out) override {
        GdkPixbuf* picture = load(bmp);
        if (picture == nullptr) return false;
        const int channels = gdk_pixbuf_get_n_channels(picture);
        const int stride = gdk_pixbuf_get_rowstride(picture);
        const guchar* pixels = gdk_pixbuf_read_pixels(picture);
        out->delivers = channels == 3 ? "RGB" : "RGBA";
        fillRgb(out, gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture), [&](int x, int y, uint8_t* rgb) {
            // Rows lie a rowstride apart, which can exceed width * channels through padding: two
            // RGB pixels take 6 bytes, and with a rowstride of 8 pixel (1, 2) starts at 2 * 8 + 3
            // = 19.
            const guchar* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels;
            rgb[0] = p[0];
            rgb[1] = p[1];
            rgb[2] = p[2];
        });
        g_object_unref(picture);
        return true;
    }

private:
    // The loaded picture with a reference of its own, or null.
    static GdkPixbuf* load(const std::vector<uint8_t>& bmp) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
        if (loader == nullptr) return nullptr;
        const bool written = gdk_pixbuf_loader_write(loader, bmp.data(), bmp.size(), nullptr);
        // The close is made even after a failed write, since a loader has to be closed before its
        // last reference goes.
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* picture = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        // The loader owns the pixbuf it hands out, so this reference must be taken before the
        // loader is released.
        if (picture != nullptr) g_object_ref(picture);
        g_object_unref(loader);
        return picture;
    }
};

}  // namespace

std::unique_ptr<Peer> makeGdkPixbufPeer() { return std::make_unique<GdkPixbufPeer>(); }

}  // namespace cdrbench
