// The gdk-pixbuf loader as GTK programs meet it: gdk-pixbuf finds it
// through a module cache made for the test (GDK_PIXBUF_MODULE_FILE), and
// every way of loading gives the picture the library reads, or a GError
// carrying the library's reason.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cdr_builder.h"
#include "cdrpicture.h"
#include "corpus.h"
#include "manifest.h"

namespace fs = std::filesystem;

namespace cdrtest {
namespace {

// What a load gave: a picture (tight RGB rows, top row first) or an error.
struct Loaded {
    bool ok = false;
    int width = 0;
    int height = 0;
    Bytes rgb;
    int code = -1;  // a GdkPixbufError code
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const Loaded& l) {
    if (l.ok) return out << "picture " << l.width << " x " << l.height;
    return out << "error " << l.code << " '" << l.message << "'";
}

// Takes the pixbuf, checking the form every viewer expects of it.
Loaded fromPixbuf(GdkPixbuf* pixbuf) {
    Loaded l;
    l.ok = true;
    l.width = gdk_pixbuf_get_width(pixbuf);
    l.height = gdk_pixbuf_get_height(pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_colorspace(pixbuf), GDK_COLORSPACE_RGB);
    EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf));
    EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 3);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const size_t rowBytes = static_cast<size_t>(l.width) * 3;
    for (int y = 0; y < l.height; ++y) l.rgb.insert(l.rgb.end(), pixels + y * stride, pixels + y * stride + rowBytes);
    return l;
}

Loaded fromError(GError* error) {
    Loaded l;
    if (error == nullptr) {
        l.message = "(no pixbuf and no error)";
        return l;
    }
    EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << error->message;
    l.code = error->code;
    l.message = error->message;
    g_error_free(error);
    return l;
}

Loaded taken(GdkPixbuf* pixbuf, GError* error) {
    if (pixbuf == nullptr) return fromError(error);
    Loaded l = fromPixbuf(pixbuf);
    g_object_unref(pixbuf);
    if (error != nullptr) g_error_free(error);
    return l;
}

// A test name made of the text's letters and digits.
std::string identifier(const std::string& text) {
    std::string name;
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string name = (fs::temp_directory_path() / "cdr-pixbuf-XXXXXX").string();
        path = g_mkdtemp(name.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path write(const std::string& name, const Bytes& bytes) const {
        const fs::path file = path / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }
};

Loaded loadWhole(const fs::path& file) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    return taken(pixbuf, error);
}

// What a GdkPixbufLoader's signals showed.
struct Signals {
    int sizePrepared = 0;
    int sizeWidth = 0;
    int sizeHeight = 0;
    int prepared = 0;
    int updated = 0;
    int updatedArea = 0;        // pixels covered by updates
    bool preparedBeforeClose = false;
    bool closing = false;
    int writes = 0;             // gdk_pixbuf_loader_write calls made
    bool writeFailed = false;   // the last of them failed
};

void onSizePrepared(GdkPixbufLoader*, int width, int height, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    ++s->sizePrepared;
    s->sizeWidth = width;
    s->sizeHeight = height;
}
void onPrepared(GdkPixbufLoader*, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    ++s->prepared;
    s->preparedBeforeClose = !s->closing;
}
void onUpdated(GdkPixbufLoader*, int, int, int width, int height, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    ++s->updated;
    s->updatedArea += width * height;
}

struct Feed {
    size_t chunk = 0;        // bytes a write; 0 for all at once
    const char* type = nullptr;  // a format name, or null to sniff
    int width = 0;           // gdk_pixbuf_loader_set_size, when not 0
    int height = 0;
};

