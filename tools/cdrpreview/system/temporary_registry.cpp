#include "temporary_registry.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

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
// Set by the cleanup before it waits for the step under way, so that a
// thread waiting to take a step meanwhile does not take it first: a
// picture renamed into place after the interruption would be left.
std::atomic<bool> cleaningUp{false};

void takeStep() {
    while (stepUnderWay.test_and_set(std::memory_order_acquire)) {
    }
}

}  // namespace

void beginStep() {
    takeStep();
    if (!cleaningUp.load(std::memory_order_acquire)) return;
    // The cleanup has begun: this thread takes no more steps, and waits
    // for the cleanup to end the process.
    endStep();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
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
        slots[i].named.store(true);
        return i;
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot < 0) return;
    slots[slot].named.store(false);
    slots[slot].inUse.store(false);
}

void removeNotedTemporaries(void (*remove)(const char* name)) {
    cleaningUp.store(true, std::memory_order_release);
    takeStep();  // held to the end: no file is made or renamed after this
    for (int i = 0; i < slotCount; ++i) {
        if (slots[i].named.load()) remove(slots[i].name);
    }
}

}  // namespace cdrpreview
