/*
 * Checks MyLoading, which takes the root clip of the "loading" library, stops that clip and its
 * first child, and then plays it under loadingStart, loadingNext and an ENTER_FRAME listener. Each
 * test writes a manifest and a generated animation into the temporary folder and loads them
 * through Assets. The test then moves the runtime clock by hand with update, so at 10 frames a
 * second one 100 ms step is one frame. The step tables trace the expected current frame, whether
 * the second and third children are visible, and whether the listener is still attached. The last
 * test runs the same path against the sample game's own library.
 */
#include <gtest/gtest.h>

#include "shell/MyLoading.h"
#include "support/TempWorkDir.h"
#include "support/AnimTestData.h"
#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"
#include "platform/display/Stage.h"
#include "support/RuntimeInPlace.h"

using namespace animtest;

namespace {

// Library "loading" as a manifest on disk: the root holds the animated clip,
// whose first child is a clip and whose second and third children are
// drawings. 10 frames a second, so one update of 100 ms is one frame.
class MyLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library type is registered with the current Assets before any manifest names it.
        platform::AnimateLibrary::registerType(platform::Assets::current());
        stage = platform::Stage::create(800, 600);
        stage->advanceFromLoop(rt_.runtime);
    }
    void TearDown() override { stage.reset(); }

    // Writes and loads the library; `animated` is the symbol at depth 1 of the root.
    void loadLibrary(const J& symbols) {
        // The 10 is the frame rate that makes one 100 ms update equal one frame.
        TempWorkDir::write("loading/anim.json", data(symbols, 0, 10).dump());
        J manifest = {{"libraryType", platform::AnimateLibrary::CLASS_NAME},
                      {"libraryArgs", {"anim.json"}},
                      {"assets", J::array({{{"id", "anim.json"}, {"path", "anim.json"}, {"type", "TEXT"}}})}};
        TempWorkDir::write("loading/library.json", manifest.dump());
        // Maps "loading", the library name MyLoading looks up, to the manifest just written.
        platform::Assets::current().setLibraryPath("loading", "loading/library.json");
        platform::Assets::current().loadLibrary("loading");
        // Runs one runtime pass without moving the clock, after the library load is requested.
        update(0);
    }

    // An animated clip of `frames` frames with `children` drawings above its first child clip.
    void loadAnimation(int frames, int children = 2) {
        // The first child is symbol 3, a four-frame clip. Each drawing added after it is symbol 4,
        // the square.
        J objects = J::array({create(1, 3, 1)});
        for (int i = 0; i < children; ++i) objects.push_back(create(2 + i, 4, 2 + i));
        J animFrames = emptyFrames(frames);
        // Only the first frame places objects; every other frame is empty.
        animFrames[0] = frame(objects);
        // Symbol 1, the root, places symbol 2, the animated clip, at depth 1.
        loadLibrary(J::array({sprite(1, J::array({frame(J::array({create(1, 2, 1)}))})), sprite(2, animFrames),
                              sprite(3, emptyFrames(4)), square(4)}));
    }

    std::shared_ptr<MyLoading> make() {
        auto l = MyLoading::create();
        stage->addChild(l);
        return l;
    }

    void update(double ms) {
        now += ms;
        platform::Runtime::current().update(now);
    }

    // True while the loader's ENTER_FRAME handler is attached to the clip. The tests read its
    // removal as the animation having come to rest.
    bool listening(const MyLoading& l) const {
        return l.loading->hasEventListener(platform::EventType::ENTER_FRAME, EventDispatcherKey(l));
    }
    static platform::ListenerKey EventDispatcherKey(const MyLoading& l) {
        return platform::EventDispatcher::keyOf(const_cast<MyLoading*>(&l), &MyLoading::onEnterFrame_loading);
    }

    testsupport::RuntimeInPlace rt_;
    TempWorkDir dir;
    std::shared_ptr<platform::Stage> stage;
    double now = 0;
};

}  // namespace