// Feeds bytes to a GdkPixbufLoader in chunks and closes it.
Loaded loadChunked(const Bytes& bytes, const Feed& feed, Signals* signals = nullptr, std::string* format = nullptr) {
    Signals ignored;
    Signals* s = signals != nullptr ? signals : &ignored;
    GError* error = nullptr;
    GdkPixbufLoader* loader =
        feed.type != nullptr ? gdk_pixbuf_loader_new_with_type(feed.type, &error) : gdk_pixbuf_loader_new();
    if (loader == nullptr) return fromError(error);
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), s);
    g_signal_connect(loader, "area-prepared", G_CALLBACK(onPrepared), s);
    g_signal_connect(loader, "area-updated", G_CALLBACK(onUpdated), s);
    if (feed.width > 0) gdk_pixbuf_loader_set_size(loader, feed.width, feed.height);

    const size_t chunk = feed.chunk == 0 ? std::max<size_t>(bytes.size(), 1) : feed.chunk;
    bool written = true;
    for (size_t at = 0; written && at < bytes.size(); at += chunk) {
        written = gdk_pixbuf_loader_write(loader, bytes.data() + at, std::min(chunk, bytes.size() - at), &error);
        ++s->writes;
    }
    s->writeFailed = !written;
    s->closing = true;
    // A failed write has closed the loader already; closing again only
    // keeps GLib from warning.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) g_object_ref(pixbuf);
    if (format != nullptr && gdk_pixbuf_loader_get_format(loader) != nullptr) {
        gchar* name = gdk_pixbuf_format_get_name(gdk_pixbuf_loader_get_format(loader));
        *format = name;
        g_free(name);
    }
    g_object_unref(loader);
    return taken(pixbuf, error);
}

int codeFor(int status) {
    if (cdrp_is_not_a_drawing(status)) return GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    if (status == CDRP_NO_MEMORY) return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
}

// What the library itself reads from the bytes, as the loader should give
// it: the picture, or the error its status and message call for. An early
// end is an error too.
Loaded direct(const Bytes& bytes, int width = 0, int height = 0) {
    Loaded l;
    cdrp_error err{};
    cdrp_drawing* d = cdrp_open_memory(bytes.data(), bytes.size(), nullptr, &err);
    int status = CDRP_OK;
    if (d != nullptr) {
        const cdrp_description* p = cdrp_describe(d);
        const bool whole = width == 0;
        l.width = whole ? p->width : width;
        l.height = whole ? p->height : height;
        if (l.width > 0 && l.height > 0) {
            l.rgb.resize(static_cast<size_t>(l.width) * l.height * 3);
            const size_t stride = static_cast<size_t>(l.width) * 3;
            status = whole ? cdrp_read_picture(d, CDRP_FORM_RGB8, l.rgb.data(), stride, &err)
                           : cdrp_read_scaled(d, CDRP_FORM_RGB8, width, height, l.rgb.data(), stride, &err);
        } else {
            uint8_t none[4];
            status = cdrp_read_picture(d, CDRP_FORM_RGB8, none, sizeof none, &err);
            EXPECT_NE(status, CDRP_OK) << "a picture of " << l.width << " x " << l.height << " read";
        }
        cdrp_close(d);
    } else {
        status = err.status;
    }
    if (d != nullptr && status == CDRP_OK) {
        l.ok = true;
        return l;
    }
    Loaded failed;
    failed.code = codeFor(status);
    failed.message = err.message;
    return failed;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// whole: the message came through gdk_pixbuf_new_from_file, which puts the
// file's name before the loader's reason.
void expectSame(const Loaded& got, const Loaded& want, const std::string& how, bool whole = false) {
    ASSERT_EQ(got.ok, want.ok) << how << ": got " << got << ", want " << want;
    if (!want.ok) {
        EXPECT_EQ(got.code, want.code) << how << ": " << got.message;
        if (whole) {
            EXPECT_TRUE(endsWith(got.message, ": " + want.message)) << how << ": " << got.message;
        } else {
            EXPECT_EQ(got.message, want.message) << how;
        }
        return;
    }
    ASSERT_EQ(got.width, want.width) << how;
    ASSERT_EQ(got.height, want.height) << how;
    EXPECT_TRUE(got.rgb == want.rgb) << how << ": the pixels differ";
}

// Chunkings from one byte a write to the whole file at once.
const Feed kFeeds[] = {{1}, {7}, {100}, {4096}, {0}, {1, nullptr}, {4096, nullptr}};
const Feed kTypedFeeds[] = {{1, "cdr"}, {7, "cdr"}, {100, "cdr"}, {4096, "cdr"}, {0, "cdr"}};

std::string feedName(const Feed& f) {
    return std::string(f.type ? "typed" : "sniffed") + ", " + (f.chunk ? std::to_string(f.chunk) : "all") + " bytes a write";
}

// Every path, file and loader, gives what the library reads.
void expectEveryPathGives(const TempDir& dir, const std::string& name, const Bytes& bytes, const Loaded& want) {
    const fs::path file = dir.write(name, bytes);
    expectSame(loadWhole(file), want, name + ", whole file", true);
    for (const Feed& feed : kTypedFeeds) expectSame(loadChunked(bytes, feed), want, name + ", " + feedName(feed));
}

TEST(LoaderFormat, IsRegisteredUnderBothTypeNamesWithItsSignature) {
    GdkPixbufFormat* cdr = nullptr;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f != nullptr; f = f->next) {
        auto* format = static_cast<GdkPixbufFormat*>(f->data);
        gchar* name = gdk_pixbuf_format_get_name(format);
        if (std::string(name) == "cdr") cdr = format;
        g_free(name);
    }
    g_slist_free(formats);
    ASSERT_NE(cdr, nullptr) << "no cdr format: is GDK_PIXBUF_MODULE_FILE the test's cache? ("
                            << (g_getenv("GDK_PIXBUF_MODULE_FILE") ?: "unset") << ")";
    EXPECT_FALSE(gdk_pixbuf_format_is_writable(cdr));
    EXPECT_FALSE(gdk_pixbuf_format_is_disabled(cdr));

    std::vector<std::string> types, extensions;
    gchar** list = gdk_pixbuf_format_get_mime_types(cdr);
    for (gchar** t = list; *t != nullptr; ++t) types.emplace_back(*t);
    g_strfreev(list);
    list = gdk_pixbuf_format_get_extensions(cdr);
    for (gchar** e = list; *e != nullptr; ++e) extensions.emplace_back(*e);
    g_strfreev(list);
    EXPECT_EQ(extensions, std::vector<std::string>{"cdr"});
    // The canonical name, as GIO resolves the alias on this system.
    gchar* canonical = g_content_type_from_mime_type("image/x-cdr");
    ASSERT_NE(canonical, nullptr);
    std::vector<std::string> want{"image/x-cdr"};
    if (std::string(canonical) != "image/x-cdr") want.emplace_back(canonical);
    g_free(canonical);
    EXPECT_EQ(types, want);
}

