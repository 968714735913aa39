// The rows a picture must deliver, worked out from the drawing's bytes
// without the reader: where the pixel data starts, and for an uncompressed
// picture how long a stored row is, how many whole rows the data holds and
// what each stored row becomes. The hostile-file tests and the
// built-picture fuzz target hold the reader to them.
#pragma once

#include <cstdint>
#include <vector>

#include "cdr_builder.h"
#include "expected_rle_rows.h"

namespace cdrtest {

struct StoredForm {
    uint32_t headerSize;  // 12, 40 or 108
    int32_t width;
    int32_t height;
    int32_t bitCount;     // 1, 4, 8, 24, or 16 with bit fields
    uint32_t coloursUsed;
    uint32_t compression;  // 0, 3 (bit fields), or 1 and 2 (run lengths)
};

inline constexpr size_t kHeaderAt = 34;

inline StoredForm storedFormOf(const Dib& dib) {
    const bool core = dib.headerSize == 12;
    return {dib.headerSize, core ? dib.width & 0xFFFF : dib.width, core ? dib.height & 0xFFFF : dib.height,
            dib.bitCount, dib.coloursUsed, dib.compression};
}

// Where the reader is to find the pixel data: after the header and the
// palette (or, for bit fields behind a 40-byte header, the three masks).
inline int64_t pixelDataAt(const StoredForm& f) {
    if (f.headerSize == 12) return kHeaderAt + 12 + (f.bitCount == 24 ? 0 : 3 * (int64_t{1} << f.bitCount));
    int64_t colours = f.coloursUsed;
    if (colours == 0 && f.bitCount < 16) colours = int64_t{1} << f.bitCount;
    if (colours == 0 && f.bitCount == 16 && f.headerSize == 40) colours = 3;
    return kHeaderAt + f.headerSize + 4 * colours;
}

inline int64_t storedRowBytes(const StoredForm& f) {
    return (int64_t{f.width} * f.bitCount + 7) / 8;
}

inline Bytes deliveredRow(const StoredForm& f, const uint8_t* stored) {
    const int64_t w = f.width;
    if (f.bitCount == 24) {
        Bytes row(static_cast<size_t>(3 * w));
        for (int64_t i = 0; i < w; ++i) {
            row[3 * i] = stored[3 * i + 2];
            row[3 * i + 1] = stored[3 * i + 1];
            row[3 * i + 2] = stored[3 * i];
        }
        return row;
    }
    if (f.bitCount == 16) {
        Bytes row(static_cast<size_t>(3 * w));
        for (int64_t i = 0; i < w; ++i) {
            const uint32_t v = stored[2 * i] | (uint32_t{stored[2 * i + 1]} << 8);
            row[3 * i] = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
            row[3 * i + 1] = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
            row[3 * i + 2] = static_cast<uint8_t>((v & 31) * 255 / 31);
        }
        return row;
    }
    return Bytes(stored, stored + storedRowBytes(f));
}

// The rows of an uncompressed picture, in stored order: every row whose
// stored bytes and alignment are there, and then a last row that lacks only
// its alignment.
inline std::vector<Bytes> expectedStoredRows(const StoredForm& f, const uint8_t* data, int64_t available,
                                                      int64_t maxRows) {
    std::vector<Bytes> rows;
    const int64_t stored = storedRowBytes(f);
    const int64_t stride = (stored + 3) / 4 * 4;
    for (int64_t r = 0; r < f.height && r < maxRows; ++r) {
        const int64_t start = r * stride;
        if (start + stored > available) break;
        rows.push_back(deliveredRow(f, data + start));
        if (start + stride > available) break;
    }
    return rows;
}

// A 1-bit picture widened to multiples of 8 pixels both ways: the added
// columns and rows take the first palette entry's colour when it is black
// (bits set), else the other (bits clear). The added rows follow only a
// picture whose every stored row was there.
inline void widenMonoRows(const StoredForm& f, const Bytes& file, int64_t maxRows,
                          std::vector<Bytes>& rows) {
    const size_t paletteAt = kHeaderAt + f.headerSize;
    const bool blackFirst = paletteAt + 3 <= file.size() && file[paletteAt] == 0 && file[paletteAt + 1] == 0 &&
                            file[paletteAt + 2] == 0;
    const uint8_t fill = blackFirst ? 0xFF : 0x00;
    const int padCols = (8 - f.width % 8) % 8;
    const uint8_t mask = static_cast<uint8_t>((1 << padCols) - 1);
    for (Bytes& row : rows) {
        row.back() = blackFirst ? static_cast<uint8_t>(row.back() | mask) : static_cast<uint8_t>(row.back() & ~mask);
    }
    if (static_cast<int64_t>(rows.size()) < f.height) return;
    const int padRows = (8 - f.height % 8) % 8;
    for (int r = 0; r < padRows && static_cast<int64_t>(rows.size()) < maxRows; ++r) {
        rows.emplace_back(rows.empty() ? 0 : rows.back().size(), fill);
    }
}

// The rows of file, at most maxRows of them; widened is for a 1-bit
// picture read with widening asked for.
inline std::vector<Bytes> expectedRows(const StoredForm& f, const Bytes& file, int64_t maxRows,
                                                bool widened = false) {
    if (f.width <= 0 || f.height <= 0) return {};
    const int64_t at = pixelDataAt(f);
    const int64_t size = static_cast<int64_t>(file.size());
    const uint8_t* data = file.data() + (at < size ? at : size);
    const int64_t available = at < size ? size - at : 0;
    if (f.compression == 1 || f.compression == 2) {
        return expectedRunLengthRows(f.bitCount, StoredBytes(data, available), f.width, f.height, maxRows);
    }
    std::vector<Bytes> rows = expectedStoredRows(f, data, available, maxRows);
    if (widened) widenMonoRows(f, file, maxRows, rows);
    return rows;
}

}  // namespace cdrtest
