// Row-function tests as tables: stored data, then the row calls expected
// with their results and delivered rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "row_fixtures.h"
#include "test_host.h"

namespace cdrtest {

struct ExpectedCall {
    int32_t result;
    Bytes row;  // empty: not checked
};

struct RowCase {
    const char* name;
    int32_t width;
    int32_t height;
    Bytes data;
    std::vector<ExpectedCall> calls;
};

inline std::string rowCaseName(const testing::TestParamInfo<RowCase>& info) { return info.param.name; }

// Opens a picture of the given form over the case's data and checks each
// call, with guard bytes around the host's row.
inline void checkRowCase(uint16_t bitCount, uint32_t compression, const RowCase& c) {
    Opened o(cdrFile(dibWithPixels(bitCount, compression, c.width, c.height, c.data)));
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    ASSERT_NE(p, nullptr);
    const size_t rowBytes = static_cast<size_t>(p->rowBytes);
    constexpr size_t kGuard = 16;
    constexpr uint8_t kFill = 0xA7;
    for (size_t i = 0; i < c.calls.size(); ++i) {
        Bytes buffer(rowBytes + 2 * kGuard, kFill);
        const int32_t result = p->getRow(p, buffer.data() + kGuard);
        EXPECT_EQ(result, c.calls[i].result) << "call " << i;
        for (size_t g = 0; g < kGuard; ++g) {
            ASSERT_EQ(buffer[g], kFill) << "write before the row, call " << i;
            ASSERT_EQ(buffer[kGuard + rowBytes + g], kFill) << "write after the row, call " << i;
        }
        if (!c.calls[i].row.empty()) {
            const Bytes row(buffer.begin() + kGuard, buffer.begin() + static_cast<long>(kGuard + rowBytes));
            EXPECT_EQ(row, c.calls[i].row) << "call " << i;
        }
    }
    EXPECT_TRUE(o.closedCleanly());
}

}  // namespace cdrtest
