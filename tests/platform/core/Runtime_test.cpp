#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/core/Timer.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"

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
    void SetUp() override { Runtime::instance().reset(); }
    void TearDown() override { Runtime::instance().reset(); }
    std::vector<std::string> log;
};

TEST_F(RuntimeTest, OneUpdateRunsPostedWorkTimersClipsThenEnterFrame) {
    auto stage = Stage::create(10, 10);
    Runtime& rt = Runtime::instance();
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
    Runtime& rt = Runtime::instance();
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

TEST_F(RuntimeTest, ClockNeverRunsBackwards) {
    Runtime& rt = Runtime::instance();
    rt.update(100);
    rt.update(50);
    EXPECT_EQ(rt.now(), 100);
    rt.update(std::nan(""));
    EXPECT_EQ(rt.now(), 100);
}

TEST_F(RuntimeTest, RandomStaysInRangeAndDrawsNothingForEmptyRanges) {
    Runtime& rt = Runtime::instance();
    rt.seed(7);
    EXPECT_EQ(rt.random(0), 0);
    EXPECT_EQ(rt.random(-4), 0);
    for (int i = 0; i < 200; ++i) {
        int v = rt.random(3);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);
    }
}

}  // namespace
