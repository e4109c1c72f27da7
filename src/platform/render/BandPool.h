#pragma once
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A few threads kept to draw the bands of one frame side by side. The thread
// that asks takes a band too, so a pool of n threads has at most n - 1 of its
// own, started when a job first asks for more than one band: a pool on a
// machine of one core starts none.
class BandPool {
public:
    // `threads` counts the caller; 0 takes as many as the cores this process
    // may run on (its affinity mask: `taskset -c 0,1` gives two).
    explicit BandPool(int threads = 0);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    // The threads that take bands, the caller included.
    int threads() const { return threads_; }

    // Calls job(i, thread) once for each i from 0 to n - 1, spread over the
    // threads, and returns when every call has returned. `thread` tells the
    // threads apart, from 0 (the caller) to threads() - 1: calls running at
    // once never share one. The first exception a call throws is thrown
    // here once all are done.
    using Job = std::function<void(int band, int thread)>;
    void run(int n, const Job& job);

    // The cores this process may run on (at least 1).
    static int coresAllowed();

private:
    // Starts workers until `wanted` threads (the caller included) can take bands.
    void start(int wanted);
    void work(int thread);
    // Takes the next band of the current job until none is left.
    void takeBands(int thread);

    int threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // The current job, its band count, the next band to take and how many
    // have been finished; `round` tells the workers a new job has come.
    const Job* job_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int finished_ = 0;
    std::uint64_t round_ = 0;
    bool stopping_ = false;
    std::exception_ptr error_;
};

}  // namespace platform