// Content sniffing finds drawings under any name, and takes nothing else.
TEST(LoaderFormat, SniffingFindsDrawingsUnderAnyName) {
    Bytes sample;
    ASSERT_TRUE(readFile(CDR_SAMPLE, &sample));
    const Loaded want = direct(sample);
    ASSERT_TRUE(want.ok);
    TempDir dir;
    for (const char* name : {"sample.cdr", "sample.CDR", "sample.data", "sample"}) {
        expectSame(loadWhole(dir.write(name, sample)), want, name);
    }
    std::string format;
    expectSame(loadChunked(sample, {1, nullptr}, nullptr, &format), want, "sniffed loader");
    EXPECT_EQ(format, "cdr");

    // "RIFF" with another form type is no drawing for this loader.
    Bytes other = sample;
    std::copy_n("WAVE", 4, other.begin() + 8);
    std::string otherFormat;
    loadChunked(other, {0, nullptr}, nullptr, &otherFormat);
    EXPECT_NE(otherFormat, "cdr");
}

TEST(LoaderFormat, FileInfoNeedsOnlyTheStart) {
    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(CDR_SAMPLE, &width, &height);
    ASSERT_NE(format, nullptr);
    gchar* name = gdk_pixbuf_format_get_name(format);
    EXPECT_STREQ(name, "cdr");
    g_free(name);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

// The shared fixtures (CDR_FIXTURES): each drawing, the outcome of
// reading its whole picture, and the picture where it is delivered.
using cdrfixtures::Row;

// The manifest's rows: those named hostile-* (hostile) or the others.
std::vector<Row> fixtureRows(bool hostile) {
    std::string problem;
    std::vector<Row> rows = cdrfixtures::readManifest(cdrfixtures::folder(), &problem);
    EXPECT_EQ(problem, "");
    std::erase_if(rows, [hostile](const Row& r) { return r.hostile() != hostile; });
    EXPECT_FALSE(rows.empty()) << "no rows in " << cdrfixtures::folder() << "/manifest.tsv";
    return rows;
}

// What a load must give for a row: the row's picture, or the error its
// status and message call for (an early end included).
Loaded expectedFor(const Row& r) {
    Loaded want;
    if (r.status != CDRP_OK) {
        want.code = codeFor(r.status);
        want.message = r.message;
        return want;
    }
    int64_t width = 0, height = 0;
    EXPECT_TRUE(cdrfixtures::readPpm(cdrfixtures::folder() + "/" + r.name + ".ppm", &width, &height, &want.rgb))
        << r.name << ".ppm";
    want.ok = true;
    want.width = static_cast<int>(width);
    want.height = static_cast<int>(height);
    return want;
}

// Calls check(row, path, bytes, want) for each row of the manifest.
template <typename Check>
void forEachRow(bool hostile, Check check) {
    if (cdrfixtures::folder().empty()) GTEST_SKIP() << "CDR_FIXTURES names no fixtures folder (the legs and ctest set it)";
    for (const Row& r : fixtureRows(hostile)) {
        SCOPED_TRACE(r.name);
        const std::string path = cdrfixtures::folder() + "/" + r.name + ".cdr";
        Bytes bytes;
        ASSERT_TRUE(readFile(path, &bytes)) << path;
        check(r, path, bytes, expectedFor(r));
    }
}

// Every fixture whole and fed in small chunks: the manifest's outcome and
// message, the manifest's picture; the size callback gives the size the
// manifest describes. A file that is not a drawing at all may go to another
// loader or none as a whole file; it fails.
TEST(Fixtures, EveryPathGivesTheManifestsOutcome) {
    forEachRow(false, [](const Row& r, const std::string& path, const Bytes& bytes, const Loaded& want) {
        const Loaded whole = loadWhole(path);
        if (cdrp_is_not_a_drawing(r.status)) {
            EXPECT_FALSE(whole.ok) << whole;
        } else {
            expectSame(whole, want, "whole file", true);
        }
        if (bytes.empty()) return;  // a loader fed nothing has no bytes to judge
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
            if (chunk == 1 && bytes.size() > (1u << 16)) continue;
            Signals s;
            const Feed feed{chunk, "cdr"};
            expectSame(loadChunked(bytes, feed, &s), want, feedName(feed));
            if (r.width > 0 && r.height > 0) {
                EXPECT_EQ(s.sizePrepared, 1) << feedName(feed);
                EXPECT_EQ(s.sizeWidth, r.width) << feedName(feed);
                EXPECT_EQ(s.sizeHeight, r.height) << feedName(feed);
            }
        }
    });
}

