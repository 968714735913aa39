// A preview's description for --info (a line of text) and --json (a JSON
// object on one line).
#pragma once

#include <string>

#include "drawing.h"

namespace cdrpreview {

std::string describeAsText(const std::string& name, const PreviewDescription& preview);
std::string describeAsJson(const std::string& name, const PreviewDescription& preview);
// The JSON line for a drawing that could not be described.
std::string failureAsJson(const std::string& name, const std::string& error);

std::string jsonString(const std::string& text);

}  // namespace cdrpreview
