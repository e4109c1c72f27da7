#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/core/Timer.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

class CountingClip : public MovieClip {
public:
    CountingClip(Key key, std::vector<std::string>* log, int frames) : MovieClip(key), log_(log), frames_(frames) {}
    static std::shared_ptr<CountingClip> create(std::vector<std::string>* log, int frames = 5) {
        return std::make_shared<CountingClip>(Key{}, log, frames);
    }
    int totalFrames() const override { return frames_; }

protected:
    double frameRate() const override { return 100; }
    void renderFrame(int frame) override { log_->push_back("clip" + std::to_string(frame)); }

private:
    std::vector<std::string>* log_;
    int frames_;
};

class RuntimeTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
    std::vector<std::string> log;
};

TEST_F(RuntimeTest, OneUpdateRunsPostedWorkTimersClipsThenEnterFrame) {
    auto stage = Stage::create(10, 10);
    Runtime& rt = Runtime::current();
    stage->advanceFromLoop(rt);
    rt.update(0);
    auto clip = CountingClip::create(&log);
    stage->addChild(clip);
    clip->gotoAndPlay(1);
    log.clear();

    Timer timer(10);
    timer.addEventListener(EventType::TIMER, ListenerKey{this, "t"}, [&](Event&) { log.push_back("timer"); });
    timer.start();
    // An object off the display list still hears "enterFrame".
    auto offList = Sprite::create();
    offList->addEventListener(EventType::ENTER_FRAME, ListenerKey{this, "f"},
                              [&](Event&) { log.push_back("enterFrame"); });
    rt.post([&] {
        log.push_back("posted");
        rt.post([&] { log.push_back("posted later"); });  // waits for the next update
    });
    int hook = rt.addUpdateHook([&](double now) { log.push_back("hook" + std::to_string(int(now))); });
    EXPECT_TRUE(log.empty());  // posting never runs the work at once

    rt.update(10);
    EXPECT_EQ(log, (std::vector<std::string>{"hook10", "posted", "timer", "clip2", "enterFrame"}));
    log.clear();
    rt.removeUpdateHook(hook);
    rt.update(15);
    EXPECT_EQ(log, (std::vector<std::string>{"posted later", "enterFrame"}));
}

TEST_F(RuntimeTest, EnterFrameSkipsObjectsDestroyedOrSilencedEarlierInTheRound) {
    Runtime& rt = Runtime::current();
    auto first = Sprite::create();
    auto doomed = Sprite::create();
    auto silenced = Sprite::create();
    auto late = Sprite::create();
    first->addEventListener(EventType::ENTER_FRAME, ListenerKey{this, "f"}, [&](Event&) {
        log.push_back("first");
        doomed.reset();
        silenced->removeEventListener(EventType::ENTER_FRAME, ListenerKey{this, "s"});
        late->addEventListener(EventType::ENTER_FRAME, ListenerKey{this, "l"}, [&](Event&) { log.push_back("late"); });
    });
    doomed->addEventListener(EventType::ENTER_FRAME, ListenerKey{this, "d"}, [&](Event&) { log.push_back("doomed"); });
    silenced->addEventListener(EventType::ENTER_FRAME, ListenerKey{this, "s"},
                               [&](Event&) { log.push_back("silenced"); });
    rt.update(10);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    log.clear();
    rt.update(20);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

// The loop's schedule at 30 frames a second: frames every 100/3 ms from the
// first update, which is at 0.
class RuntimeSchedule : public RuntimeTest {
protected:
    RuntimeSchedule() {
        rt.setFrameRate(30);
        rt.update(0);
    }
    static double frame(int n) { return n * 100.0 / 3; }
    Runtime& rt = Runtime::current();
    const double never = std::numeric_limits<double>::infinity();
};

// With only timers running the loop sleeps until the frame on which the
// earliest one is due: timers still fire on frames, at most once a frame.
TEST_F(RuntimeSchedule, TimersAloneWakeTheLoopOnTheFrameTheyAreDueOn) {
    EXPECT_EQ(rt.nextUpdate(), never) << "nothing due: the loop sleeps until input";

    struct Case {
        double delay;
        int frame;  // the frame on which the timer first fires
    };
    // 33.9 is cut to 33 ms, which the first frame (33.3) passes; 34 is not.
    for (const Case c : {Case{10, 1}, Case{33.9, 1}, Case{34, 2}, Case{100, 3}, Case{1000, 30}, Case{1001, 31}}) {
        SCOPED_TRACE(c.delay);
        const double start = rt.now();
        Timer timer(c.delay);
        int ticks = 0;
        timer.addEventListener(EventType::TIMER, ListenerKey{this, "t"}, [&](Event&) { ++ticks; });
        timer.start();
        EXPECT_NEAR(rt.nextUpdate(), start + frame(c.frame), 1e-9);
        EXPECT_GT(timer.nextTime(), start + frame(c.frame - 1)) << "not due a frame earlier";
        rt.update(rt.nextUpdate());
        EXPECT_EQ(ticks, 1);
        timer.stop();
        EXPECT_EQ(rt.nextUpdate(), never);
    }

    // Two timers: the earlier one decides; a timer of 10 ms fires once on
    // each frame, not three times.
    Timer slow(500), fast(10);
    int fastTicks = 0;
    fast.addEventListener(EventType::TIMER, ListenerKey{this, "f"}, [&](Event&) { ++fastTicks; });
    slow.start();
    fast.start();
    const double start = rt.now();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(rt.nextUpdate(), start + frame(i), 1e-9);
        rt.update(rt.nextUpdate());
    }
    EXPECT_EQ(fastTicks, 3);
    fast.stop();
    EXPECT_NEAR(rt.nextUpdate(), start + frame(15), 1e-9);
}

