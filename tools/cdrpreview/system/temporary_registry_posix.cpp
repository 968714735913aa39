// The cleanup on SIGINT, SIGTERM, SIGHUP and SIGPIPE: the temporary files
// noted are removed and the signal then ends the program as it would have.
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include "output_file.h"
#include "temporary_registry.h"

namespace cdrpreview {
namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t cleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) sigaddset(&set, signal);
    return set;
}

void removeFile(const char* name) { ::unlink(name); }

void removeAndEnd(int signal) {
    removeNotedTemporaries(removeFile);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

FileStep::FileStep() {
    const sigset_t blocked = cleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &blocked, &before_);
    beginStep();
}

FileStep::~FileStep() {
    endStep();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void removeTemporaryFilesOnSignals(int writers) {
    makeTemporarySlots(writers);
    // The handler blocks the other signals as well: one arriving on its
    // thread while it runs would otherwise wait for the step it holds.
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    action.sa_mask = cleanupSignalSet();
    action.sa_flags = SA_RESTART;
    for (int signal : kCleanupSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace cdrpreview
