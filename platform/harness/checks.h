// Failure accounting for the harness: each check that fails prints the case
// it belongs to and what was wrong; the run fails if any did.
#pragma once

#include <string>

void setCheckContext(const std::string& context);
// Records a failure when ok is false; returns ok.
bool expect(bool ok, const std::string& what);
bool expectEqual(long long actual, long long expected, const std::string& what);
int failureCount();
