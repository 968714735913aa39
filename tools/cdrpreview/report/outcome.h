// What became of one job.
#pragma once

#include <string>

namespace cdrpreview {

struct Outcome {
    enum class Result { Done, WrittenInPart, Failed };
    Result result = Result::Done;
    std::string message;  // one line for standard error, or empty
    // The message names a cause that other jobs share (a folder that cannot
    // be made), not this job: it is printed once, for the first job it
    // comes with.
    bool sharedCause = false;
    std::string text;     // for standard output (descriptions), or empty

    bool failed() const { return result != Result::Done; }
};

}  // namespace cdrpreview
