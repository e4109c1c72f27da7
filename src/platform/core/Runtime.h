#pragma once
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace platform {

class Timer;
class DisplayObject;
class Stage;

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

    void setStage(Stage* stage) { stage_ = stage; }
    Stage* stage() const { return stage_; }

    // The process-wide random generator: random(n) in 0..n-1, 0 without a draw when n <= 0.
    int random(int n);
    void seed(std::uint32_t seed) { rng_.seed(seed); }

    // Bookkeeping used by Timer and DisplayObject: the running timers, and
    // the display objects that listen for "enterFrame" (kept up to date by
    // the objects themselves, so an update never scans the others).
    void addTimer(Timer* t);
    void removeTimer(Timer* t);
    void addEnterFrameListener(DisplayObject* d);
    void removeEnterFrameListener(DisplayObject* d);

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
    std::vector<DisplayObject*> enterFrameListeners_;  // in the order they began listening
    Stage* stage_ = nullptr;
    std::mt19937 rng_;
};

}  // namespace platform
