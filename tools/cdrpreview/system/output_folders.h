// The folders pictures go into (-o DIR, mirrored below it with -r), made
// when missing. Jobs in one folder share it: each folder is made, or found
// impossible to make, once, and the one that could not be made is given
// with the system's reason.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace cdrpreview {

// A folder that could not be made and why; folder is empty when all is well.
struct FolderProblem {
    std::string folder;
    std::string reason;
};

class OutputFolders {
public:
    // Makes folder and the folders above it that are missing; the first on
    // the way that could not be made, if any. Safe from any thread.
    FolderProblem make(const std::string& folder);

private:
    std::mutex mutex_;
    std::map<std::string, FolderProblem> asked_;  // each folder asked for, and what became of it
};

}  // namespace cdrpreview
