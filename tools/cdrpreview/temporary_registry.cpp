/*
 * Keeps a fixed table of temporary file names that a cleanup can walk without allocating. A writer
 * claims a slot, copies its name in and marks it named, and the cleanup takes the step lock and
 * passes each named slot to its callback. The table must be made first: until then slotCount is 0
 * and noting a name gives -1.
 */
#include "temporary_registry.h"

#include <atomic>
#include <cstring>

namespace cdrpreview {
namespace {

constexpr size_t kNameBytes = 4096;
struct Slot {
    std::atomic<bool> inUse{false};
    std::atomic<bool> named{false};
    char name[kNameBytes];
};
Slot* slots = nullptr;
int slotCount = 0;

std::atomic_flag stepUnderWay = ATOMIC_FLAG_INIT;

}  // namespace

void beginStep() {
    while (stepUnderWay.test_and_set(std::memory_order_acquire)) {
    }
}

void endStep() { stepUnderWay.clear(std::memory_order_release); }

void makeTemporarySlots(int writers) {
    slotCount = writers > 0 ? writers : 1;
    slots = new Slot[static_cast<size_t>(slotCount)];  // lives as long as the process
}

int noteTemporary(const std::string& name) {
    if (name.size() >= kNameBytes) return -1;
    for (int i = 0; i < slotCount; ++i) {
        bool expected = false;
        if (!slots[i].inUse.compare_exchange_strong(expected, true)) continue;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        // Set only after the copy, so the cleanup never reads a half-copied name.
        slots[i].named.store(true);
        return i;
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot < 0) return;
    // Cleared before inUse, since a freed slot may be claimed and overwritten at once.
    slots[slot].named.store(false);
    slots[slot].inUse.store(false);
}

void removeNotedTemporaries(void (*remove)(const char* name)) {
    beginStep();  // held to the end: no file is made or renamed after this
    for (int i = 0; i < slotCount; ++i) {
        if (slots[i].named.load()) remove(slots[i].name);
    }
}

}  // namespace cdrpreview
