// The guard pages the tests rely on: a touch one byte outside a block traps
// at the end it is placed against, and a write beside the other end is
// caught when the block is freed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "guard_ends.h"

namespace cdrtest {
namespace {

using cdrtesthost::GuardedEnd;

constexpr size_t kWindowStorage = 20992;  // not a whole number of pages

// Reads one byte and prints it, so that the read cannot be left out.
void touch(const uint8_t* p) { std::printf("%d\n", *reinterpret_cast<const volatile uint8_t*>(p)); }

// Makes one block with end against its guard page, leaving the placement
// as it was.
uint8_t* blockAgainst(GuardedEnd end) {
    const GuardedEnd before = cdrtesthost::guardedEnd();
    cdrtesthost::setGuardedEnd(end);
    auto* block = static_cast<uint8_t*>(cdrtesthost::guardedAlloc(kWindowStorage));
    cdrtesthost::setGuardedEnd(before);
    return block;
}

TEST(GuardedMemoryDeathTest, ReadJustPastTheBackTraps) {
    uint8_t* block = blockAgainst(GuardedEnd::Back);
    ASSERT_NE(block, nullptr);
    EXPECT_DEATH(touch(block + kWindowStorage), "");
    cdrtesthost::guardedFree(block, kWindowStorage);
}

TEST(GuardedMemoryDeathTest, ReadJustBeforeTheFrontTraps) {
    uint8_t* block = blockAgainst(GuardedEnd::Front);
    ASSERT_NE(block, nullptr);
    EXPECT_DEATH(touch(block - 1), "");
    cdrtesthost::guardedFree(block, kWindowStorage);
}

TEST(GuardedMemoryDeathTest, WriteBesideTheUnguardedEndIsCaughtAtFree) {
    withEachGuardedEnd([](GuardedEnd end) {
        SCOPED_TRACE(guardedEndName(end));
        EXPECT_DEATH(
            {
                auto* block = static_cast<uint8_t*>(cdrtesthost::guardedAlloc(kWindowStorage));
                uint8_t* beside = end == GuardedEnd::Back ? block - 1 : block + kWindowStorage;
                *beside = 0;
                cdrtesthost::guardedFree(block, kWindowStorage);
            },
            "a write landed");
    });
}

TEST(GuardedMemory, EveryByteOfEitherPlacementIsUsable) {
    withEachGuardedEnd([](GuardedEnd end) {
        SCOPED_TRACE(guardedEndName(end));
        for (size_t bytes : {size_t{0}, size_t{1}, size_t{4096}, kWindowStorage}) {
            auto* block = static_cast<uint8_t*>(cdrtesthost::guardedAlloc(bytes));
            ASSERT_NE(block, nullptr);
            std::memset(block, 0x11, bytes);
            cdrtesthost::guardedFree(block, bytes);
        }
    });
}

}  // namespace
}  // namespace cdrtest
