/*
 * Tests for Timer, which ticks when Runtime::update reaches its next time. It fires at most once
 * per update and plans the next time from the previous one plus the interval. A delay is cut to
 * whole milliseconds, and on its last repeat the timer stops before sending TIMER and then
 * TIMER_COMPLETE. The tests also cover reset, a repeated start, setDelay, stopping from another
 * timer's tick, destruction during a tick, and a timer's tie to the runtime current at its making.
 * watch logs each event with the count and clock time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/core/Timer.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

class TimerTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;

    // Logs "timer<count>@<now>" (with "!" when the timer no longer runs) and
    // "complete<count>@<now>".
    void watch(Timer& t) {
        t.addEventListener(EventType::TIMER, ListenerKey{this, "t"}, [this, &t](Event&) {
            // "!" marks a tick sent after the timer already stopped, as on its last repeat.
            log.push_back("timer" + std::to_string(t.currentCount()) + (t.running() ? "" : "!") + "@" +
                          std::to_string(static_cast<int>(Runtime::current().now())));
        });
        t.addEventListener(EventType::TIMER_COMPLETE, ListenerKey{this, "c"}, [this, &t](Event&) {
            log.push_back("complete" + std::to_string(t.currentCount()) + "@" +
                          std::to_string(static_cast<int>(Runtime::current().now())));
        });
    }
    std::vector<std::string> log;
};

struct TimerCase {
    const char* name;
    double delay;
    int repeatCount;
    std::vector<double> updates;  // loop times after starting at 0
    std::vector<std::string> expected;
};

// Combines the logging fixture with a TimerCase parameter.
class TimerRules : public TimerTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerRules, FireAsTheLoopAdvances) {
    const TimerCase& c = GetParam();
    // The clock is set to 0 before the timer is made, so every case starts counting from 0.
    Runtime::current().update(0);
    Timer t(c.delay, c.repeatCount);
    watch(t);
    t.start();
    for (double now : c.updates) Runtime::current().update(now);
    EXPECT_EQ(log, c.expected);
}

// With a 30 ms delay and updates at 45, 59 and 60, the first tick comes at 45 and the next is due
// at 60, not 75. With repeat count 1, the single tick both stops the timer and completes it at 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerRules,
    ::testing::Values(
        // 30.9 ms runs every 30 ms.
        TimerCase{"IntervalCutToWholeMilliseconds", 30.9, 0, {29, 30, 59, 60}, {"timer1@30", "timer2@60"}},
        // The last tick stops the timer before "timer", then "timerComplete".
        TimerCase{"LastTickStopsThenTimerThenComplete", 10, 2, {10, 20, 30, 40},
                  {"timer1@10", "timer2!@20", "complete2@20"}},
        // A late update fires once; the next time is the previous plus one
        // interval, so the backlog drains one tick per update.
        TimerCase{"AtMostOnceAndCatchesUpByInterval", 10, 0, {35, 36, 37, 38, 50},
                  {"timer1@35", "timer2@36", "timer3@37", "timer4@50"}},
        TimerCase{"NextTimeFromPreviousNotFromFiring", 30, 0, {45, 59, 60}, {"timer1@45", "timer2@60"}},
        TimerCase{"RepeatCountOneCompletesAtOnce", 5, 1, {5, 10}, {"timer1!@5", "complete1@5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerTest, ResetStopsAndZeroesAndStartBeginsAnew) {
    Runtime::current().update(0);
    Timer t(10, 3);
    watch(t);
    t.start();
    Runtime::current().update(10);
    Runtime::current().update(20);
    // Reset after two ticks stops the timer and zeroes its count.
    t.reset();
    EXPECT_FALSE(t.running());
    EXPECT_EQ(t.currentCount(), 0);
    Runtime::current().update(30);  // stopped: nothing
    // Started again at 30, so the next tick is due at 40 and nothing fires at 35.
    t.start();
    Runtime::current().update(35);
    Runtime::current().update(40);
    EXPECT_EQ(log, (std::vector<std::string>{"timer1@10", "timer2@20", "timer1@40"}));
}

TEST_F(TimerTest, StartWhileRunningChangesNothing) {
    Runtime::current().update(0);
    Timer t(10);
    watch(t);
    t.start();
    Runtime::current().update(5);
    t.start();  // would move the next time to 15 if it restarted
    // The second start leaves the next time at 10.
    EXPECT_EQ(t.nextTime(), 10);
    Runtime::current().update(10);
    EXPECT_EQ(log, std::vector<std::string>{"timer1@10"});
}

TEST_F(TimerTest, StoppedFromAnotherTimersTickItDoesNotFire) {
    Runtime::current().update(0);
    Timer first(10), second(10);
    // Both timers are due at 10; second is stopped within the same update and never ticks.
    first.addEventListener(EventType::TIMER, ListenerKey{this, "stop"}, [&](Event&) { second.stop(); });
    watch(second);
    first.start();
    second.start();
    Runtime::current().update(10);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(second.currentCount(), 0);
}

TEST_F(TimerTest, TimerDestroyedByItsOwnLastTickSendsNoMore) {
    Runtime::current().update(0);
    auto t = std::make_unique<Timer>(10, 1);
    bool completed = false;
    // The listener destroys the timer during its only tick, and TIMER_COMPLETE is not sent
    // afterwards.
    t->addEventListener(EventType::TIMER, ListenerKey{this, "kill"}, [&](Event&) { t.reset(); });
    t->addEventListener(EventType::TIMER_COMPLETE, ListenerKey{this, "done"}, [&](Event&) { completed = true; });
    t->start();
    Runtime::current().update(10);
    EXPECT_FALSE(t);
    EXPECT_FALSE(completed);
}

TEST_F(TimerTest, DelayChangeRestartsARunningTimer) {
    Runtime::current().update(0);
    Timer t(10);
    watch(t);
    t.start();
    Runtime::current().update(8);
    // Changing the delay at 8 restarts the timer from 8, so the next tick is due at 28 and nothing
    // fires at 10.
    t.setDelay(20);
    Runtime::current().update(10);
    Runtime::current().update(28);
    EXPECT_EQ(log, std::vector<std::string>{"timer1@28"});
}

}  // namespace

namespace {

TEST_F(TimerTest, ATimerRunsOnTheRuntimeCurrentAtItsMakingAndOutlivesItSafely) {
    auto inner = std::make_unique<testsupport::RuntimeInPlace>();
    // Made while inner is current, so the timer belongs to inner's runtime.
    auto t = std::make_unique<Timer>(10);
    inner.reset();  // the fixture's runtime is current again
    watch(*t);
    t->start();  // no loop to run on: nothing happens
    EXPECT_FALSE(t->running());
    Runtime::current().update(10);
    EXPECT_TRUE(log.empty());
    t.reset();  // must not reach the runtime that is gone

    // Started on the fixture's runtime at 10, so it is due at 20 there.
    Timer running(10);
    running.start();
    auto other = std::make_unique<testsupport::RuntimeInPlace>();
    other->runtime.update(20);  // another runtime's loop does not fire it
    EXPECT_EQ(running.currentCount(), 0);
    other.reset();
    Runtime::current().update(20);
    // The fixture's own update at 20 fires it once.
    EXPECT_EQ(running.currentCount(), 1);
}

TEST_F(TimerTest, RunningTimersStopWhenTheirRuntimeGoes) {
    auto inner = std::make_unique<testsupport::RuntimeInPlace>();
    Timer t(10);
    t.start();
    EXPECT_TRUE(t.running());
    // Destroying the runtime stops its running timer.
    inner.reset();
    EXPECT_FALSE(t.running());
}

}  // namespace
