/*
 * Checks the picture slot. setting builds a back bitmap under a front one, show puts the slot's
 * own copy of a picture file on the front at the picture's size, and fadeout_start and fadeout_end
 * cross to an incoming picture on the back by lowering the front alpha by 0.1 per tick. It also
 * checks the colour animation: settingAnime_forString sets it, startAnime and removeAnime run and
 * stop it, and settingF and animeF track its state. A fade pauses that animation and the fade's
 * end restarts it from the first colour set. Slots share one parameter object from F_ETC while the
 * fade-out keeps its own. BareController writes each picture to disk before a test shows it.
 */
#include "story/MyImage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "PictureKit.h"
#include "shell/MyEffect.h"
#include "support/PeakMemory.h"
#include "support/Sanitizers.h"

namespace {

constexpr std::uint32_t RED = 0xFFFF0000;
constexpr std::uint32_t BLUE = 0xFF0000FF;

class PictureSlot : public ::testing::Test {
protected:
    // a.png is 300 by 150, larger than the 200 by 100 slot that setting fixes, and the slot is
    // created with an empty suffix.
    PictureSlot() {
        BareController::picture("data/img/0/a.png", 300, 150, RED);  // larger than the slot
        BareController::picture("data/img/0/b.png", 40, 20, BLUE);
        slot = MyImage::create(c.game.get(), "");
        slot->setting(200, 100);
    }

    double frontAlpha() const { return slot->myImageBitmap->colorTransform().alphaMultiplier; }
    // This is the colour animation's timer, separate from the fade's timer in myEffect_fadeout.
    bool animationTicking() const { return slot->myEffect->myTimer.running(); }

