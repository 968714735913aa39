/*
 * Locates the corpus by its manifest, lists the manifest's tab-separated rows, and loads files
 * whole or as PPM pixels. Without a readable manifest the folder name is empty and so is the list.
 * Entries keep relative paths, so a caller joins them to corpusDir() before reading.
 */
#include "corpus.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace cdrtest {

#ifndef CDR_SHARED_DIR
#define CDR_SHARED_DIR "../shared"
#endif

std::string corpusDir() {
    const std::string dir = std::string(CDR_SHARED_DIR) + "/bmpsuite";
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    return manifest ? dir : std::string();
}

std::vector<CorpusEntry> corpusEntries() {
    std::vector<CorpusEntry> entries;
    const std::string dir = corpusDir();
    if (dir.empty()) return entries;
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // column names
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        CorpusEntry e;
        std::getline(fields, e.file, '\t');
        std::getline(fields, e.expect, '\t');
        std::getline(fields, e.reference, '\t');
        // A lone "-" marks an entry without a reference picture.
        if (e.reference == "-") e.reference.clear();
        if (!e.file.empty()) entries.push_back(e);
    }
    return entries;
}

bool readFile(const std::string& path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    // On this failure *out keeps its old contents; an empty file still succeeds.
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool readPpm(const std::string& path, Ppm* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out->width >> out->height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255) return false;
    // Takes just the one whitespace byte after 255; skipping more could swallow pixel bytes such
    // as 0x20.
    in.get();
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    in.read(reinterpret_cast<char*>(out->rgb.data()), static_cast<std::streamsize>(out->rgb.size()));
    // A short read sets the fail state, so truncated pixels give false, with *out already changed.
    return static_cast<bool>(in);
}

}  // namespace cdrtest
