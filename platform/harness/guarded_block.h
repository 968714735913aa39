// Memory the harness hands out: every byte set to a pattern, with guard
// bytes on either side, so that a write past either end or into bytes the
// module must leave alone shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GuardedBlock {
public:
    static constexpr size_t kGuardBytes = 32;

    GuardedBlock(size_t bytes, uint8_t seed) : storage_(bytes + 2 * kGuardBytes), size_(bytes), seed_(seed) {
        for (size_t i = 0; i < storage_.size(); ++i) storage_[i] = patternByte(i);
        snapshot();
    }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    uint8_t* data() { return storage_.data() + kGuardBytes; }
    const uint8_t* data() const { return storage_.data() + kGuardBytes; }
    size_t size() const { return size_; }
    bool contains(const void* p, size_t bytes) const {
        const uint8_t* first = static_cast<const uint8_t*>(p);
        return first >= data() && bytes <= size_ && first <= data() + (size_ - bytes);
    }

    // Sets every data byte to value (the guards keep their pattern).
    void fill(uint8_t value) {
        for (size_t i = 0; i < size_; ++i) data()[i] = value;
        snapshot();
    }
    // Takes the current data bytes as the ones to compare with later.
    void snapshot() { kept_.assign(data(), data() + size_); }

    bool guardsIntact() const {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            if (storage_[i] != patternByte(i)) return false;
            const size_t tail = kGuardBytes + size_ + i;
            if (storage_[tail] != patternByte(tail)) return false;
        }
        return true;
    }
    // Whether the data bytes in [from, to) are as at the last snapshot.
    bool unchanged(size_t from, size_t to) const {
        for (size_t i = from; i < to && i < size_; ++i)
            if (data()[i] != kept_[i]) return false;
        return true;
    }

private:
    uint8_t patternByte(size_t i) const { return static_cast<uint8_t>(seed_ ^ (i * 37u) ^ (i >> 8)); }

    std::vector<uint8_t> storage_;
    size_t size_;
    uint8_t seed_;
    std::vector<uint8_t> kept_;
};
