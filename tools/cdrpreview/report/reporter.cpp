#include "reporter.h"

#include <cerrno>
#include <string>

namespace cdrpreview {
namespace {

constexpr int kBarWidth = 30;
// The bar is drawn at most ten times a second, and once full: a batch of
// small drawings finishes thousands of jobs a second, and a terminal
// drawing each would cost more than the jobs.
constexpr std::chrono::milliseconds kBarInterval{100};

}  // namespace

Reporter::Reporter(size_t jobs, bool progressBar, bool describing)
    : outcomes_(jobs), progressBar_(progressBar), describing_(describing) {}

void Reporter::finished(size_t index, Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ += 1;
    if (outcome.failed()) failed_ += 1;
    if (outcome.result == Outcome::Result::WrittenInPart) writtenInPart_ += 1;
    outcomes_[index] = std::move(outcome);
    printReady();
    if (progressBar_) drawBar();
}

void Reporter::printReady() {
    while (nextToPrint_ < outcomes_.size() && outcomes_[nextToPrint_]) {
        Outcome& outcome = *outcomes_[nextToPrint_];
        if (outcome.sharedCause && !sharedCausesPrinted_.insert(outcome.message).second) outcome.message.clear();
        if (!outcome.text.empty() || !outcome.message.empty()) clearBar();
        if (!outcome.text.empty() && outputError_ == 0) {
            if (std::fputs(outcome.text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) outputError_ = errno;
            if (outputError_ == 0 && std::ferror(stdout)) outputError_ = EIO;
        }
        if (!outcome.message.empty()) std::fprintf(stderr, "cdrpreview: %s\n", outcome.message.c_str());
        outcomes_[nextToPrint_].reset();  // printed; its text is not needed again
        nextToPrint_ += 1;
    }
}

void Reporter::drawBar() {
    const size_t total = outcomes_.size();
    const auto now = std::chrono::steady_clock::now();
    if (finished_ < total && now - lastDrawn_ < kBarInterval) return;  // the full bar is always drawn
    lastDrawn_ = now;
    const size_t filled = total == 0 ? kBarWidth : finished_ * kBarWidth / total;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
    std::fprintf(stderr, "\r\033[K[%s] %zu done, %zu failed, %zu left", bar.c_str(), finished_ - failed_, failed_,
                 total - finished_);
    std::fflush(stderr);
    barShown_ = true;
}

void Reporter::clearBar() {
    if (!barShown_) return;
    std::fputs("\r\033[K", stderr);
    barShown_ = false;
}

void Reporter::summarize() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearBar();
    const char* verb = describing_ ? "described" : "converted";
    std::fprintf(stderr, "cdrpreview: %zu %s, %zu failed", finished_ - failed_, verb, failed_);
    if (writtenInPart_ > 0) std::fprintf(stderr, " (%zu of them written in part)", writtenInPart_);
    std::fputc('\n', stderr);
}

}  // namespace cdrpreview
