// Replays the regression drawings in tests/crashers/whole_file, each a
// drawing that once broke the reader: each is opened plainly and widened,
// with blocks against either guard page, and must go down the whole road
// cleanly. (The inputs in tests/crashers/built_picture are the fuzz
// target's own and are replayed by the fuzz leg.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "corpus.h"
#include "guard_ends.h"
#include "whole_road.h"

namespace cdrtest {
namespace {

namespace fs = std::filesystem;

fs::path crashersDir() { return fs::path(__FILE__).parent_path().parent_path() / "crashers" / "whole_file"; }

std::vector<fs::path> crasherFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(crashersDir(), error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".cdr") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Crashers, EachRegressionDrawingGoesDownTheWholeRoadCleanly) {
    const std::vector<fs::path> files = crasherFiles();
    if (files.empty()) GTEST_SKIP() << "no regression drawings in " << crashersDir();
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        Bytes file;
        ASSERT_TRUE(readFile(path.string(), &file));
        withEachGuardedEnd([&](cdrtesthost::GuardedEnd end) {
            SCOPED_TRACE(guardedEndName(end));
            for (int32_t padMono : {0, 1}) {
                const RoadOutcome out = driveWholeRoad(file, padMono, true);
                EXPECT_TRUE(out.clean());
            }
        });
    }
}

}  // namespace
}  // namespace cdrtest
