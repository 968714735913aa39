// File names as messages and descriptions show them: as they are when
// they are plain text, otherwise quoted so that each stays on one line and
// sends the terminal nothing but text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cdrpreview {

// The name itself when it is valid UTF-8 without control characters;
// otherwise quoted as $'...' (the form shells read back), with \n, \t, \r,
// \\, \' and \xHH for each other byte that is a control character or not
// part of valid UTF-8.
std::string shownName(const std::string& name);

// The length of the valid UTF-8 sequence at text[at] (1 to 4) with its
// code point in *codePoint, or 0 when the bytes there are not one.
size_t utf8SequenceAt(const std::string& text, size_t at, uint32_t* codePoint);

}  // namespace cdrpreview
