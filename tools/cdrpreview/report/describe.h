// A preview's description for --info (a line of text) and --json (a JSON
// object on one line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drawing.h"

namespace cdrpreview {

// The bytes a drawing holds against the bytes its rows need, known from its
// header and the file's size without reading a row.
struct StoredBytes {
    int64_t held = -1;   // the file's bytes; -1 when not known (a pipe)
    int64_t needed = 0;  // what its rows need from the drawing's start (cdrp_bytes_for_rows); 0: no rows to deliver
    bool exact = false;  // needed is exact (stored rows), not the most that run-length rows can take

    // True when the file ends inside its rows, false when every byte they
    // need is there, nothing when that is known only by reading them.
    std::optional<bool> cut() const {
        if (held < 0 || needed <= 0) return std::nullopt;
        if (held >= needed) return false;
        return exact ? std::optional<bool>(true) : std::nullopt;
    }
};

std::string describeAsText(const std::string& name, const PreviewDescription& preview, const StoredBytes& bytes);
std::string describeAsJson(const std::string& name, const PreviewDescription& preview, const StoredBytes& bytes);
// The JSON line for a drawing that could not be described: the reason, and
// the picture library's status token (null for a failure of the tool's own).
std::string failureAsJson(const std::string& name, const std::string& error, const char* status);

std::string jsonString(const std::string& text);

}  // namespace cdrpreview
