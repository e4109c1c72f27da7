#include "platform/core/Runtime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/core/Timer.h"
#include "platform/core/EventDispatcher.h"

namespace platform {

namespace {

// The innermost scope of this thread; each scope links to the one it covers.
thread_local Runtime::Scope* innermost = nullptr;

// Frames fall on sums of 1000 / fps: a time that rounding put a hair past a
// frame still counts as on it.
constexpr double kFrameSlack = 1e-6;

}  // namespace

Runtime::Scope::Scope(Runtime& runtime) : runtime_(runtime), outer_(innermost) { innermost = this; }

Runtime::Scope::~Scope() {
    // Scopes usually end in the reverse order of their start; one that ends
    // early is just taken out of the chain.
    if (innermost == this) {
        innermost = outer_;
        return;
    }
    for (Scope* s = innermost; s; s = s->outer_) {
        if (s->outer_ == this) {
            s->outer_ = outer_;
            return;
        }
    }
}

Runtime& Runtime::current() {
    if (!innermost)
        throw std::logic_error(
            "No platform::Runtime is installed on this thread: whoever runs the game must own a Runtime and keep a "
            "Runtime::Scope of it alive while game code runs");
    return innermost->runtime_;
}

Runtime* Runtime::installed() { return innermost ? &innermost->runtime_ : nullptr; }

Runtime::Runtime() : rng_(std::random_device{}()) {}

Runtime::~Runtime() {
    // The services go first, the last made first, while the loop still
    // serves them.
    while (!services_.empty()) {
        std::shared_ptr<void> service = std::move(services_.back().second);
        services_.pop_back();
        service.reset();
    }
    // Running timers are stopped, not just forgotten, so they read as stopped.
    std::vector<Timer*> running = timers_;
    for (Timer* t : running) t->stop();
    // What still holds this runtime (timers, listening display objects, the
    // posted work destroyed below) finds it gone from here on.
    lifetime_.end();
}

std::shared_ptr<void> Runtime::findService(std::type_index type) const {
    for (const auto& [key, service] : services_)
        if (key == type) return service;
    return nullptr;
}

void Runtime::addService(std::type_index type, std::shared_ptr<void> service) {
    services_.emplace_back(type, std::move(service));
}

void Runtime::post(std::function<void()> task) { posted_.push_back(std::move(task)); }

void Runtime::addTimer(Timer* t) {
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) timers_.push_back(t);
}

void Runtime::removeTimer(Timer* t) { timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end()); }

void Runtime::setAdvance(const void* owner, std::function<bool(int)> advance) {
    advanceOwner_ = owner;
    advance_ = std::move(advance);
}

void Runtime::clearAdvance(const void* owner) {
    if (advanceOwner_ != owner) return;
    advanceOwner_ = nullptr;
    advance_ = nullptr;
}

void Runtime::addEnterFrameListener(EventDispatcher* d) {
    if (std::find(enterFrameListeners_.begin(), enterFrameListeners_.end(), d) == enterFrameListeners_.end())
        enterFrameListeners_.push_back(d);
}

void Runtime::removeEnterFrameListener(EventDispatcher* d) {
    enterFrameListeners_.erase(std::remove(enterFrameListeners_.begin(), enterFrameListeners_.end(), d),
                               enterFrameListeners_.end());
}

int Runtime::addUpdateHook(std::function<void(double now)> hook) {
    hooks_.emplace_back(nextHook_, std::move(hook));
    return nextHook_++;
}

void Runtime::removeUpdateHook(int handle) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [&](auto& h) { return h.first == handle; }),
                 hooks_.end());
}

void Runtime::setFrameRate(double fps) { frameInterval_ = fps > 0 ? 1000.0 / fps : 0; }

void Runtime::requestFrameFromAnyThread() {
    frameRequested_ = true;
    std::lock_guard<std::mutex> guard(wakerLock_);
    if (waker_) waker_();
}

