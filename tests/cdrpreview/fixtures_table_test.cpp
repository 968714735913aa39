// The shared drawings (CDR_FIXTURES, written by tests/fixtures) through the
// tool: each row of the manifest gives its description, its reason word for
// word, and its picture pixel for pixel, as the library delivers it. A
// drawing over the library's pixel limit is refused before a row is read,
// as a picture and as a thumbnail, with the library's reason and how to
// lift the limit, in flat memory whatever its header claims.
#include <gtest/gtest.h>

#include "cdrpicture.h"
#include "manifest.h"
#include "picture_files.h"
#include "tool_run.h"

namespace clitest {
namespace {

using cdrfixtures::Row;

constexpr long kFlatMemoryKiB = 160 * 1024;
const std::string kLiftTheLimit = "; raise the limit with --max-pixels N (or none)";

TEST(Fixtures, EachDrawingThroughTheTool) {
    const std::string folder = cdrfixtures::folder();
    if (folder.empty()) GTEST_SKIP() << "CDR_FIXTURES is not set (ctest sets it to the shared drawings' folder)";
    std::string problem;
    const std::vector<Row> rows = cdrfixtures::readManifest(folder, &problem);
    ASSERT_EQ(problem, "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder work;
        const std::string file = row.name + ".cdr";
        work.write(file, readFile(folder + "/" + file));
        const std::string says = "cdrpreview: " + file + ": ";
        Launch launch;
        launch.killAfterSeconds = 120;

        // The description: size and order as the manifest gives them, or
        // the reason it does not open.
        const ToolRun json = runTool({"--json", file}, work.path(), launch);
        if (!row.opens()) {
            EXPECT_EQ(json.status, 1);
            EXPECT_EQ(json.err, says + row.message + "\n");
        } else {
            EXPECT_EQ(json.status, 0) << json.err;
            const std::string size = "\"width\":" + std::to_string(row.width) + ",\"height\":" +
                                     std::to_string(row.height) + ",\"topDown\":" + (row.topDown ? "true" : "false") +
                                     ",";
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
        if (row.status == CDRP_TOO_LARGE) {
            // Refused at once, whatever the claim: nothing read, nothing written.
            EXPECT_EQ(picture.status, 1);
            EXPECT_EQ(picture.err, says + row.message + kLiftTheLimit + "\n");
            EXPECT_EQ(thumbnail.status, 1);
            EXPECT_EQ(thumbnail.err, says + row.message + kLiftTheLimit + "\n");
            EXPECT_EQ(work.entries(), std::vector<std::string>{file});
            continue;
        }
        const bool delivered = row.delivered();
        if (!delivered || (row.status != CDRP_OK && row.rowsArrived == 0)) {
            const std::string reason = row.message.empty() ? "" : says + row.message;
            EXPECT_EQ(picture.status, 1);
            EXPECT_EQ(picture.err, reason + (delivered ? "; no picture written\n" : "\n"));
            EXPECT_EQ(thumbnail.err, reason + (delivered ? "; no picture written\n" : "\n"));
            EXPECT_FALSE(wrote);
            EXPECT_FALSE(thumbWrote);
            continue;
        }
        const Picture expected = readPpm(folder + "/" + row.name + ".ppm");
        const Picture got = readPpm(work / "out.ppm");
        EXPECT_EQ(got.width, expected.width) << got.error;
        EXPECT_EQ(got.height, expected.height);
        EXPECT_TRUE(got.rgb == expected.rgb);
        if (row.status == CDRP_OK) {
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
