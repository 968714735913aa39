// A host row buffer with a band of known bytes on either side, so that a
// row call writing outside the row shows, and a call that should write
// nothing can be checked to have left the row as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cdrtest {

class GuardedRow {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kPattern = 0xE7;

    explicit GuardedRow(size_t rowBytes) : rowBytes_(rowBytes), bytes_(rowBytes + 2 * kGuard, kPattern) {}
    uint8_t* dest() { return bytes_.data() + kGuard; }
    std::vector<uint8_t> row() const {
        return {bytes_.begin() + kGuard, bytes_.begin() + static_cast<long>(kGuard + rowBytes_)};
    }
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (bytes_[i] != kPattern || bytes_[kGuard + rowBytes_ + i] != kPattern) return false;
        }
        return true;
    }
    // The row itself still holds the pattern: nothing was written into it.
    bool rowUntouched() const {
        for (size_t i = 0; i < rowBytes_; ++i) {
            if (bytes_[kGuard + i] != kPattern) return false;
        }
        return true;
    }
    // Back to the pattern throughout, for the next call.
    void refill() { bytes_.assign(bytes_.size(), kPattern); }

private:
    size_t rowBytes_;
    std::vector<uint8_t> bytes_;
};

}  // namespace cdrtest
