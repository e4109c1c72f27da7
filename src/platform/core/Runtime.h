#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/Lifetime.h"

namespace platform {

class Timer;
class EventDispatcher;

// Frames (and updates) a second of a window whose attributes name no rate of
// their own, of its stage and of its loop: the rate the game is made for.
inline constexpr int kDefaultFrameRate = 30;

// The single-threaded heart of one running game: the current time, posted
// work (load completions, sound completions), timers, movie clips and
// "enterFrame". One update runs, in order: posted work, due timers (each at
// most once), playing clips advance by the elapsed time, then "enterFrame" to
// everyone listening. Rendering is the caller's business (the window or a
// test).
//
// A loop with a frame rate (the window's) runs updates only on frames and
// only when something is due (see nextUpdate); it sleeps in between.
//
// Whoever runs a game owns its runtime (the process entry, a test harness)
// and hands it to the platform objects it makes (window, stage, sound). What
// game code makes with no such parameter (a timer, a display object that
// listens for "enterFrame", a request to the asset system) reaches the
// runtime that the owner installed for this thread with a Scope:
//
//   platform::Runtime runtime;
//   platform::Runtime::Scope scope(runtime);  // Runtime::current() is `runtime`
//
// The runtime also owns the per-game state of the layers above it (the asset
// system, the glyph cache, the font registry, ...) as services: one object of
// each type, made on first use and destroyed with the runtime, the last made
// first. A new runtime therefore starts with clean state.
class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Installs a runtime (which must outlive the scope) as this thread's
    // current one for the scope's lifetime; the one installed before comes
    // back when it ends.
    class Scope {
    public:
        explicit Scope(Runtime& runtime);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class Runtime;
        Runtime& runtime_;
        Scope* outer_;
    };

    // The runtime of the innermost scope alive on this thread. Throws
    // std::logic_error when there is none.
    static Runtime& current();
    // The same, or null when no scope is alive on this thread.
    static Runtime* installed();

    // A runtime held by an object that may outlive it (a timer, a display
    // object listening for "enterFrame", a stage): get() is null once the
    // runtime is gone, so late teardown never reaches into a dead one.
    class Handle {
    public:
        Handle() = default;
        explicit Handle(Runtime& runtime) : runtime_(&runtime), alive_(runtime.lifetime_.watch()) {}
        Runtime* get() const { return alive_ ? runtime_ : nullptr; }
        // Whether a runtime was ever taken (alive or not).
        bool held() const { return runtime_ != nullptr; }

    private:
        Runtime* runtime_ = nullptr;
        Lifetime::Watch alive_;
    };

    // This runtime's service of type T, made on first use from the runtime
    // (`T(Runtime&)`) or, when T has no such constructor, by default.
    template <class T>
    T& service() {
        return *sharedService<T>();
    }
    // The same, shared: for what may outlive the runtime and must keep the
    // service (or, held weakly, learn that it is gone).
    template <class T>
    std::shared_ptr<T> sharedService() {
        if (std::shared_ptr<void> found = findService(typeid(T))) return std::static_pointer_cast<T>(found);
        std::shared_ptr<T> made;
        if constexpr (std::is_constructible_v<T, Runtime&>)
            made = std::make_shared<T>(*this);
        else
            made = std::make_shared<T>();
        // Making T may have made the services it uses: they come first in
        // the list, so they go after it.
        addService(typeid(T), made);
        return made;
    }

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
    // elapsed milliseconds and tells whether a clip in it that can be seen
    // still plays. One at a time: a new one replaces the old; clearing names
    // the owner, so a stale owner cannot clear a newer one.
    void setAdvance(const void* owner, std::function<bool(int elapsedMs)> advance);
    void clearAdvance(const void* owner);
    const void* advanceOwner() const { return advanceOwner_; }

    // The loop's frames: 1000 / fps ms apart, counted from the first update.
    // Without a frame rate (0, the default) every update stands alone and
    // nextUpdate() is now().
    void setFrameRate(double fps);
    // When the loop must run its next update: the next frame when a frame
    // is wanted (posted work, "enterFrame" listeners, a playing clip that
    // can be seen, a requested frame, or the frame after one that sent
    // "enterFrame"); else the first frame at or after the earliest running
    // timer's time, so a timer still fires at most once a frame; else never
    // (infinity). The loop sleeps until then, or until input arrives.
    double nextUpdate() const;
    // Something outside this bookkeeping changed what is shown or heard
    // (input, a resized window): the next frame runs an update. The first
    // from the game thread; the second from any thread, which also wakes a
    // loop asleep in its wait through the waker the loop installed.
    void requestFrame() { frameRequested_ = true; }
    void requestFrameFromAnyThread();
    void setWaker(std::function<void()> wake);
    // The loop woke at `ms` between updates: the clock moves on to the last
    // frame at or before it that had nothing due, where it would stand had
    // every frame run, so that what input starts now (a timer, a clip)
    // counts from there; clips that cannot be seen, which played on while the
    // loop slept, advance by the frames passed.
    void catchUp(double ms);

    // The game's random generator: random(n) in 0..n-1, 0 without a draw when n <= 0.
    int random(int n);
    void seed(std::uint32_t seed) { rng_.seed(seed); }

    // Bookkeeping used by Timer and DisplayObject: the running timers, and
    // the display objects that listen for "enterFrame" (kept up to date by
    // the objects themselves, so an update never scans the others).
    void addTimer(Timer* t);
    void removeTimer(Timer* t);
    void addEnterFrameListener(EventDispatcher* d);
    void removeEnterFrameListener(EventDispatcher* d);

private:
    std::shared_ptr<void> findService(std::type_index type) const;
    double frameAtOrBefore(double ms) const;
    void addService(std::type_index type, std::shared_ptr<void> service);

    double now_ = 0;
    double lastUpdate_ = 0;
    bool updatedOnce_ = false;
    std::vector<std::function<void()>> posted_;
    std::vector<Timer*> timers_;
    std::vector<std::pair<int, std::function<void(double)>>> hooks_;
    int nextHook_ = 1;
    std::vector<EventDispatcher*> enterFrameListeners_;  // in the order they began listening
    const void* advanceOwner_ = nullptr;
    std::function<bool(int)> advance_;
    // The loop's frames (see nextUpdate).
    double frameInterval_ = 0;    // ms; 0 without a frame rate
    double frame_ = 0;            // the last frame the clock reached
    bool clipsPlaying_ = false;   // a clip that can be seen played after the last advance
    bool enterFrameSent_ = false; // the last update sent "enterFrame"
    std::atomic<bool> frameRequested_{false};
    std::mutex wakerLock_;
    std::function<void()> waker_;
    std::mt19937 rng_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> services_;  // in the order they were made
    Lifetime lifetime_;  // ended first on destruction, before anything else goes
};

}  // namespace platform
