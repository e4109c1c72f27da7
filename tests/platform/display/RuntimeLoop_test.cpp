#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/core/Timer.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

class CountingClip : public MovieClip {
public:
    CountingClip(Key key, std::vector<std::string>* log) : MovieClip(key), log_(log) {}
    static std::shared_ptr<CountingClip> create(std::vector<std::string>* log) {
        return std::make_shared<CountingClip>(Key{}, log);
    }
    int totalFrames() const override { return 5; }

protected:
    double frameRate() const override { return 100; }
    void renderFrame(int frame) override { log_->push_back("clip" + std::to_string(frame)); }

private:
    std::vector<std::string>* log_;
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
