// Every picture of the shared corpus does what its manifest says.
#include <gtest/gtest.h>

#include "corpus.h"
#include "test_host.h"

namespace cdrtest {
namespace {

// Runs one test for each corpus entry: the entry's file is read, opened with guard pages on, and
// then judged by the entry's expect word. A refused file must not open, a safe one may open or not
// but must close cleanly, and the rest must open, with their rows checked against a reference
// picture unless none are due. A corpus with no entries yields one placeholder whose test skips.
class Corpus : public testing::TestWithParam<CorpusEntry> {};

// Test names may hold only letters, digits and underscores, so "a-b.cdr" becomes "a_b_cdr". The
// placeholder has no file, and an empty name would be invalid.
std::string nameOf(const testing::TestParamInfo<CorpusEntry>& info) {
    if (info.param.file.empty()) return "absent";
    std::string name;
    for (char c : info.param.file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Reference rows 0..rows-1 in delivery order, as RGB of the width.
void expectRowsMatch(const cdrtesthost::DeliveredPicture& got, const Ppm& ref, size_t rows) {
    const Bytes rgb = cdrtesthost::toRgbTopDown(got);
    ASSERT_EQ(got.width, ref.width);
    ASSERT_EQ(got.height, ref.height);
    const size_t rowBytes = static_cast<size_t>(ref.width) * 3;
    for (size_t r = 0; r < rows; ++r) {
        // Delivery starts at the bottom row while both buffers run top down: with height 4,
        // delivered row 0 is compared with y = 3.
        const size_t y = static_cast<size_t>(ref.height) - 1 - r;
        ASSERT_TRUE(std::equal(rgb.begin() + y * rowBytes, rgb.begin() + (y + 1) * rowBytes,
                               ref.rgb.begin() + y * rowBytes))
            << "delivered row " << r;
    }
}

TEST_P(Corpus, DoesWhatTheManifestSays) {
    const CorpusEntry& e = GetParam();
    if (e.expect == "absent") GTEST_SKIP() << "the shared corpus is not there";
    const std::string dir = corpusDir();
    Bytes file;
    ASSERT_TRUE(readFile(dir + "/" + e.file, &file));
    Opened o(file);
    // Set before open, so that it already holds while the reader opens the file.
    o.services.setGuardPages(true);
    const bool opened = o.open();

    if (e.expect == "refused") {
        EXPECT_FALSE(opened);
        EXPECT_TRUE(o.services.readerGaveEverythingBack());
        EXPECT_TRUE(o.services.misuse().empty());
        return;
    }
    if (e.expect == "safe") {
        if (opened) {
            CDRobject* p = o.picture();
            ASSERT_NE(p, nullptr);
            const auto rows = allRows(p, 100000);
            EXPECT_EQ(rows.results.back(), -1);
        }
        EXPECT_TRUE(o.closedCleanly());
        return;
    }
    ASSERT_TRUE(opened);
    CDRobject* p = o.picture();
    ASSERT_NE(p, nullptr);
    const auto got = cdrtesthost::takeRows(p, o.src()->paletteCount, 100000);
    ASSERT_EQ(got.results.back(), -1);
    if (e.expect == "no-rows") {
        EXPECT_TRUE(got.rows.empty());
    } else {
        Ppm ref;
        ASSERT_TRUE(readPpm(dir + "/" + e.reference, &ref)) << e.reference;
        if (e.expect == "rows") {
            EXPECT_EQ(got.rows.size(), static_cast<size_t>(ref.height));
            expectRowsMatch(got, ref, static_cast<size_t>(ref.height));
        } else {
            // Any other expect word lands here: fewer rows than the reference has, but those
            // delivered must still match it from the bottom up.
            EXPECT_LT(got.rows.size(), static_cast<size_t>(ref.height));
            expectRowsMatch(got, ref, got.rows.size());
        }
    }
    EXPECT_TRUE(o.closedCleanly());
}

// Without the placeholder an empty corpus would give no test at all instead of a visible skip.
std::vector<CorpusEntry> entriesOrPlaceholder() {
    std::vector<CorpusEntry> entries = corpusEntries();
    if (entries.empty()) entries.push_back({"", "absent", ""});
    return entries;
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, Corpus, testing::ValuesIn(entriesOrPlaceholder()), nameOf);

}  // namespace
}  // namespace cdrtest
