// Where a drawing's bytes come from: a file, or standard input.
#pragma once

#include <string>

namespace cdrpreview {

// A descriptor open on "-" (standard input, duplicated) or a path, for the
// picture library to read; -1 with the reason in *error. Folders are
// refused here, with a hint.
int openInput(const std::string& name, std::string* error);

}  // namespace cdrpreview
