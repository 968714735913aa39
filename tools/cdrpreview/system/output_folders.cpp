#include "output_folders.h"

#include <cstring>
#include <filesystem>

#include "platform.h"

namespace cdrpreview {

FolderProblem OutputFolders::make(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto known = asked_.find(folder);
    if (known != asked_.end()) return known->second;
    FolderProblem problem;
    if (!factsOf(folder, true).folder) {
        // From the top down, each folder on the way: one that is there
        // already is taken as it is.
        std::filesystem::path path;
        for (const std::filesystem::path& part : pathOf(folder)) {
            path /= part;
            if (part.empty() || part == path.root_name() || part == path.root_directory() || part == "." ||
                part == "..") {
                continue;
            }
            const int error = makeFolder(textOf(path));
            if (error == 0) continue;
            problem = {textOf(path), std::strerror(error)};
            break;
        }
    }
    asked_.emplace(folder, problem);
    return problem;
}

}  // namespace cdrpreview
