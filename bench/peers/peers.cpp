/*
 * Turns the build's CDR_PEER_ macros into two lists: the decoders compiled in and notes on those
 * left out. Both functions test the same macros in opposite senses, so a decoder shows up in
 * exactly one of them: with only CDR_PEER_STB defined there is one peer and there are five notes.
 * A further peer needs a block in each function.
 */
#include "peer.h"

namespace cdrbench {

std::vector<std::unique_ptr<Peer>> availablePeers() {
    // A factory is named only inside its own block, so a build without that library does not need
    // the factory at link time.
    std::vector<std::unique_ptr<Peer>> peers;
#ifdef CDR_PEER_FREEIMAGE
    peers.push_back(makeFreeImagePeer());
#endif
#ifdef CDR_PEER_SDL2
    peers.push_back(makeSdlPeer());
#endif
#ifdef CDR_PEER_OPENCV
    peers.push_back(makeOpenCvPeer());
#endif
#ifdef CDR_PEER_GDKPIXBUF
    peers.push_back(makeGdkPixbufPeer());
#endif
#ifdef CDR_PEER_QT5
    peers.push_back(makeQtPeer());
#endif
#ifdef CDR_PEER_STB
    peers.push_back(makeStbPeer());
#endif
    return peers;
}

std::vector<std::string> absentPeerNotes() {
    std::vector<std::string> notes;
#ifndef CDR_PEER_FREEIMAGE
    notes.push_back("freeimage: not found at build time (Debian: libfreeimage-dev)");
#endif
#ifndef CDR_PEER_SDL2
    notes.push_back("sdl2: not found at build time (Debian: libsdl2-dev)");
#endif
#ifndef CDR_PEER_OPENCV
    notes.push_back("opencv: not found at build time (Debian: libopencv-dev)");
#endif
#ifndef CDR_PEER_GDKPIXBUF
    notes.push_back("gdk-pixbuf: not found at build time (Debian: libgdk-pixbuf-2.0-dev)");
#endif
#ifndef CDR_PEER_QT5
    notes.push_back("qt5: not found at build time (Debian: qtbase5-dev)");
#endif
#ifndef CDR_PEER_STB
    notes.push_back("stb_image: not found at build time (Debian: libstb-dev)");
#endif
    return notes;
}

}  // namespace cdrbench
