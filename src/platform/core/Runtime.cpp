#include "platform/core/Runtime.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Timer.h"
#include "platform/core/EventDispatcher.h"

namespace platform {

Runtime& Runtime::instance() {
    static Runtime runtime;
    return runtime;
}

Runtime::Runtime() : rng_(std::random_device{}()) {}

void Runtime::post(std::function<void()> task) { posted_.push_back(std::move(task)); }

void Runtime::addTimer(Timer* t) {
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) timers_.push_back(t);
}

void Runtime::removeTimer(Timer* t) { timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end()); }

void Runtime::setAdvance(const void* owner, std::function<void(int)> advance) {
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

int Runtime::random(int n) {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

void Runtime::reset() {
    posted_.clear();
    // Running timers are stopped, not just forgotten: a forgotten one would
    // still count as running and ignore every later start().
    std::vector<Timer*> running = timers_;
    for (Timer* t : running) t->stop();
    timers_.clear();
    now_ = 0;
    lastUpdate_ = 0;
    updatedOnce_ = false;
}

void Runtime::update(double nowMs) {
    if (!(nowMs >= now_)) nowMs = now_;  // never backwards; NaN keeps the clock
    now_ = nowMs;
    int elapsed = updatedOnce_ ? static_cast<int>(std::floor(now_) - std::floor(lastUpdate_)) : 0;
    lastUpdate_ = now_;
    updatedOnce_ = true;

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

    if (advance_) {
        auto advance = advance_;  // the call may replace it
        advance(elapsed);
    }

    // "enterFrame" reaches every display object that listens, on the list or
    // not. One that an earlier listener in this round stopped listening or
    // destroyed is skipped; one that began listening waits for the next round.
    std::vector<EventDispatcher*> listeners = enterFrameListeners_;
    for (EventDispatcher* d : listeners) {
        if (std::find(enterFrameListeners_.begin(), enterFrameListeners_.end(), d) == enterFrameListeners_.end())
            continue;
        Event e(EventType::ENTER_FRAME);
        d->dispatchEvent(e);
    }
}

}  // namespace platform