TEST_F(MyLoadingTest, TakesTheRootsFirstClipAndStopsIt) {
    loadAnimation(12);
    auto l = make();
    ASSERT_TRUE(l->loading);
    // The clip is the loader's first child.
    EXPECT_EQ(l->getChildAt(0), l->loading.get());
    EXPECT_FALSE(l->loading->isPlaying());
    auto* first = dynamic_cast<platform::MovieClip*>(l->loading->getChildAt(0));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isPlaying());
}

TEST_F(MyLoadingTest, HeldOnFrameOneUntilNext) {
    loadAnimation(12);
    auto l = make();
    l->loadingStart();
    // Thirty frames of time pass with no loadingNext. The clip stays on frame 1 while the listener
    // stays attached and loadingF stays set.
    for (int i = 0; i < 30; ++i) update(100);
    EXPECT_EQ(l->loading->currentFrame(), 1);
    EXPECT_TRUE(l->loadingF);
    EXPECT_TRUE(listening(*l));
}

TEST_F(MyLoadingTest, PlaysFromFrameThreeAndRestsOnTheSecondToLast) {
    loadAnimation(12);
    auto l = make();
    l->loadingStart();
    update(100);
    // loadingNext jumps to frame 3 and plays on from there.
    l->loadingNext();
    EXPECT_EQ(l->loading->currentFrame(), 3);
    // Frames 5 to 7 hide the second child, and from frame 8 the third child is hidden instead. On
    // frame 11, the second-to-last of 12, the listener is removed and the clip stays there from
    // then on.
    struct Step { int frame; bool second, third, listening; } steps[] = {
        {4, true, true, true},   {5, false, true, true}, {6, false, true, true},  {7, false, true, true},
        {8, true, false, true},  {9, true, false, true}, {10, true, false, true}, {11, true, false, false},
        {11, true, false, false}, {11, true, false, false},
    };
    for (const auto& s : steps) {
        update(100);
        EXPECT_EQ(l->loading->currentFrame(), s.frame);
        EXPECT_EQ(l->loading->getChildAt(1)->visible, s.second) << s.frame;
        EXPECT_EQ(l->loading->getChildAt(2)->visible, s.third) << s.frame;
        EXPECT_EQ(listening(*l), s.listening) << s.frame;
    }
    EXPECT_FALSE(l->loading->isPlaying());
}

TEST_F(MyLoadingTest, ASkippedRestingFrameIsFoundOnTheNextPass) {
    loadAnimation(12);
    auto l = make();
    l->loadingStart();
    l->loadingNext();
    // A single 900 ms step jumps nine frames at once, from 3 to 12, past frame 11. The resting
    // check never sees frame 11, so the listener stays.
    update(900);  // 3 + 9: frame 12, past the resting frame
    EXPECT_EQ(l->loading->currentFrame(), 12);
    EXPECT_TRUE(listening(*l));
    // The first step wraps 12 to 1, and ten more reach 11, where the clip now rests.
    for (int i = 0; i < 11; ++i) update(100);  // wraps and plays on to frame 11
    EXPECT_EQ(l->loading->currentFrame(), 11);
    EXPECT_FALSE(listening(*l));
}

TEST_F(MyLoadingTest, AThreeFrameClipWrapsThenStopsOnFrameTwo) {
    loadAnimation(3);
    auto l = make();
    l->loadingStart();
    l->loadingNext();
    EXPECT_EQ(l->loading->currentFrame(), 3);
    // Frame 3 is the last of three, so the clip wraps to 1. It then rests on frame 2, the
    // second-to-last.
    update(100);
    EXPECT_EQ(l->loading->currentFrame(), 1);
    EXPECT_TRUE(listening(*l));
    update(100);
    EXPECT_EQ(l->loading->currentFrame(), 2);
    EXPECT_FALSE(listening(*l));
    update(100);
    EXPECT_EQ(l->loading->currentFrame(), 2);
}