// Drawings whose headers claim far more than they hold, on each path a
// desktop takes: the whole file, the loader fed 64 KiB at a time, and the
// loader asked for a thumbnail's size (as gdk-pixbuf-thumbnailer asks).
// Each ends (the test runs under a timeout) with the manifest's outcome;
// a claim over the pixel limit in a drawing longer than one write ends the
// load at its first write, without collecting the rest of the drawing.
TEST(Fixtures, HostileClaimsEndWithTheManifestsOutcomeOnEveryPath) {
    forEachRow(true, [](const Row& r, const std::string& path, const Bytes& bytes, const Loaded& want) {
        expectSame(loadWhole(path), want, "whole file", true);
        Signals s;
        expectSame(loadChunked(bytes, {65536, "cdr"}, &s), want, "64 KiB a write");
        if (r.status == CDRP_TOO_LARGE && bytes.size() > 65536) {
            EXPECT_EQ(s.writes, 1) << "writes taken before the refusal";
            EXPECT_TRUE(s.writeFailed) << "refused only at the close";
        }
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(path.c_str(), 256, 256, &error);
        const Loaded thumbnail = taken(pixbuf, error);
        ASSERT_EQ(thumbnail.ok, want.ok) << "at 256 x 256: " << thumbnail;
        if (want.ok) {
            EXPECT_LE(std::max(thumbnail.width, thumbnail.height), 256);
        } else {
            EXPECT_EQ(thumbnail.code, want.code);
            EXPECT_TRUE(endsWith(thumbnail.message, want.message)) << thumbnail.message;
        }
    });
}

class Corpus : public testing::TestWithParam<CorpusEntry> {};


