/*
 * Tests MyEffect, which steps a bitmap's colour transform through a list of colour sets on its
 * timer. The fixture resets the shared F_ETC::_animeBasicDef around each test, builds parameters
 * with params, and run calls setting, new_init and start in that order. ticks advances the runtime
 * clock 10 ms per update, so the 10 ms delay used here gives one timer step per tick. The tests
 * read the alpha multiplier, the step sizes in ColorChangeP and the timer's state.
 */
#include <gtest/gtest.h>

#include "platform/core/Runtime.h"
#include "shell/F_ETC.h"
#include "shell/MorunaNovel.h"
#include "shell/MyEffect.h"
#include "support/RuntimeInPlace.h"

namespace {

using platform::EventType::TIMER;
using platform::EventType::TIMER_COMPLETE;

// An effect on a bitmap, driven by the loop's clock in 10 ms steps. The
// controller is a bare one: the ids used here are ones it ignores.
class Effect : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
    // _animeBasicDef goes back to a default AnimeBase at both ends, so anything one test leaves
    // there does not reach the next.
    void SetUp() override { *F_ETC::_animeBasicDef = AnimeBase{}; }
    void TearDown() override {
        // end stops the effect before the fixture's objects are destroyed.
        effect.end();
        *F_ETC::_animeBasicDef = AnimeBase{};
    }

    std::shared_ptr<AnimeBase> params(int delay, int repeatCount, ANIME_REPEAT_TYPE type, ColorList list) {
        auto p = std::make_shared<AnimeBase>();
        p->delay = delay;
        p->repeatCount = repeatCount;
        p->repeatType = type;
        p->colorList = std::move(list);
        return p;
    }
    // setting corrects the parameters and sets the timer, new_init puts the target at the first
    // colour set, and start runs the timer.
    void run(std::shared_ptr<AnimeBase> p) {
        effect.setting(target, "title", std::move(p));
        effect.new_init();
        effect.start();
    }
    // n updates, 10 ms apart.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            // now is the absolute time given to update, starting from 0.
            now += 10;
            platform::Runtime::current().update(now);
        }
    }
    double alpha() const { return target->colorTransform().alphaMultiplier; }

    std::shared_ptr<MorunaNovel> main = MorunaNovel::create();
    // main is declared before effect, so it is built first and effect receives a live pointer.
    MyEffect effect{main.get()};
    std::shared_ptr<platform::Bitmap> target = platform::Bitmap::create();
    double now = 0;
};

TEST_F(Effect, FadeOutReachesTransparentInTenTicksThenEnds) {
    run(params(10, 10, ANIME_REPEAT_TYPE::FIN, AnimeBase::defaultColorList()));
    EXPECT_DOUBLE_EQ(alpha(), 1.0);
    // The step is (0 - 1) / repeatCount = -0.1, so ten ticks take alpha from 1 to 0.
    EXPECT_DOUBLE_EQ(effect.ColorChangeP[3], -0.1);
    ticks(9);
    EXPECT_NEAR(alpha(), 0.1, 1e-9);
    EXPECT_TRUE(effect.myTimer.running());
    ticks(1);
    EXPECT_NEAR(alpha(), 0.0, 1e-9);
    // FIN stops the timer and removes both listeners, so the five later ticks leave alpha at 0.
    EXPECT_FALSE(effect.myTimer.running());
    EXPECT_FALSE(effect.myTimer.hasEventListener(TIMER));
    EXPECT_FALSE(effect.myTimer.hasEventListener(TIMER_COMPLETE));
    ticks(5);
    EXPECT_NEAR(alpha(), 0.0, 1e-9);
}

TEST_F(Effect, DefaultParametersLoopBetweenOpaqueAndTransparentEveryTick) {
    auto p = F_ETC::getAnimeBase_forString("{}");
    run(p);
    // The object parsed from {} holds repeatCount 1 once setting has run.
    EXPECT_EQ(p->repeatCount, 1) << "the correction lands in the shared object";
    ticks(1);
    EXPECT_NEAR(alpha(), 0.0, 1e-9);
    ticks(1);
    EXPECT_NEAR(alpha(), 1.0, 1e-9);
    ticks(1);
    EXPECT_NEAR(alpha(), 0.0, 1e-9);
}

