// What became of one job.
#pragma once

#include <string>

namespace cdrpreview {

struct Outcome {
    enum class Result { Done, WrittenInPart, Failed };
    Result result = Result::Done;
    std::string message;  // one line for standard error, or empty
    std::string text;     // for standard output (descriptions), or empty

    bool failed() const { return result != Result::Done; }
};

}  // namespace cdrpreview
