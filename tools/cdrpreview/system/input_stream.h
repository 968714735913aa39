// Where a drawing's bytes come from: a file, or standard input.
#pragma once

#include <cstdint>
#include <string>

namespace cdrpreview {

// A descriptor open on "-" (standard input, duplicated) or a path, for the
// picture library to read; -1 with the reason in *error. Folders are
// refused here, with a hint.
int openInput(const std::string& name, std::string* error);

// The bytes of the file a descriptor reads, counted without reading them,
// when it is a regular file; -1 for a pipe, a terminal or a device, whose
// bytes are known only by reading them all.
int64_t regularFileSize(int fd);

}  // namespace cdrpreview