// What the game sees every frame keeps the loop running every frame:
// "enterFrame" listeners (and the frame after the last one left, whose
// handler may have started something), clips playing on the stage, posted
// work and frames asked for.
TEST_F(RuntimeSchedule, FramesRunWhileSomethingWatchesOrPlays) {
    auto stage = Stage::create(10, 10);
    stage->advanceFromLoop(rt);
    rt.update(frame(1));
    EXPECT_EQ(rt.nextUpdate(), never);

    auto listener = Sprite::create();
    int frames = 0;
    listener->addEventListener(EventType::ENTER_FRAME, ListenerKey{this, "f"}, [&](Event&) {
        if (++frames == 2) listener->removeEventListener(EventType::ENTER_FRAME, ListenerKey{this, "f"});
    });
    EXPECT_NEAR(rt.nextUpdate(), frame(2), 1e-9);
    rt.update(frame(2));
    EXPECT_NEAR(rt.nextUpdate(), frame(3), 1e-9);
    rt.update(frame(3));  // the listener leaves
    EXPECT_NEAR(rt.nextUpdate(), frame(4), 1e-9) << "one more frame after the last \"enterFrame\"";
    rt.update(frame(4));
    EXPECT_EQ(rt.nextUpdate(), never);
    EXPECT_EQ(frames, 2);

    // A clip plays only on the stage: off it, a playing clip wants nothing.
    auto clip = CountingClip::create(&log);
    clip->gotoAndPlay(1);
    rt.update(frame(5));
    EXPECT_EQ(rt.nextUpdate(), never);
    auto holder = Sprite::create();
    holder->addChild(clip);
    stage->addChild(holder);
    rt.requestFrame();  // what added it (input) asks for the frame
    EXPECT_NEAR(rt.nextUpdate(), frame(6), 1e-9);
    rt.update(frame(6));
    EXPECT_NEAR(rt.nextUpdate(), frame(7), 1e-9) << "a playing clip nested on the stage";
    clip->stop();
    rt.update(frame(7));
    EXPECT_EQ(rt.nextUpdate(), never);

    // Posted work and requested frames are the next frame's.
    rt.post([] {});
    EXPECT_NEAR(rt.nextUpdate(), frame(8), 1e-9);
    rt.update(frame(8));
    EXPECT_EQ(rt.nextUpdate(), never);
    rt.requestFrame();
    EXPECT_NEAR(rt.nextUpdate(), frame(9), 1e-9);
    rt.update(frame(9));
    EXPECT_EQ(rt.nextUpdate(), never);
}