TEST_F(MyLoadingTest, ASixFrameClipRestsOnFrameFiveWithoutHidingAnything) {
    // Frame 5 is both the frame that hides child 1 and the second-to-last:
    // resting wins, and the clip stops there.
    loadAnimation(6);
    auto l = make();
    l->loadingStart();
    l->loadingNext();
    update(100);
    EXPECT_EQ(l->loading->currentFrame(), 4);
    update(100);
    EXPECT_EQ(l->loading->currentFrame(), 5);
    EXPECT_FALSE(listening(*l));
    EXPECT_FALSE(l->loading->isPlaying());
    EXPECT_TRUE(l->loading->getChildAt(1)->visible);
    // The clip stays on frame 5 once the listener is gone.
    for (int i = 0; i < 5; ++i) update(100);
    EXPECT_EQ(l->loading->currentFrame(), 5);
}

TEST_F(MyLoadingTest, NoLibraryMeansNoAnimationAndNoTrouble) {
    // Without the library no clip is made, and every call below must still run without one.
    auto l = make();
    EXPECT_FALSE(l->loading);
    EXPECT_EQ(l->numChildren(), 0);
    l->loadingStart();
    l->loadingNext();
    for (int i = 0; i < 12; ++i) update(100);
    l->loadingStop();
}

TEST_F(MyLoadingTest, MissingChildrenAreSkipped) {
    loadAnimation(12, 0);  // the first clip only: no second or third child
    auto l = make();
    l->loadingStart();
    l->loadingNext();
    for (int i = 0; i < 12; ++i) update(100);
    // The clip still rests on 11: lookups of the second and third children skip the ones that are
    // missing.
    EXPECT_EQ(l->loading->currentFrame(), 11);
}

TEST_F(MyLoadingTest, EmptyRootGivesNoAnimation) {
    // A root whose frames place nothing has no child to take.
    loadLibrary(J::array({sprite(1, emptyFrames(2))}));
    auto l = make();
    EXPECT_FALSE(l->loading);
    l->loadingStart();
    l->loadingNext();
    update(100);
}

TEST_F(MyLoadingTest, AFirstChildThatIsNoClipIsAnInvalidCast) {
    // The root's child is the square, not a clip, so create throws runtime_error with "Invalid
    // Cast".
    loadLibrary(J::array({sprite(1, J::array({frame(J::array({create(1, 2, 1)}))})), square(2)}));
    try {
        auto l = MyLoading::create();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid Cast");
    }
}

// The sample game's own loading animation meets what the loader needs of it.
TEST_F(MyLoadingTest, TheSampleGamesAnimationRunsThrough) {
    platform::Assets::current().setLibraryPath("loading", NINE_SOURCE_DIR "/game/bundles/loading/library.json");
    platform::Assets::current().loadLibrary("loading");
    update(0);
    auto l = make();
    ASSERT_TRUE(l->loading);
    auto& clip = *l->loading;
    // The loader needs at least 8 frames, a clip as the first child, a second child by frame 5 and
    // a third by frame 8.
    ASSERT_GE(clip.totalFrames(), 8);
    EXPECT_TRUE(dynamic_cast<platform::MovieClip*>(clip.getChildAt(0)));
    clip.gotoAndStop(5);
    EXPECT_GE(clip.numChildren(), 2);
    clip.gotoAndStop(8);
    EXPECT_GE(clip.numChildren(), 3);

    l->loadingStart();
    EXPECT_EQ(clip.currentFrame(), 1);
    // Steps of 1000 / 30 ms are one frame each at 30 frames a second. Ten of them without
    // loadingNext leave the clip on frame 1.
    for (int i = 0; i < 10; ++i) update(1000 / 30.0);
    EXPECT_EQ(clip.currentFrame(), 1);
    l->loadingNext();
    // Three times the clip's length in frames is enough to reach rest from frame 3, even after a
    // wrap.
    for (int i = 0; i < 3 * clip.totalFrames(); ++i) update(1000 / 30.0);
    EXPECT_EQ(clip.currentFrame(), clip.totalFrames() - 1);
    EXPECT_FALSE(listening(*l));
}
