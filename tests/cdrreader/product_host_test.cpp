// The product host, which applications run the reader on: its palettes are
// shared by handle, so a picture object keeps its palette after the reader
// shut down and gave its own handle back, and every object goes back once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cdr_builder.h"
#include "cdrhost/services.h"
#include "cdrhost/session.h"
#include "cdrhost/stream.h"

namespace {

using namespace cdrtest;

TEST(ProductHost, PictureObjectsKeepTheirPaletteThroughRewindsAndShutdown) {
    for (Form form : {Form::Pal1, Form::Pal8, Form::Rle4, Form::Rgb24}) {
        SCOPED_TRACE(formName(form));
        const Dib dib = patternPicture(form, 9, 5);
        cdrhost::MemoryStream stream(cdrFile(dib));
        cdrhost::Services services;
        SrcInfo info = cdrhost::makeSrcInfo(services.record(), 0);
        std::unique_ptr<cdrhost::Session> session = cdrhost::Session::open(stream, services, info);
        ASSERT_NE(session, nullptr);
        // Two picture objects, each with its own handle on the one palette.
        std::vector<CDRobject*> pictures;
        for (int pass = 0; pass < 2; ++pass) {
            CDRobject* picture = session->nextPicture();
            ASSERT_NE(picture, nullptr);
            std::vector<uint8_t> row(static_cast<size_t>(picture->rowBytes));
            int rows = 0;
            while (cdrhost::Session::row(picture, row.data()) >= 0) rows += 1;
            EXPECT_EQ(rows, 5);
            pictures.push_back(picture);
            ASSERT_EQ(session->rewind(1), 1);
        }
        session->shutDown();
        for (CDRobject* picture : pictures) {
            if (form == Form::Rgb24) {
                EXPECT_EQ(picture->palette, nullptr);
                continue;
            }
            // Read after the reader gave its palette back: under the
            // sanitizers a freed palette would trap here.
            ASSERT_NE(picture->palette, nullptr);
            const uint8_t* entries = reinterpret_cast<const uint8_t*>(picture->palette) + CDR_PALETTE_ENTRIES_OFFSET;
            const uint32_t second = form == Form::Pal1 ? 0xFFFFFF : storedPaletteColour(1);
            EXPECT_EQ(entries[3], static_cast<uint8_t>(second >> 16));
            EXPECT_EQ(entries[4], static_cast<uint8_t>(second >> 8));
            EXPECT_EQ(entries[5], static_cast<uint8_t>(second));
        }
    }  // the sessions give the objects back: a second release would trap
}

}  // namespace
