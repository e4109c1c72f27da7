#pragma once
#include <memory>

#include "platform/core/EventDispatcher.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Runtime.h"

namespace platform {

// A repeating timer serviced by the main loop. The interval is the delay cut
// to whole milliseconds. Each tick raises currentCount; on the last tick of a
// timer with a repeat count the timer stops itself, then sends "timer" and
// then "timerComplete". A due timer fires at most once per loop update and its
// next time is its previous time plus one interval.
//
// A timer runs on the runtime current when it is made (Runtime::current(),
// which must exist then) and keeps to that one; once that runtime is gone
// the timer reads as stopped and starting it does nothing.
class Timer : public EventDispatcher {
public:
    explicit Timer(double delay, int repeatCount = 0);
    ~Timer() override;

    double delay() const { return delay_; }
    void setDelay(double delay);  // a running timer restarts with the new interval
    int repeatCount = 0;
    int currentCount() const { return currentCount_; }
    bool running() const { return running_; }

    void start();  // does nothing while running
    void stop();
    void reset();  // stops and sets the count to 0

    // Called by the loop: fires once when due at `now`.
    void service(double now);
    double nextTime() const { return next_; }

private:
    long intervalMs() const;
    // Cleared when the timer is destroyed, so a tick whose "timer" listener
    // destroys the timer does not go on to send "timerComplete" from it.
    Lifetime lifetime_;
    Runtime::Handle runtime_;
    double delay_;
    int currentCount_ = 0;
    bool running_ = false;
    double next_ = 0;
};

}  // namespace platform
