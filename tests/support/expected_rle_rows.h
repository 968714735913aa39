// The rows a run-length picture must deliver, decoded here from the stored
// bytes by a plain second decoder, call by call as the host makes them: one
// row per call, until the first call that delivers none. A stream that ends
// inside a row ends the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cdr_builder.h"

namespace cdrtest {

// The stored bytes and the next one to decode.
class StoredBytes {
public:
    StoredBytes(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
    bool has(int64_t k) const { return pos_ + k <= size_; }
    uint8_t at(int64_t i) const { return data_[pos_ + i]; }
    void skip(int64_t k) { pos_ += k; }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};

// What one row call gives: a row, no row, or the last row of the picture.
enum class CallEnds { Row, NoRow, LastRow };

// 8-bit runs: count, value pairs; 0,0 ends the row, 0,1 the picture, 0,2 (a
// delta, not followed) makes the call deliver nothing; 0,n copies n bytes
// and an alignment byte when n is odd.
inline CallEnds decodeRle8Row(StoredBytes& in, Bytes& out) {
    const int64_t rowEnd = static_cast<int64_t>(out.size());
    int64_t w = 0;
    for (;;) {
        if (!in.has(2)) return CallEnds::NoRow;
        const uint8_t count = in.at(0);
        const uint8_t value = in.at(1);
        in.skip(2);
        if (count > 0) {
            for (int64_t i = 0; i < count && w + i < rowEnd; ++i) out[static_cast<size_t>(w + i)] = value;
            w += count;
            continue;
        }
        if (value == 0) return CallEnds::Row;
        if (value == 1) return CallEnds::LastRow;
        if (value == 2) return CallEnds::NoRow;
        if (!in.has(value)) return CallEnds::NoRow;
        for (int64_t i = 0; i < value && w + i < rowEnd; ++i) out[static_cast<size_t>(w + i)] = in.at(i);
        w += value;
        in.skip(value);
        if ((value & 1) != 0) {
            if (!in.has(1)) return CallEnds::NoRow;
            in.skip(1);
        }
    }
}

// 4-bit runs: as 8-bit, with pixels two to a byte, high half first; a run
// alternates the two halves of its value; an absolute run of n pixels takes
// (n + 1) / 2 bytes, aligned to two. A delta moves on dx pixels and dy rows
// (those rows come out blank). A full row is delivered as soon as the next
// pair is a run with count and value both nonzero, which is left for the
// next row.
class Rle4Decoder {
public:
    Rle4Decoder(StoredBytes in, int32_t width) : in_(in), width_(width) {}

    CallEnds decodeRow(int64_t row, Bytes& out) {
        out_ = &out;
        x_ = 0;
        if (row < skipRow_) return CallEnds::Row;
        if (row == skipRow_) {
            x_ = skipCol_;
            skipRow_ = skipCol_ = 0;
        }
        for (;;) {
            if (!in_.has(2)) return CallEnds::NoRow;
            const uint8_t count = in_.at(0);
            const uint8_t value = in_.at(1);
            if (rowIsFull() && count != 0 && value != 0) return CallEnds::Row;
            in_.skip(2);
            if (count > 0) {
                for (int i = 0; i < count; ++i) {
                    if (!place((i & 1) != 0 ? value & 15 : value >> 4)) break;
                }
                continue;
            }
            if (value == 0) return CallEnds::Row;
            if (value == 1) return CallEnds::LastRow;
            if (value == 2) {
                if (!in_.has(2)) return CallEnds::NoRow;
                const uint8_t dx = in_.at(0);
                const uint8_t dy = in_.at(1);
                in_.skip(2);
                skipCol_ = x_ + dx;
                skipRow_ = row + dy;
                if (dy != 0) return CallEnds::Row;
                x_ = skipCol_;
                skipRow_ = skipCol_ = 0;
                continue;
            }
            const int64_t bytes = (value + 1) / 2;
            if (!in_.has(bytes)) return CallEnds::NoRow;
            for (int i = 0; i < value; ++i) {
                const uint8_t byte = in_.at(i / 2);
                if (!place((i & 1) != 0 ? byte & 15 : byte >> 4)) break;
            }
            // A run copied whole also copies the spare low half of its last byte.
            if ((value & 1) != 0 && x_ % 2 == 1 && x_ / 2 < rowEnd() && wholeCopy(value, bytes)) {
                (*out_)[static_cast<size_t>(x_ / 2)] |= in_.at(bytes - 1) & 15;
            }
            in_.skip(bytes);
            if ((bytes & 1) != 0) {
                if (!in_.has(1)) return CallEnds::NoRow;
                in_.skip(1);
            }
        }
    }

private:
    int64_t rowEnd() const { return static_cast<int64_t>(out_->size()); }
    bool rowIsFull() const { return x_ / 2 >= rowEnd() || x_ >= width_; }
    bool place(int pixel) {
        if (x_ / 2 >= rowEnd()) return false;
        (*out_)[static_cast<size_t>(x_ / 2)] |= static_cast<uint8_t>((x_ & 1) != 0 ? pixel : pixel << 4);
        x_ += 1;
        return true;
    }
    // Whether the run just placed started on a byte and fitted the row.
    bool wholeCopy(int value, int64_t bytes) const {
        const int64_t start = x_ - value;
        return start % 2 == 0 && start / 2 + bytes <= rowEnd();
    }

    StoredBytes in_;
    int64_t width_;
    Bytes* out_ = nullptr;
    int64_t x_ = 0;
    int64_t skipRow_ = 0;
    int64_t skipCol_ = 0;
};

// The rows of a run-length picture of the given bit count (8 or 4), at
// most maxRows of them.
inline std::vector<Bytes> expectedRunLengthRows(int32_t bitCount, StoredBytes in, int32_t width,
                                                        int32_t height, int64_t maxRows) {
    std::vector<Bytes> rows;
    const size_t rowBytes = static_cast<size_t>(bitCount == 8 ? int64_t{width} : (int64_t{width} + 1) / 2);
    Rle4Decoder rle4(in, width);
    for (int64_t row = 0; row < height && row < maxRows; ++row) {
        Bytes out(rowBytes, 0);
        const CallEnds ends = bitCount == 8 ? decodeRle8Row(in, out) : rle4.decodeRow(row + 1, out);
        if (ends == CallEnds::NoRow) break;
        rows.push_back(out);
        if (ends == CallEnds::LastRow) break;
    }
    return rows;
}

}  // namespace cdrtest
