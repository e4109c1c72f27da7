/*
 * Schedules a timer on the runtime that is current when it is made. start puts it on that
 * runtime's running list and sets its first due time, and the loop then calls service on each
 * update. stop, the last tick of a counted timer, or destruction takes it off the list. The count
 * and due time move on before any event is sent, so listeners see the new state.
 */
#include "platform/core/Timer.h"

#include <cmath>

#include "platform/core/Runtime.h"

namespace platform {

Timer::Timer(double delay, int repeatCount)
    : repeatCount(repeatCount), runtime_(Runtime::current()), delay_(delay) {}

Timer::~Timer() {
    // Ended before leaving the runtime, so a service call that is still dispatching sees the timer
    // as gone.
    lifetime_.end();
    if (Runtime* runtime = runtime_.get()) runtime->removeTimer(this);
}

// A delay of 16.7 gives 16. A zero, negative or NaN delay gives 0, so the timer is due again on
// each update.
long Timer::intervalMs() const {
    if (!(delay_ > 0)) return 0;
    return static_cast<long>(std::floor(delay_));
}

void Timer::setDelay(double delay) {
    delay_ = delay;
    if (running_) {
        stop();
        start();
    }
}

void Timer::start() {
    Runtime* runtime = runtime_.get();
    if (running_ || !runtime) return;
    running_ = true;
    next_ = runtime->now() + static_cast<double>(intervalMs());
    runtime->addTimer(this);
}

void Timer::stop() {
    if (!running_) return;
    running_ = false;
    if (Runtime* runtime = runtime_.get()) runtime->removeTimer(this);
}

void Timer::reset() {
    stop();
    currentCount_ = 0;
}

void Timer::service(double now) {
    if (!running_ || now < next_) return;
    next_ += static_cast<double>(intervalMs());
    ++currentCount_;
    if (repeatCount > 0 && currentCount_ >= repeatCount) {
        // Stopped before "timer" is sent, so a listener that calls start or reset acts on a
        // stopped timer.
        stop();
        const Lifetime::Watch alive = lifetime_.watch();
        Event tick(EventType::TIMER);
        dispatchEvent(tick);
        if (!alive) return;  // a listener destroyed the timer
        Event done(EventType::TIMER_COMPLETE);
        dispatchEvent(done);
    } else {
        Event tick(EventType::TIMER);
        dispatchEvent(tick);
    }
}

}  // namespace platform