    BareController c;
    std::shared_ptr<MyImage> slot;
};

TEST_F(PictureSlot, SettingBuildsTwoInvisibleBitmapsAndShowDrawsACopyAtThePicturesOwnSize) {
    ASSERT_EQ(slot->numChildren(), 2);
    EXPECT_EQ(slot->getChildAt(0), slot->myImageBitmap_back.get()) << "the back bitmap lies under the front one";
    EXPECT_EQ(slot->getChildAt(1), slot->myImageBitmap.get());
    for (const auto& bitmap : {slot->myImageBitmap, slot->myImageBitmap_back}) {
        EXPECT_EQ(bitmap->bitmapData->width(), 200);
        EXPECT_EQ(bitmap->bitmapData->height(), 100);
        // Both bitmaps start as the same fully transparent fill.
        EXPECT_EQ(bitmap->bitmapData->getPixel32(5, 5), 0x00CCCCCCu);
    }

    // visible is cleared first so that the check below shows show sets it.
    slot->visible = false;
    slot->show("data/img/0/a.png");
    EXPECT_TRUE(slot->visible);
    const platform::BitmapData& shown = *slot->myImageBitmap->bitmapData;
    // The copy keeps the picture's 300 by 150 even though the slot is 200 by 100.
    EXPECT_EQ(shown.width(), 300);
    EXPECT_EQ(shown.height(), 150);
    EXPECT_EQ(shown.getPixel32(299, 149), RED);

    slot->show("data/img/0/missing.png");
    // An unknown path gives an opaque placeholder 100 wide.
    EXPECT_EQ(slot->myImageBitmap->bitmapData->width(), 100);
    EXPECT_EQ(slot->myImageBitmap->bitmapData->getPixel32(0, 0), 0xFFCCCCCCu) << "the missing-file placeholder";

    // A file that cannot be decoded gives an empty picture, shown as nothing.
    TempWorkDir::write("data/img/0/broken.png", "not a picture");
    slot->show("data/img/0/broken.png");
    EXPECT_EQ(slot->myImageBitmap->bitmapData->width(), 0);
    // A fade between two empty pictures still runs its ticks and ends on an empty picture.
    slot->fadeout_start("data/img/0/broken.png", "data/img/0/broken.png");
    c.updates(10);
    slot->fadeout_end();
    EXPECT_EQ(slot->myImageBitmap->bitmapData->height(), 0);
}

TEST_F(PictureSlot, ShowKeepsTranslucentPixelsExact) {
    BareController::picture("data/img/0/glass.png", 4, 4, 0x80336699);
    slot->show("data/img/0/glass.png");
    // The half-transparent pixel comes back bit for bit, colour channels included.
    EXPECT_EQ(slot->myImageBitmap->bitmapData->getPixel32(1, 1), 0x80336699u);
}

// The slot shows its own copy of the picture as drawn onto a transparent
// white canvas: fully transparent pixels come out transparent white (which a
// colour transform that adds alpha would show), every other pixel exactly.
TEST_F(PictureSlot, ShowGivesFullyTransparentPixelsTheCanvasWhite) {
    BareController::picture("data/img/0/clear.png", 3, 2, 0x00000000);
    slot->show("data/img/0/clear.png");
    EXPECT_EQ(slot->myImageBitmap->bitmapData->getPixel32(2, 1), 0x00FFFFFFu);
    slot->show("data/img/0/b.png");
    EXPECT_EQ(slot->myImageBitmap->bitmapData->getPixel32(0, 0), BLUE);
}


// A picture costs the slot its pixels once (a picture of the largest size
// takes 64 MiB): the picture read is the one shown, not a copy of it, and the
// one shown before is let go before the next is read, so a second picture
// takes the room of the first.
TEST_F(PictureSlot, APictureShownCostsItsOwnPixelsOnce) {
    // 2048 by 2048 pixels at 4 bytes each is 16 MiB.
    BareController::picture("data/img/0/large.png", 2048, 2048, RED);  // 16 MiB of pixels
    BareController::picture("data/img/0/large2.png", 2048, 2048, BLUE);
    if (!resetPeak() || peakKiB() < 0) GTEST_SKIP() << "no peak memory figure to read";
    // The child process passes when the first show raises the peak by under 24 MiB, less than two
    // 16 MiB pictures, and the second show by under 8 MiB, so the second picture takes the room of
    // the first. The child prints its figures to standard error, where the matcher looks for shown
    // 1.
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer keeps freed memory aside: the peak is not the slot's";
    // In a process of its own, whose peak is its own.
    EXPECT_EXIT(
        {
            resetPeak();
            long before = peakKiB();
            slot->show("data/img/0/large.png");
            const long first = peakKiB() - before;
            resetPeak();
            before = peakKiB();
            slot->show("data/img/0/large2.png");
            const long second = peakKiB() - before;
            const bool shown = slot->myImageBitmap->bitmapData->getPixel32(2047, 2047) == BLUE;
            std::fprintf(stderr, "shown %d, peak grew by %ld KiB, then by %ld KiB\n", shown ? 1 : 0, first, second);
            std::_Exit(shown && first < 24 * 1024 && second < 8 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "shown 1");
}

TEST_F(PictureSlot, FadeOutLowersTheFrontAlphaInTenTicksAndEndsOnTheIncomingPicture) {
    slot->show("data/img/0/a.png");
    slot->fadeout_start("data/img/0/a.png", "data/img/0/b.png");
    // fadeout_start puts the incoming picture on the back bitmap and leaves the current one on the
    // front at full alpha.
    EXPECT_TRUE(slot->myImageBitmap_back->visible);
    EXPECT_EQ(slot->myImageBitmap_back->bitmapData->getPixel32(0, 0), BLUE);
    EXPECT_EQ(slot->myImageBitmap->bitmapData->getPixel32(0, 0), RED);
    EXPECT_DOUBLE_EQ(frontAlpha(), 1.0);

    // There are ten ticks of 0.1 each, so after tick 3 the front alpha is 0.7.
    for (int tick = 1; tick <= 10; ++tick) {
        c.updates(1);
        EXPECT_NEAR(frontAlpha(), 1.0 - 0.1 * tick, 1e-9) << "tick " << tick;
    }
    EXPECT_FALSE(slot->myEffect_fadeout->myTimer.running()) << "FIN stops the fade after its ten ticks";
    // Three further ticks change nothing once the fade has stopped.
    c.updates(3);
    EXPECT_NEAR(frontAlpha(), 0.0, 1e-9);

    // fadeout_end moves the incoming picture to the front, so one bitmap data serves both bitmaps
    // until the next show.
    slot->fadeout_end();
    EXPECT_EQ(slot->myImageBitmap->bitmapData, slot->myImageBitmap_back->bitmapData) << "both share one picture";
    EXPECT_TRUE(slot->myImageBitmap->colorTransform().isIdentity());
    EXPECT_FALSE(slot->myImageBitmap_back->visible);

    slot->show("data/img/0/a.png");
    EXPECT_NE(slot->myImageBitmap->bitmapData, slot->myImageBitmap_back->bitmapData)
        << "the next picture is a copy of its own";
    // The back bitmap still holds the blue picture, so the new front copy was not drawn into
    // shared pixels.
    EXPECT_EQ(slot->myImageBitmap_back->bitmapData->getPixel32(0, 0), BLUE);
}

TEST_F(PictureSlot, FadeOutHasItsOwnParametersAndReportsTheSlotsId) {
    const std::shared_ptr<AnimeBase>& fade = slot->myEffect_fadeout->animeBase;
    ASSERT_TRUE(fade);
    // The fade has its own parameter object: 10 ticks with a delay of 10 that stop at the end,
    // over the default colour list.
    EXPECT_NE(fade, F_ETC::_animeBasicDef);
    EXPECT_EQ(fade->delay, 10);
    EXPECT_EQ(fade->repeatCount, 10);
    EXPECT_EQ(fade->repeatType, ANIME_REPEAT_TYPE::FIN);
    EXPECT_EQ(fade->colorList, AnimeBase::defaultColorList());
    EXPECT_EQ(slot->myEffect_fadeout->AnimationID, "myImage_fadeout");
    // The fade's id is myImage_fadeout followed by the slot's suffix.
    EXPECT_EQ(MyImage::create(c.game.get(), "_back")->fadeoutID(), "myImage_fadeout_back");

    // A parse elsewhere refills the shared object, never the fade-out's.
    F_ETC::getAnimeBase_forString(R"({"delay":500,"repeatCount":3,"colorList":[[1,1,1,1,0,0,0,0],[1,1,1,1,0,0,0,0]]})");
    slot->fadeout_start("data/img/0/a.png", "data/img/0/b.png");
    c.updates(10);
    EXPECT_NEAR(frontAlpha(), 0.0, 1e-9);
}

TEST_F(PictureSlot, ColourAnimationFlagsFollowSetStartAndRemove) {
    slot->show("data/img/0/a.png");
    // Calling startAnime before any settingAnime call leaves animeF false and starts no timer.
    slot->startAnime();
    EXPECT_FALSE(slot->animeF) << "nothing to start before an animation is set";
    EXPECT_FALSE(animationTicking());

    slot->settingAnime_forString(R"({"delay":10,"repeatCount":4,"repeatType":"LOOP",
        "colorList":[[1,1,1,1,0,0,0,0],[1,1,1,0.2,0,0,0,0]]})");
    // Setting only stores the parameters and raises settingF; it starts nothing.
    EXPECT_TRUE(slot->settingF);
    EXPECT_FALSE(slot->animeF);

    slot->startAnime();
    EXPECT_TRUE(slot->animeF);
    c.updates(2);
    // Alpha goes from 1 to 0.2 in 4 repeats, which is 0.2 per tick, so two ticks give 0.6.
    EXPECT_NEAR(frontAlpha(), 0.6, 1e-9);

    slot->removeAnime();
    EXPECT_FALSE(slot->animeF);
    c.updates(2);
    EXPECT_NEAR(frontAlpha(), 0.6, 1e-9) << "removing freezes the colours where they are";
    // A second removeAnime leaves both flags as they were.
    slot->removeAnime();
    EXPECT_FALSE(slot->animeF);
    EXPECT_TRUE(slot->settingF) << "never cleared";

    slot->startAnime();
    EXPECT_DOUBLE_EQ(frontAlpha(), 1.0) << "a restart begins at the first colour set";
    EXPECT_TRUE(animationTicking());
}

TEST_F(PictureSlot, FadeOutPausesTheColourAnimationAndItsEndRestartsIt) {
    // The red offset runs from 0 to 50 in 5 repeats, which is 10 per tick, so two ticks give 20.
    slot->settingAnime_forString(R"({"delay":10,"repeatCount":5,"repeatType":"LOOP",
        "colorList":[[1,1,1,1,0,0,0,0],[1,1,1,1,50,0,0,0]]})");
    slot->startAnime();
    c.updates(2);
    EXPECT_NEAR(slot->myImageBitmap->colorTransform().redOffset, 20, 1e-9);

    slot->fadeout_start("data/img/0/a.png", "data/img/0/b.png");
    // The fade stops the colour timer but keeps animeF, and fadeout_end then restarts the
    // animation from its first set, so one tick later the offset is 10.
    EXPECT_FALSE(animationTicking());
    EXPECT_TRUE(slot->animeF);
    EXPECT_EQ(slot->myImageBitmap->colorTransform().redOffset, 0) << "the fade starts from its own first set";
    c.updates(10);

    slot->fadeout_end();
    EXPECT_TRUE(animationTicking());
    EXPECT_DOUBLE_EQ(slot->myImageBitmap->colorTransform().redOffset, 0);
    c.updates(1);
    EXPECT_NEAR(slot->myImageBitmap->colorTransform().redOffset, 10, 1e-9);
}

TEST_F(PictureSlot, HideDuringAFadeStopsItWithoutAReport) {
    // An empty object gives the default parameters, and hide stops the fade after 4 of its 10
    // ticks, at alpha 0.6.
    slot->settingAnime_forString("{}");
    slot->startAnime();
    slot->fadeout_start("data/img/0/a.png", "data/img/0/b.png");
    c.updates(4);
    slot->hide();
    c.updates(10);
    EXPECT_FALSE(slot->visible);
    EXPECT_TRUE(slot->myImageBitmap_back->visible) << "the back bitmap stays as it was";
    EXPECT_NEAR(frontAlpha(), 0.6, 1e-9) << "the front keeps its partial transparency";
    EXPECT_TRUE(slot->animeF);

    slot->show("data/img/0/a.png");
    c.updates(3);
    EXPECT_NEAR(frontAlpha(), 0.6, 1e-9) << "show starts nothing";
}

TEST_F(PictureSlot, FinishedColourAnimationStaysOnAndAHiddenFadeRestartsIt) {
    slot->settingAnime_forString(R"({"delay":10,"repeatCount":2,"repeatType":"FIN",
        "colorList":[[1,1,1,1,0,0,0,0],[1,1,1,1,40,0,0,0]]})");
    // The red offset goes from 0 to 40 over 2 repeats, 20 per tick, so six updates run well past
    // the end.
    slot->startAnime();
    c.updates(6);
    EXPECT_FALSE(animationTicking()) << "FIN stops on the last colour set";
    EXPECT_NEAR(slot->myImageBitmap->colorTransform().redOffset, 40, 1e-9);
    EXPECT_TRUE(slot->animeF) << "its report changes nothing";

