// Turns the command line into jobs, one for each drawing: what to read,
// where its picture goes, and, for a job that cannot be run, why, found
// before anything is read.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace cdrpreview {

struct Job {
    std::string input;        // a path, or "-" for standard input
    std::string name;         // the input as messages name it
    std::string output;       // a path, "-" for standard output, empty to describe
    Format format = Format::Png;
    bool makeFolders = false; // create the output's folders first (-o DIR)
    bool thumbnail = false;   // the thumbnailer form: whole pictures only, an existing output written in place
    std::string refusal;      // set when the job fails without being run
    bool refusalNamesIt = false;  // the refusal is the whole message, the drawing's name in it
    int refusalStatus = -1;       // the picture library's status for it (a folder is unreadable), or -1
};

struct Plan {
    std::vector<Job> jobs;
    std::string usageError;  // a wrong command line: nothing is run
};

Plan planJobs(const Options& options);

}  // namespace cdrpreview