TEST_F(Effect, ThreeSetsLoopThroughEverySegmentAndBack) {
    ColorList list{{1, 1, 1, 1}, {1, 1, 1, 0.5}, {1, 1, 1, 0}};
    run(params(10, 1, ANIME_REPEAT_TYPE::RE_LOOP, list));
    std::vector<double> seen;
    for (int i = 0; i < 5; ++i) {
        ticks(1);
        seen.push_back(alpha());
    }
    // With repeatCount 1 each tick crosses a whole segment: 1 to 0.5, 0.5 to 0, then RE_LOOP goes
    // back to the first set at 1 and on.
    std::vector<double> expected{0.5, 0.0, 1.0, 0.5, 0.0};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-9) << i;
}

TEST_F(Effect, FinOverThreeSetsEndsAfterTheSecondSegment) {
    ColorList list{{1, 1, 1, 1}, {1, 1, 1, 0.5}, {1, 1, 1, 0}};
    run(params(10, 2, ANIME_REPEAT_TYPE::RE_FIN, list));
    // repeatCount 2 gives two ticks per segment: alpha 0.75, 0.5, 0.25, and the fourth tick
    // reaches 0, where RE_FIN stops and removes the TIMER listener.
    ticks(3);
    EXPECT_TRUE(effect.myTimer.running());
    ticks(1);
    EXPECT_NEAR(alpha(), 0.0, 1e-9);
    EXPECT_FALSE(effect.myTimer.running());
    EXPECT_FALSE(effect.myTimer.hasEventListener(TIMER));
}

TEST_F(Effect, NoneStopsSilentlyKeepingHandlersAndReplaysAfterNewInit) {
    run(params(10, 1, ANIME_REPEAT_TYPE::NONE, AnimeBase::defaultColorList()));
    ticks(3);
    EXPECT_NEAR(alpha(), 0.0, 1e-9);
    // NONE stops the timer once alpha reaches 0 but keeps both listeners, so new_init puts alpha
    // back at 1 and start plays the effect again.
    EXPECT_FALSE(effect.myTimer.running());
    EXPECT_TRUE(effect.myTimer.hasEventListener(TIMER));
    EXPECT_TRUE(effect.myTimer.hasEventListener(TIMER_COMPLETE));
    effect.new_init();
    EXPECT_DOUBLE_EQ(alpha(), 1.0);
    effect.start();
    ticks(1);
    EXPECT_NEAR(alpha(), 0.0, 1e-9);
}

TEST_F(Effect, SettingCorrectsTimingInTheGivenObject) {
    auto p = params(-5, 0, ANIME_REPEAT_TYPE::LOOP, AnimeBase::defaultColorList());
    effect.setting(target, "x", p);
    // delay -5 becomes 10 and repeatCount 0 becomes 1 in p itself, and the timer takes the
    // corrected values; MY_ID wraps the given name.
    EXPECT_EQ(p->delay, 10);
    EXPECT_EQ(p->repeatCount, 1);
    EXPECT_EQ(effect.myTimer.repeatCount, 1);
    EXPECT_DOUBLE_EQ(effect.myTimer.delay(), 10);
    EXPECT_EQ(effect.MY_ID, "[MyEffect(x)]");
}

TEST_F(Effect, AbsentOrUnwalkableColourListGetsTheDefaultFade) {
    // An absent list, or a single set with nothing to move to, is replaced in p by the default
    // list.
    for (auto list : {std::optional<ColorList>(), std::optional<ColorList>(ColorList{{1, 1, 1, 1}})}) {
        auto p = params(10, 1, ANIME_REPEAT_TYPE::LOOP, {});
        p->colorList = list;
        effect.setting(target, "x", p);
        EXPECT_EQ(p->colorList, AnimeBase::defaultColorList());
    }
}