    slot->hide();
    // The fade runs while the slot is hidden, and because animeF stayed true, fadeout_end restarts
    // the colour animation without showing the slot.
    slot->fadeout_start("data/img/0/a.png", "data/img/0/b.png");
    c.updates(10);
    EXPECT_FALSE(slot->visible) << "a fade on a hidden slot runs unseen";
    slot->fadeout_end();
    EXPECT_FALSE(slot->visible);
    EXPECT_TRUE(animationTicking());
    EXPECT_DOUBLE_EQ(slot->myImageBitmap->colorTransform().redOffset, 0) << "again from the first colour set";
}

TEST_F(PictureSlot, BothSlotsHoldTheOneSharedParameterObjectWithTheirOwnTimers) {
    // This is a second slot with the suffix _back. Both settingAnime calls fill
    // F_ETC::_animeBasicDef, so the shared object ends with the later text's fields. Each timer
    // keeps the delay and repeat count of its own text: 50 and 7 for this slot, 20 and 3 for the
    // first.
    auto back = MyImage::create(c.game.get(), "_back");
    back->setting(200, 100);
    back->settingAnime_forString(R"({"delay":50,"repeatCount":7,"repeatType":"FIN"})");
    slot->settingAnime_forString(R"({"delay":20,"repeatCount":3,"repeatType":"RE_LOOP",
        "colorList":[[1,1,1,1,0,0,0,0],[0,0,0,1,0,0,0,0]]})");

    EXPECT_EQ(back->myEffect->animeBase, slot->myEffect->animeBase);
    EXPECT_EQ(back->myEffect->animeBase, F_ETC::_animeBasicDef);
    EXPECT_EQ(back->myEffect->animeBase->repeatType, ANIME_REPEAT_TYPE::RE_LOOP) << "the later text's type";
    EXPECT_EQ(back->myEffect->myTimer.delay(), 50) << "each timer keeps its own text's delay";
    EXPECT_EQ(back->myEffect->myTimer.repeatCount, 7);
    EXPECT_EQ(slot->myEffect->myTimer.delay(), 20);
    EXPECT_EQ(slot->myEffect->myTimer.repeatCount, 3);
}

}  // namespace
