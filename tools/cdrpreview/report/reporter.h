// What the user sees while jobs run: each job's text and message in the
// order the jobs were given, a progress bar on a terminal, and a summary.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "outcome.h"

namespace cdrpreview {

class Reporter {
public:
    // progressBar: draw the bar on standard error.
    Reporter(size_t jobs, bool progressBar, bool describing);

    // Records job index's outcome; prints it and any later ones already in,
    // once every earlier job has been printed. Safe from any thread.
    void finished(size_t index, Outcome outcome);
    // Clears the bar and prints the summary line.
    void summarize();

    size_t failedCount() const { return failed_; }
    // The first error writing descriptions to standard output, or 0.
    int outputError() const { return outputError_; }

private:
    void printReady();
    void drawBar();
    void clearBar();

    std::mutex mutex_;
    std::vector<std::optional<Outcome>> outcomes_;
    size_t nextToPrint_ = 0;
    size_t finished_ = 0;
    size_t failed_ = 0;
    size_t writtenInPart_ = 0;
    bool progressBar_;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point lastDrawn_{};  // when the bar was last drawn
    bool describing_;
    int outputError_ = 0;
    std::set<std::string> sharedCausesPrinted_;
};

}  // namespace cdrpreview
