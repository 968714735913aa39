/*
 * Keeps one failure count and one case name for the whole process; expectEqual goes through
 * expect, so both count alike, and a failed check does not stop the run.
 */
#include "checks.h"

#include <cstdio>

namespace {
std::string context;
int failures = 0;
}  // namespace

void setCheckContext(const std::string& value) { context = value; }

bool expect(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL [%s] %s\n", context.c_str(), what.c_str());
    }
    return ok;
}

bool expectEqual(long long actual, long long expected, const std::string& what) {
    return expect(actual == expected,
                  what + ": got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

int failureCount() { return failures; }
