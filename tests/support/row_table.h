// Row-function tests as tables: stored data, then the row calls expected
// with their results and delivered rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guarded_row.h"
#include "row_fixtures.h"
#include "test_host.h"

namespace cdrtest {

struct ExpectedCall {
    int32_t result;
    Bytes row = {};              // empty: not checked
    bool writesNothing = false;  // the row is left as it was
};

// A call that delivers no row and leaves the host's row alone.
inline const ExpectedCall kNoRowWritten{-1, {}, true};

struct RowCase {
    const char* name;
    int32_t width;
    int32_t height;
    Bytes data;
    std::vector<ExpectedCall> calls;
    int32_t padMono = 0;  // as the host asks
    Bytes palette = {};   // stored palette; empty: a full one of the bit count
    int32_t cut = -1;     // -1: drawing data follows the pixels; else the stream ends cut bytes before their end
};

inline std::string rowCaseName(const testing::TestParamInfo<RowCase>& info) { return info.param.name; }

inline Bytes rowCaseDrawing(uint16_t bitCount, uint32_t compression, const RowCase& c) {
    Dib dib = dibWithPixels(bitCount, compression, c.width, c.height, c.data);
    if (!c.palette.empty()) dib.between = c.palette;
    if (c.cut < 0) return cdrFile(dib);
    Bytes file = drawingEndingWithPixels(dib);
    file.resize(file.size() - static_cast<size_t>(c.cut));
    return file;
}

// Opens a picture of the given form over the case's data and checks each
// call, with guard bytes around the host's row.
inline void checkRowCase(uint16_t bitCount, uint32_t compression, const RowCase& c) {
    Opened o(rowCaseDrawing(bitCount, compression, c), c.padMono);
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    ASSERT_NE(p, nullptr);
    GuardedRow buffer(static_cast<size_t>(p->rowBytes));
    for (size_t i = 0; i < c.calls.size(); ++i) {
        const ExpectedCall& want = c.calls[i];
        buffer.refill();
        EXPECT_EQ(p->getRow(p, buffer.dest()), want.result) << "call " << i;
        ASSERT_TRUE(buffer.guardsIntact()) << "a write outside the row, call " << i;
        if (!want.row.empty()) {
            EXPECT_EQ(buffer.row(), want.row) << "call " << i;
        }
        if (want.writesNothing) {
            EXPECT_TRUE(buffer.rowUntouched()) << "a write into the row, call " << i;
        }
    }
    EXPECT_TRUE(o.closedCleanly());
}

}  // namespace cdrtest
