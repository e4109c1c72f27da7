#pragma once
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace platform {

class Timer;
class EventDispatcher;

// The single-threaded heart of the player: the current time, posted work
// (load completions, sound completions), timers, movie clips and "enterFrame".
// One update runs, in order: posted work, due timers (each at most once),
// playing clips advance by the elapsed time, then "enterFrame" to everyone
// listening. Rendering is the caller's business (the window or a test).
class Runtime {
public:
    static Runtime& instance();

    // Milliseconds on the loop's clock; stays fixed during one update.
    double now() const { return now_; }
    void setNow(double ms) { now_ = ms; }

    // Runs `task` on a later update, never inside the calling code.
    void post(std::function<void()> task);
    bool hasPostedWork() const { return !posted_.empty(); }

    // One update at time `nowMs` (never earlier than the previous one).
    void update(double nowMs);

    // Called at the start of every update with the update's time (the audio
    // mixer delivers "soundComplete" through this). Returns a handle for removal.
    int addUpdateHook(std::function<void(double now)> hook);
    void removeUpdateHook(int handle);

    // The tree whose movie clips advance on every update (the window's
    // stage), given as its owner and the call that advances it by the
    // elapsed milliseconds. One at a time: a new one replaces the old;
    // clearing names the owner, so a stale owner cannot clear a newer one.
    void setAdvance(const void* owner, std::function<void(int elapsedMs)> advance);
    void clearAdvance(const void* owner);
    const void* advanceOwner() const { return advanceOwner_; }

    // The process-wide random generator: random(n) in 0..n-1, 0 without a draw when n <= 0.
    int random(int n);
    void seed(std::uint32_t seed) { rng_.seed(seed); }

    // Bookkeeping used by Timer and DisplayObject: the running timers, and
    // the display objects that listen for "enterFrame" (kept up to date by
    // the objects themselves, so an update never scans the others).
    void addTimer(Timer* t);
    void removeTimer(Timer* t);
    void addEnterFrameListener(EventDispatcher* d);
    void removeEnterFrameListener(EventDispatcher* d);

    // Forgets posted work and the clock; used between tests.
    void reset();

private:
    Runtime();
    double now_ = 0;
    double lastUpdate_ = 0;
    bool updatedOnce_ = false;
    std::vector<std::function<void()>> posted_;
    std::vector<Timer*> timers_;
    std::vector<std::pair<int, std::function<void(double)>>> hooks_;
    int nextHook_ = 1;
    std::vector<EventDispatcher*> enterFrameListeners_;  // in the order they began listening
    const void* advanceOwner_ = nullptr;
    std::function<void(int)> advance_;
    std::mt19937 rng_;
};

}  // namespace platform