// Waking between frames, the clock moves on to the last frame passed, where
// it would stand had every frame run: a timer started by input counts from
// there, a clip started by input counts one frame's time on its first
// update, and a requested frame comes on the next frame, not at once. A
// frame that was due is never passed over.
TEST_F(RuntimeSchedule, InputAfterASleepCountsFromTheLastFramePassed) {
    auto stage = Stage::create(10, 10);
    stage->advanceFromLoop(rt);
    rt.update(frame(1));

    rt.catchUp(frame(300) + 20);  // ten seconds of sleep, then a click
    EXPECT_NEAR(rt.now(), frame(300), 1e-9);
    Timer timer(100);
    int ticks = 0;
    timer.addEventListener(EventType::TIMER, ListenerKey{this, "t"}, [&](Event&) { ++ticks; });
    timer.start();
    auto clip = CountingClip::create(&log, 1000);  // 100 frames a second
    stage->addChild(clip);
    clip->gotoAndPlay(1);
    rt.requestFrame();
    EXPECT_NEAR(rt.nextUpdate(), frame(301), 1e-9);

    log.clear();
    rt.update(frame(301) + 0.5);
    EXPECT_EQ(clip->currentFrame(), 4) << "33 ms at 100 frames a second, not ten seconds";
    EXPECT_EQ(ticks, 0);
    // The clip plays: frames follow, and a late one keeps time.
    EXPECT_NEAR(rt.nextUpdate(), frame(302), 1e-9);
    rt.catchUp(frame(303) + 1);
    EXPECT_NEAR(rt.nextUpdate(), frame(302), 1e-9) << "a due frame stays due";
    rt.update(frame(303) + 1);
    EXPECT_EQ(clip->currentFrame(), 4 + 7) << "68 ms more and the 3 left over";
    EXPECT_EQ(ticks, 1) << "the timer started at frame 300 was due at frame 303";
    EXPECT_NEAR(rt.nextUpdate(), frame(304), 1e-9);
}

// A playing clip that cannot be seen (hidden, or inside something hidden)
// lets the loop sleep, yet keeps its time: when the loop wakes it advances by
// the frames slept through, and stands where every frame would have taken it.
TEST_F(RuntimeSchedule, HiddenClipsLetTheLoopSleepAndKeepTheirTime) {
    auto stage = Stage::create(10, 10);
    stage->advanceFromLoop(rt);
    auto holder = Sprite::create();
    holder->visible = false;
    auto clip = CountingClip::create(&log, 1000);  // 100 frames a second
    holder->addChild(clip);
    stage->addChild(holder);
    clip->gotoAndPlay(1);
    rt.update(frame(1));
    EXPECT_EQ(clip->currentFrame(), 4);
    EXPECT_EQ(rt.nextUpdate(), never);

    rt.catchUp(frame(31) + 5);  // a second later, input
    EXPECT_EQ(clip->currentFrame(), 104);
    holder->visible = true;
    rt.requestFrame();
    rt.update(rt.nextUpdate());
    EXPECT_NEAR(rt.now(), frame(32), 1e-9);
    EXPECT_EQ(clip->currentFrame(), 107) << "1066 ms at 100 frames a second";
    EXPECT_NEAR(rt.nextUpdate(), frame(33), 1e-9) << "now seen, it plays every frame";
}

// A thread other than the loop's (a sound device) asks for a frame: the
// waker the loop installed runs, and the next frame is due.
TEST_F(RuntimeSchedule, AnotherThreadWakesTheLoop) {
    std::atomic<int> wakes{0};
    rt.setWaker([&] { ++wakes; });
    std::thread([&] { rt.requestFrameFromAnyThread(); }).join();
    EXPECT_EQ(wakes, 1);
    EXPECT_NEAR(rt.nextUpdate(), frame(1), 1e-9);
    rt.update(frame(1));
    EXPECT_EQ(rt.nextUpdate(), never);
    rt.setWaker(nullptr);
    rt.requestFrameFromAnyThread();
    EXPECT_EQ(wakes, 1);
}

}  // namespace

namespace {

TEST(RuntimeOwners, ObjectsOutlivingTheirRuntimeLetGoOfIt) {
    auto stage = Stage::create(10, 10);
    auto listener = Sprite::create();
    int frames = 0;
    {
        Runtime runtime;
        Runtime::Scope scope(runtime);
        stage->advanceFromLoop(runtime);
        EXPECT_TRUE(stage->advancedByLoop());
        listener->addEventListener(EventType::ENTER_FRAME, ListenerKey{&frames, "f"}, [&](Event&) { ++frames; });
        runtime.update(10);
        EXPECT_EQ(frames, 1);
    }
    EXPECT_FALSE(stage->advancedByLoop());
    // Stopping and destruction go to the runtime that is gone: nothing happens.
    listener->removeEventListener(EventType::ENTER_FRAME, ListenerKey{&frames, "f"});
    stage.reset();

    // Listening again later takes the runtime current then; the listener
    // outlives that one too.
    Runtime next;
    Runtime::Scope scope(next);
    listener->addEventListener(EventType::ENTER_FRAME, ListenerKey{&frames, "g"}, [&](Event&) { ++frames; });
    next.update(10);
    EXPECT_EQ(frames, 2);
}

}  // namespace