void Runtime::setWaker(std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(wakerLock_);
    waker_ = std::move(wake);
}

double Runtime::frameAtOrBefore(double ms) const {
    const double frames = std::floor((ms - frame_) / frameInterval_ + kFrameSlack);
    return frames > 0 ? frame_ + frames * frameInterval_ : frame_;
}

void Runtime::catchUp(double ms) {
    if (!(frameInterval_ > 0) || !updatedOnce_) return;
    // Only frames that had nothing due are passed over.
    const double frame = std::min(frameAtOrBefore(ms), nextUpdate() - frameInterval_);
    if (!(frame > frame_)) return;
    frame_ = frame;
    now_ = std::max(now_, frame_);
    // Those frames would have advanced only clips that cannot be seen: they
    // take that time now, in one step, before anything else runs.
    const int elapsed = static_cast<int>(std::floor(frame_) - std::floor(lastUpdate_));
    lastUpdate_ = frame_;
    if (advance_ && elapsed > 0) {
        auto advance = advance_;  // the call may replace it
        clipsPlaying_ = advance(elapsed);
    }
}

double Runtime::nextUpdate() const {
    if (!(frameInterval_ > 0) || !updatedOnce_) return now_;
    const double next = frame_ + frameInterval_;
    if (frameRequested_ || !posted_.empty() || clipsPlaying_ || enterFrameSent_ || !enterFrameListeners_.empty())
        return next;
    double earliest = std::numeric_limits<double>::infinity();
    for (const Timer* t : timers_) earliest = std::min(earliest, t->nextTime());
    if (!(earliest > next)) return next;
    if (std::isinf(earliest)) return earliest;
    return next + std::ceil((earliest - next) / frameInterval_ - kFrameSlack) * frameInterval_;
}

int Runtime::random(int n) {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

void Runtime::update(double nowMs) {
    if (!(nowMs >= now_)) nowMs = now_;  // never backwards; NaN keeps the clock
    // Frames the loop slept through first, so that this update's clips count
    // time from the frame before it, as they would had every frame run.
    catchUp(nowMs);
    now_ = nowMs;
    if (frameInterval_ > 0) frame_ = updatedOnce_ ? frameAtOrBefore(now_) : now_;
    int elapsed = updatedOnce_ ? static_cast<int>(std::floor(now_) - std::floor(lastUpdate_)) : 0;
    lastUpdate_ = now_;
    updatedOnce_ = true;
    // A frame asked for from here on is the next update's.
    frameRequested_ = false;

    auto hooks = hooks_;
    for (auto& h : hooks) h.second(now_);

    // Work posted before this update; what it posts waits for the next one.
    std::vector<std::function<void()>> work;
    work.swap(posted_);
    for (auto& task : work) task();

    // Each due timer fires at most once. A timer stopped by an earlier one in
    // this round is skipped; one started during the round waits.
    std::vector<Timer*> due = timers_;
    for (Timer* t : due)
        if (std::find(timers_.begin(), timers_.end(), t) != timers_.end()) t->service(now_);

    clipsPlaying_ = false;
    if (advance_) {
        auto advance = advance_;  // the call may replace it
        clipsPlaying_ = advance(elapsed);
    }

    // "enterFrame" reaches every display object that listens, on the list or
    // not. One that an earlier listener in this round stopped listening or
    // destroyed is skipped; one that began listening waits for the next round.
    std::vector<EventDispatcher*> listeners = enterFrameListeners_;
    // A listener may have started a clip or stopped listening: the next
    // frame looks again.
    enterFrameSent_ = !listeners.empty();
    for (EventDispatcher* d : listeners) {
        if (std::find(enterFrameListeners_.begin(), enterFrameListeners_.end(), d) == enterFrameListeners_.end())
            continue;
        Event e(EventType::ENTER_FRAME);
        d->dispatchEvent(e);
    }
}

}  // namespace platform
