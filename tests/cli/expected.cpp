/*
 * Builds test drawings and decodes them in-process through a reader session, giving the top-down
 * RGB picture that the tool's output is compared with.
 */
#include "expected.h"

#include "cdrhost/session.h"

namespace clitest {

Picture expectedPicture(const cdrtest::Bytes& drawing, bool padMono) {
    cdrhost::MemoryStream stream(drawing);
    cdrhost::Services services;
    SrcInfo info = cdrhost::makeSrcInfo(services.record(), padMono ? 1 : 0);
    auto session = cdrhost::Session::open(stream, services, info);
    Picture p;
    if (!session) return p;
    CDRobject* picture = session->nextPicture();
    const int32_t bits = picture->bitCount;
    // Palette size by depth: 1 bit gives 2 entries, 8 bits 256, and deeper pictures none.
    const int32_t entries = bits <= 8 ? 1 << bits : 0;
    const cdrhost::DeliveredPicture rows = cdrhost::takeRows(picture, entries);
    p.width = rows.width;
    p.height = rows.height;
    p.rgb = cdrhost::toRgbTopDown(rows);
    return p;
}

cdrtest::Bytes formDrawing(cdrtest::Form form, int32_t width, int32_t height) {
    return cdrtest::cdrFile(cdrtest::patternPicture(form, width, height));
}

}  // namespace clitest
