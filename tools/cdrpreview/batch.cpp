#include "batch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "convert.h"

namespace cdrpreview {

void runJobs(const std::vector<Job>& jobs, const Options& options, int threads, Reporter& reporter) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) reporter.finished(i, runJob(jobs[i], options));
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