// Each corpus drawing, whole and in every chunking, gives the library's
// picture or reason; the ones that must decode equal their reference, and
// the ones refused or without rows are errors.
TEST_P(Corpus, EveryPathGivesTheLibrarysPicture) {
    const CorpusEntry& e = GetParam();
    if (e.expect == "absent") GTEST_SKIP() << "the shared corpus is not there";
    Bytes bytes;
    ASSERT_TRUE(readFile(corpusDir() + "/" + e.file, &bytes));
    const Loaded want = direct(bytes);
    if (e.expect == "rows") {
        Ppm ref;
        ASSERT_TRUE(readPpm(corpusDir() + "/" + e.reference, &ref)) << e.reference;
        ASSERT_TRUE(want.ok) << want;
        EXPECT_EQ(want.width, ref.width);
        EXPECT_EQ(want.height, ref.height);
        EXPECT_TRUE(want.rgb == ref.rgb) << "the library's picture is not the reference";
    } else if (e.expect == "refused" || e.expect == "no-rows") {
        EXPECT_FALSE(want.ok) << want;
    }
    TempDir dir;
    expectEveryPathGives(dir, fs::path(e.file).filename().string(), bytes, want);
}

std::vector<CorpusEntry> entriesOrPlaceholder() {
    std::vector<CorpusEntry> entries = corpusEntries();
    if (entries.empty()) entries.push_back({"", "absent", ""});
    return entries;
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, Corpus, testing::ValuesIn(entriesOrPlaceholder()),
                         [](const testing::TestParamInfo<CorpusEntry>& info) {
                             return info.param.file.empty() ? std::string("absent") : identifier(info.param.file);
                         });

