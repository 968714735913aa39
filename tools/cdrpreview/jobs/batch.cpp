// Runs the jobs on a pool of worker threads, each taking the next job not
// yet started, and hands every outcome to the reporter.
#include "batch.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "convert.h"

namespace cdrpreview {

namespace {

// Every job allocates and frees its rows, encoder state and held picture.
// By default the C library maps the larger blocks afresh and hands freed
// memory back to the system each time, so every job pays page faults again,
// and with several workers each unmapping stops the other cores to flush
// their address translations. Blocks up to a few MiB are kept for reuse
// instead; larger ones are still mapped and returned.
void keepJobMemoryForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

}  // namespace

void runJobs(const std::vector<Job>& jobs, const Options& options, int threads, Reporter& reporter) {
    if (jobs.size() > 1) keepJobMemoryForReuse();
    std::atomic<size_t> next{0};
    OutputFolders folders;
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) reporter.finished(i, runJob(jobs[i], options, folders));
    };
    const size_t count = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), jobs.size());
    std::vector<std::thread> pool;
    // A thread that cannot be had (no memory for its stack, a limit on
    // processes) leaves the jobs to the workers there are.
    try {
        pool.reserve(count);
        for (size_t t = 1; t < count; ++t) pool.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
    for (std::thread& thread : pool) thread.join();
}

}  // namespace cdrpreview
