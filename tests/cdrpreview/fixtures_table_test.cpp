// The shared drawings (CDR_FIXTURES, written by tests/fixtures) through the
// tool: each row of the manifest gives its description, its reason word for
// word, and its picture pixel for pixel, as the library delivers it. The
// tool streams rows and takes pictures of any size, so the rows the
// library refuses for its pixel limit are held only to ending at once in
// flat memory, with whatever the bytes hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "picture_files.h"
#include "tool_run.h"

namespace clitest {
namespace {

struct Row {
    std::string name, status, width, height, topDown, rowsArrived, message;
};

std::vector<Row> manifest(const std::string& folder) {
    std::ifstream in(folder + "/manifest.tsv");
    std::vector<Row> rows;
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        f.resize(7);
        rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
    }
    return rows;
}

constexpr long kFlatMemoryKiB = 160 * 1024;

TEST(Fixtures, EachDrawingThroughTheTool) {
    const char* folder = std::getenv("CDR_FIXTURES");
    if (folder == nullptr) GTEST_SKIP() << "CDR_FIXTURES is not set (ctest sets it to the shared drawings' folder)";
    const std::vector<Row> rows = manifest(folder);
    ASSERT_FALSE(rows.empty()) << folder << "/manifest.tsv";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder work;
        const std::string file = row.name + ".cdr";
        work.write(file, readFile(std::string(folder) + "/" + file));
        const std::string says = "cdrpreview: " + file + ": ";
        Launch launch;
        launch.killAfterSeconds = 120;

        // The description: size and order as the manifest gives them, or
        // the reason it does not open.
        const ToolRun json = runTool({"--json", file}, work.path(), launch);
        if (row.width == "-") {
            EXPECT_EQ(json.status, 1);
            EXPECT_EQ(json.err, says + row.message + "\n");
        } else {
            EXPECT_EQ(json.status, 0) << json.err;
            const std::string size = "\"width\":" + row.width + ",\"height\":" + row.height +
                                     ",\"topDown\":" + (row.topDown == "1" ? "true" : "false") + ",";
            EXPECT_TRUE(contains(json.out, size)) << json.out;
        }

        const ToolRun picture = runTool({"-o", "out.ppm", file}, work.path(), launch);
        const ToolRun thumbnail = runTool({"--size", "64", file, "thumb"}, work.path(), launch);
        EXPECT_EQ(picture.signal, 0) << "it did not end";
        EXPECT_EQ(thumbnail.signal, 0) << "it did not end";
        EXPECT_LT(picture.maxRssKiB, kFlatMemoryKiB);
        EXPECT_LT(thumbnail.maxRssKiB, kFlatMemoryKiB);
        const bool wrote = readFile(work / "out.ppm").size() > 0;
        const bool thumbWrote = readFile(work / "thumb").size() > 0;
        if (row.status == "CDRP_TOO_LARGE") {
            // Only the rows that arrive are written, and one line says so.
            EXPECT_LE(picture.errLines().size(), 1u);
            EXPECT_EQ(wrote, picture.status == 0 || !contains(picture.err, "no picture written")) << picture.err;
            EXPECT_EQ(thumbWrote, thumbnail.status == 0) << thumbnail.err;
            continue;
        }
        const bool delivered = row.status == "CDRP_OK" || row.status == "CDRP_ENDED_EARLY" ||
                               row.status == "CDRP_RUN_LENGTH_JUMP";
        if (!delivered || (row.status != "CDRP_OK" && row.rowsArrived == "0")) {
            const std::string reason = row.message.empty() ? "" : says + row.message;
            EXPECT_EQ(picture.status, 1);
            EXPECT_EQ(picture.err, reason + (delivered ? "; no picture written\n" : "\n"));
            EXPECT_EQ(thumbnail.err, reason + (delivered ? "; no picture written\n" : "\n"));
            EXPECT_FALSE(wrote);
            EXPECT_FALSE(thumbWrote);
            continue;
        }
        const Picture expected = readPpm(std::string(folder) + "/" + row.name + ".ppm");
        const Picture got = readPpm(work / "out.ppm");
        EXPECT_EQ(got.width, expected.width) << got.error;
        EXPECT_EQ(got.height, expected.height);
        EXPECT_TRUE(got.rgb == expected.rgb);
        if (row.status == "CDRP_OK") {
            EXPECT_EQ(picture.status, 0) << picture.err;
            EXPECT_EQ(picture.err, "");
            EXPECT_EQ(thumbnail.status, 0) << thumbnail.err;
            EXPECT_TRUE(thumbWrote);
        } else {
            EXPECT_EQ(picture.status, 1);
            EXPECT_EQ(picture.err, says + row.message + "; they are written to out.ppm, the rest left blank\n");
            EXPECT_EQ(thumbnail.status, 1);
            EXPECT_EQ(thumbnail.err, says + row.message + "; no thumbnail written\n");
            EXPECT_FALSE(thumbWrote);
        }
    }
}

}  // namespace
}  // namespace clitest