TEST_F(Effect, ShortSetsTakeTransformDefaultsAndCountAsZeroInIncrements) {
    // The first set has only red, so the target's other values keep the transform defaults of 1,
    // while the steps count a missing value as 0: red (1 - 0.5) / 2 = 0.25, green (1 - 0) / 2 =
    // 0.5, index 4 (20 - 0) / 2 = 10.
    run(params(10, 2, ANIME_REPEAT_TYPE::LOOP, ColorList{{0.5}, {1, 1, 1, 0, 20}}));
    platform::ColorTransform ct = target->colorTransform();
    EXPECT_DOUBLE_EQ(ct.redMultiplier, 0.5);
    EXPECT_DOUBLE_EQ(ct.greenMultiplier, 1);
    EXPECT_DOUBLE_EQ(ct.alphaMultiplier, 1);
    EXPECT_DOUBLE_EQ(effect.ColorChangeP[0], 0.25);
    EXPECT_DOUBLE_EQ(effect.ColorChangeP[1], 0.5) << "missing green counts as 0 in the increment";
    EXPECT_DOUBLE_EQ(effect.ColorChangeP[4], 10);
}

TEST_F(Effect, EndFreezesTheTargetWhereItIs) {
    run(params(10, 10, ANIME_REPEAT_TYPE::LOOP, AnimeBase::defaultColorList()));
    ticks(4);
    effect.end();
    double frozen = alpha();
    ticks(5);
    EXPECT_DOUBLE_EQ(alpha(), frozen);
    // Four steps of -0.1 from 1 give 0.6; after end, later ticks change nothing.
    EXPECT_NEAR(frozen, 0.6, 1e-9);
}

TEST_F(Effect, TicksAddToWhateverTheTargetHolds) {
    run(params(10, 10, ANIME_REPEAT_TYPE::LOOP, AnimeBase::defaultColorList()));
    platform::ColorTransform changed = target->colorTransform();
    changed.alphaMultiplier = 5;
    target->setColorTransform(changed);
    ticks(1);
    // Steps add to the target's current value instead of recomputing it from the list: 5 - 0.1 =
    // 4.9.
    EXPECT_NEAR(alpha(), 4.9, 1e-9);
}

TEST_F(Effect, SharedParametersChangeARunningEffectsColours) {
    auto shared = F_ETC::getAnimeBase_forString(R"({"repeatCount": 1, "repeatType": "LOOP"})");
    run(shared);
    // Parsing again rewrites the object that shared points to, so the running effect sees the new
    // list.
    F_ETC::getAnimeBase_forString(R"({"repeatCount": 1, "colorList": [[1,1,1,1],[1,1,1,1,0,0,0,0],[1,1,1,0.25]]})");
    ticks(1);  // the running segment still leads to the old second set...
    EXPECT_NEAR(alpha(), 0.0, 1e-9);
    ticks(1);  // ...the next one reads the new list: from set 1 to set 2
    // The step (0.25 - 1) / 1 is added to the current 0, giving -0.75.
    EXPECT_NEAR(alpha(), 0.25 - 1.0, 1e-9);
}

TEST_F(Effect, EffectWithoutTargetIgnoresItsOperations) {
    // With a null target, new_init, start and end do nothing and the timer never runs.
    effect.setting(nullptr, "x", params(10, 1, ANIME_REPEAT_TYPE::LOOP, AnimeBase::defaultColorList()));
    effect.new_init();
    effect.start();
    EXPECT_FALSE(effect.myTimer.running());
    effect.end();
}

TEST_F(Effect, TargetClearRestoresTheIdentity) {
    run(params(10, 1, ANIME_REPEAT_TYPE::NONE, AnimeBase::defaultColorList()));
    ticks(1);
    // TargetClear puts the identity transform back after the effect has changed alpha.
    effect.TargetClear();
    EXPECT_TRUE(target->colorTransform().isIdentity());
}

}  // namespace
