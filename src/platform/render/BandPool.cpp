/*
 * Runs a job once per band on the calling thread and pooled workers, returning when every band is
 * done. Bands are handed out one by one under a mutex, so faster threads take more, and the first
 * exception thrown by any band is rethrown by run.
 */
#include "platform/render/BandPool.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace platform {

BandPool::BandPool(int threads) : threads_(threads > 0 ? threads : coresAllowed()) {}

BandPool::~BandPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

int BandPool::coresAllowed() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the cores this process may run on.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void BandPool::start(int wanted) {
    try {
        // Workers are numbered from 1, the calling thread being 0, so n bands need at most n - 1
        // of them.
        while (static_cast<int>(workers_.size()) < std::min(wanted, threads_) - 1)
            workers_.emplace_back([this, thread = static_cast<int>(workers_.size()) + 1] { work(thread); });
    } catch (const std::system_error&) {
        // The system gives no more threads: draw with those there are.
        threads_ = static_cast<int>(workers_.size()) + 1;
    }
}

void BandPool::run(int n, const Job& job) {
    if (n <= 0) return;
    // One band or one thread: bands run in order here, with no locking.
    if (n == 1 || threads_ == 1) {
        for (int i = 0; i < n; ++i) job(i, 0);
        return;
    }
    start(n);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        count_ = n;
        next_ = 0;
        finished_ = 0;
        // A new round number is what wakes workers; each remembers the last round it served.
        ++round_;
    }
    wake_.notify_all();
    takeBands(0);
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return finished_ == count_; });
        job_ = nullptr;
        std::swap(error, error_);
    }
    if (error) std::rethrow_exception(error);
}

void BandPool::takeBands(int thread) {
    for (;;) {
        const Job* job = nullptr;
        int band = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // job_ is cleared when a round ends, so a worker that wakes late takes nothing.
            if (!job_ || next_ >= count_) return;
            job = job_;
            band = next_++;
        }
        std::exception_ptr error;
        try {
            (*job)(band, thread);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (error && !error_) error_ = error;
        if (++finished_ == count_) done_.notify_one();
    }
}

void BandPool::work(int thread) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
        }
        takeBands(thread);
    }
}

}  // namespace platform