struct ScaleCase {
    const char* name;
    int askWidth;
    int askHeight;
    bool keepShape;
    int width;   // the pixbuf's size
    int height;
    bool byLibrary;  // scaled by the library (not enlarged by gdk-pixbuf)
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class Scaled : public testing::TestWithParam<ScaleCase> {};

// Scaled loading goes through the size callback: smaller pictures are the
// library's area-averaged ones; larger requests are enlarged by gdk-pixbuf.
TEST_P(Scaled, FollowsTheSizeCallback) {
    const ScaleCase& c = GetParam();
    Bytes sample;
    ASSERT_TRUE(readFile(CDR_SAMPLE, &sample));
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(CDR_SAMPLE, c.askWidth, c.askHeight, c.keepShape, &error);
    const Loaded got = taken(pixbuf, error);
    ASSERT_TRUE(got.ok) << got;
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    if (c.byLibrary) expectSame(got, direct(sample, c.width, c.height), "new_from_file_at_scale");

    Signals s;
    const Loaded chunked = loadChunked(sample, {512, "cdr", c.width, c.height}, &s);
    expectSame(chunked, got, "loader with set_size");
    EXPECT_EQ(s.sizePrepared, 1);
    EXPECT_EQ(s.sizeWidth, 320);
    EXPECT_EQ(s.sizeHeight, 240);
}

const ScaleCase kScaleCases[] = {
    {"thumbnail", 128, 128, true, 128, 96, true},
    {"one_pixel", 1, 1, true, 1, 1, true},
    {"shape_changed", 100, 200, false, 100, 200, false},
    {"narrower", 160, 240, false, 160, 240, true},
    {"own_size", 320, 240, true, 320, 240, true},
    {"enlarged", 640, 640, true, 640, 480, false},
};

INSTANTIATE_TEST_SUITE_P(Sizes, Scaled, testing::ValuesIn(kScaleCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// Viewers draw from the signals: the size first, one prepared pixbuf, and
// updates that cover it, before close once the preview is in.
TEST(LoaderSignals, ComeAsViewersExpect) {
    Bytes sample;
    ASSERT_TRUE(readFile(CDR_SAMPLE, &sample));
    for (size_t chunk : {size_t{1}, size_t{1000}, size_t{0}}) {
        Signals s;
        const Loaded got = loadChunked(sample, {chunk, "cdr"}, &s);
        ASSERT_TRUE(got.ok) << got;
        EXPECT_EQ(s.sizePrepared, 1) << chunk;
        EXPECT_EQ(s.prepared, 1) << chunk;
        EXPECT_GE(s.updated, 1) << chunk;
        EXPECT_EQ(s.updatedArea, 320 * 240) << chunk;
    }
    // The preview is delivered as soon as its rows are in, without waiting
    // for the rest of the drawing: stored rows once their bytes are in,
    // run-length ones once the most bytes they can take are.
    for (const Bytes& drawing : {sample, cdrFile(patternPicture(Form::Rle8, 40, 30)),
                                 cdrFile(patternPicture(Form::Rle4, 40, 30))}) {
        Bytes longer = drawing;
        longer.resize(drawing.size() + (1 << 20), 0x5A);
        Signals s;
        expectSame(loadChunked(longer, {4096, "cdr"}, &s), direct(drawing), "a drawing going on after its preview");
        EXPECT_TRUE(s.preparedBeforeClose) << drawing.size() << " bytes";
    }
}

// A loader typed cdr gives what the library reads from the whole file, in
// every chunking: a preview chunk in a RIFF file of another kind is no
// drawing, refused as soon as its first bytes say so; a drawing cut inside
// its palette is waited for until its last byte.
TEST(LoaderFeeds, WaitWhileMoreBytesCanChangeTheRefusal) {
    Bytes sample;
    ASSERT_TRUE(readFile(CDR_SAMPLE, &sample));
    Bytes other = sample;
    std::copy_n("WAVE", 4, other.begin() + 8);
    const Loaded refused = direct(other);
    ASSERT_FALSE(refused.ok) << refused;
    for (const Feed& feed : kTypedFeeds) expectSame(loadChunked(other, feed), refused, feedName(feed));
    const Bytes cut(sample.begin(), sample.begin() + 34 + 40 + 600);
    const Loaded cutShort = direct(cut);
    ASSERT_FALSE(cutShort.ok) << cutShort;
    for (const Feed& feed : kTypedFeeds) expectSame(loadChunked(cut, feed), cutShort, feedName(feed));
}

struct Broken {
    std::string name;
    Bytes bytes;
    bool readable = false;  // a regression input the library may read
};

void PrintTo(const Broken& b, std::ostream* out) { *out << b.name; }

// What the shared fixtures do not hold: every stored form cut 5 bytes
// short, the sample without its last byte, and regression inputs.
std::vector<Broken> brokenDrawings() {
    Bytes sample;
    readFile(CDR_SAMPLE, &sample);
    std::vector<Broken> cases;
    const size_t previewEnd = 34 + 40 + 256 * 4 + 320 * 240;
    cases.push_back({"sample_without_its_last_byte", Bytes(sample.begin(), sample.begin() + previewEnd - 1)});
    for (Form form : kAllForms) {
        Bytes b = cdrFile(patternPicture(form, 40, 30), false);
        b.resize(b.size() - 5);
        cases.push_back({std::string("cut_") + formName(form), b});
    }
    for (const auto& entry : fs::directory_iterator(fs::path(CDR_CRASHERS))) {
        Bytes b;
        readFile(entry.path().string(), &b);
        cases.push_back({"crasher_" + entry.path().stem().string(), b, true});
    }
    return cases;
}

class BrokenDrawing : public testing::TestWithParam<Broken> {};

// Cut short: a GError with the library's reason from the loader in every
// chunking; no picture, no hang. Whole files and sniffing loaders fail too.
// Regression inputs the library may read give its picture on every path.
TEST_P(BrokenDrawing, EndsInTheLibrarysError) {
    const Broken& b = GetParam();
    const Loaded want = direct(b.bytes);
    if (b.readable) {
        TempDir dir;
        expectEveryPathGives(dir, "hostile.cdr", b.bytes, want);
        return;
    }
    ASSERT_FALSE(want.ok) << b.name << " reads as a picture";
    for (const Feed& feed : kTypedFeeds) {
        if (!b.bytes.empty()) expectSame(loadChunked(b.bytes, feed), want, feedName(feed));
    }
    TempDir dir;
    EXPECT_FALSE(loadWhole(dir.write("broken.cdr", b.bytes)).ok);
    for (const Feed& feed : kFeeds) EXPECT_FALSE(loadChunked(b.bytes, feed).ok) << feedName(feed);
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenDrawing, testing::ValuesIn(brokenDrawings()),
                         [](const testing::TestParamInfo<Broken>& info) { return identifier(info.param.name); });

}  // namespace
}  // namespace cdrtest
