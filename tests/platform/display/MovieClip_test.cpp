#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

// A clip with a given number of frames and frame rate that records the
// frames it is brought to.
class TestClip : public MovieClip {
public:
    TestClip(Key key, int frames, double rate) : MovieClip(key), frames_(frames), rate_(rate) {}
    static std::shared_ptr<TestClip> create(int frames, double rate) {
        return std::make_shared<TestClip>(Key{}, frames, rate);
    }
    int totalFrames() const override { return frames_; }
    std::vector<int> shown;
    std::function<void()> whenShown;  // after each frame it is brought to

protected:
    double frameRate() const override { return rate_; }
    void renderFrame(int frame) override {
        shown.push_back(frame);
        if (whenShown) whenShown();
    }

private:
    int frames_;
    double rate_;
};

class MovieClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        stage->advanceFromLoop(rt_.runtime);
        rt_.runtime.update(0);
    }
    std::shared_ptr<TestClip> onStage(int frames, double rate) {
        auto clip = TestClip::create(frames, rate);
        stage->addChild(clip);
        return clip;
    }
    void at(double now) { rt_.runtime.update(now); }
    testsupport::RuntimeInPlace rt_;
    std::shared_ptr<Stage> stage = Stage::create(100, 100);
};

TEST_F(MovieClipTest, AdvancesByElapsedTimeKeepingTheRemainder) {
    // 25 frames a second: 40 ms a frame. 100 ms gives two frames and keeps
    // 20 ms; the next 100 ms make 120 ms: three frames, nothing kept.
    auto clip = onStage(20, 25);
    clip->gotoAndPlay(1);
    at(100);
    EXPECT_EQ(clip->currentFrame(), 3);
    at(200);
    EXPECT_EQ(clip->currentFrame(), 6);
    at(240);
    EXPECT_EQ(clip->currentFrame(), 7);
}

TEST_F(MovieClipTest, WrapsFromTheLastFrameToTheFirst) {
    auto clip = onStage(10, 25);
    clip->gotoAndPlay(10);
    at(80);
    EXPECT_EQ(clip->currentFrame(), 2);
    EXPECT_EQ(clip->shown.back(), 2);
}

TEST_F(MovieClipTest, ARateTooSlowOrTooFastToTimeInMillisecondsNeverAdvances) {
    double now = 0;
    for (double rate : {1e-300, 1e-7, 2000.0, 1e300}) {
        auto clip = onStage(10, rate);
        clip->gotoAndPlay(1);
        at(now += 1e6);
        EXPECT_EQ(clip->currentFrame(), 1) << rate;
        stage->removeChild(clip.get());
    }
    auto clip = onStage(10, 0.5);  // slow but meant: two seconds a frame
    clip->gotoAndPlay(1);
    at(now += 4500);
    EXPECT_EQ(clip->currentFrame(), 3);
}

struct GotoCase {
    int requested;
    int expected;
};

class GotoClamps : public MovieClipTest, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(GotoClamps, IntoOneToTotalFrames) {
    auto clip = onStage(10, 25);
    clip->gotoAndStop(GetParam().requested);
    EXPECT_EQ(clip->currentFrame(), GetParam().expected);
    EXPECT_FALSE(clip->isPlaying());
    at(1000);
    EXPECT_EQ(clip->currentFrame(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, GotoClamps,
                         ::testing::Values(GotoCase{0, 1}, GotoCase{-3, 1}, GotoCase{100, 10}, GotoCase{4, 4}),
                         [](const auto& info) {
                             const int frame = info.param.requested;
                             return frame < 0 ? "FrameMinus" + std::to_string(-frame) : "Frame" + std::to_string(frame);
                         });

TEST_F(MovieClipTest, GotoAndPlayOnAStoppedClipPlaysOnFromThere) {
    auto clip = onStage(10, 25);
    clip->gotoAndStop(5);
    at(100);
    clip->gotoAndPlay(3);
    EXPECT_TRUE(clip->isPlaying());
    at(140);
    EXPECT_EQ(clip->currentFrame(), 4);
}

TEST_F(MovieClipTest, GotoAndPlayWhilePlayingKeepsTheAccumulator) {
    auto clip = onStage(10, 25);
    clip->gotoAndPlay(1);
    at(60);  // one frame, 20 ms kept
    clip->gotoAndPlay(5);
    at(80);  // 20 + 20 = one more frame
    EXPECT_EQ(clip->currentFrame(), 6);
}

TEST_F(MovieClipTest, ASingleFrameClipNeverPlays) {
    auto clip = onStage(1, 25);
    clip->gotoAndPlay(1);
    clip->play();
    EXPECT_FALSE(clip->isPlaying());
    at(1000);
    EXPECT_EQ(clip->currentFrame(), 1);
}

TEST_F(MovieClipTest, StopHoldsTheCurrentFrame) {
    auto clip = onStage(10, 25);
    clip->gotoAndPlay(1);
    at(40);
    clip->stop();
    at(400);
    EXPECT_EQ(clip->currentFrame(), 2);
}

TEST_F(MovieClipTest, NestedClipsPlayIndependently) {
    auto outer = onStage(10, 25);
    auto inner = TestClip::create(4, 10);
    outer->addChild(inner);
    outer->gotoAndPlay(1);
    inner->gotoAndPlay(1);
    at(200);
    EXPECT_EQ(outer->currentFrame(), 6);
    EXPECT_EQ(inner->currentFrame(), 3);
}

// A clip's turn may change the list it advances in: what is added waits for
// the next turn, what is removed still takes this one; and a turn may start
// another turn of the same list.
TEST_F(MovieClipTest, ChildrenAddedOrRemovedInATurnTakeTheirTurnsAsTheListWasWhenItBegan) {
    auto first = onStage(10, 10);
    auto removed = onStage(10, 10);
    auto added = TestClip::create(10, 10);
    for (const auto& c : {first, removed, added}) c->gotoAndPlay(1);
    first->whenShown = [&] {
        if (added->parent()) return;
        stage->removeChild(removed.get());
        stage->addChild(added);
    };
    at(100);
    EXPECT_EQ(removed->currentFrame(), 2) << "removed in the turn, it took it";
    EXPECT_EQ(added->currentFrame(), 1) << "added in the turn, it waits";
    at(200);
    EXPECT_EQ(added->currentFrame(), 2);
    EXPECT_EQ(removed->currentFrame(), 2) << "off the stage";

    bool again = true;
    first->whenShown = [&] {
        if (!std::exchange(again, false)) return;
        stage->advanceTime(100);  // within first's turn: every child, first too, takes one more
    };
    at(300);
    EXPECT_EQ(first->currentFrame(), 5);
    EXPECT_EQ(added->currentFrame(), 4);
}

}  // namespace
