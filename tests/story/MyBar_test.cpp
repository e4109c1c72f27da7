/*
 * Checks the timer bar on a bare controller. A new bar is visible, with a white one-pixel back
 * bitmap under a red one-pixel bar bitmap and a stopped timer. new_loadSetKazari takes the back
 * picture as it is but draws the bar on a copy of its picture. start and stop show and hide both
 * the bar and its picture, while visible_clear hides the bar alone and lets its count run on.
 */
#include "story/MyBar.h"

#include "PictureKit.h"

namespace {

// A bar on its own: nothing here lets its count run out, so the controller
// never hears of it.
class TimeBar : public ::testing::Test {
protected:
    BareController c;
    // create takes the controller's game, so c must be declared above bar: members are initialised
    // in declaration order.
    std::shared_ptr<MyBar> bar = MyBar::create(c.game.get());
};

TEST_F(TimeBar, MadeVisibleWithARedSquareOverAWhiteOneAndItsTimerStopped) {
    EXPECT_TRUE(bar->visible);
    ASSERT_EQ(bar->numChildren(), 2);
    EXPECT_EQ(bar->getChildAt(0), bar->myBack.get());
    EXPECT_EQ(bar->getChildAt(1), bar->myBar.get());
    // Both bitmaps have the same size and position and differ only in colour.
    for (const auto& [bitmap, colour] : {std::pair{bar->myBar, 0xFFFF0000u}, std::pair{bar->myBack, 0xFFFFFFFFu}}) {
        ASSERT_TRUE(bitmap->bitmapData);
        EXPECT_EQ(bitmap->bitmapData->width(), 1);
        EXPECT_EQ(bitmap->bitmapData->height(), 1);
        EXPECT_EQ(bitmap->bitmapData->getPixel32(0, 0), colour);
        EXPECT_EQ(bitmap->x(), 0);
    }
    EXPECT_FALSE(bar->myTimer->running());
    EXPECT_EQ(bar->myTimer->delay(), 100);
    EXPECT_EQ(bar->myTimer->repeatCount, 100);
}

TEST_F(TimeBar, DrawsOnACopyAndLeavesTheBarPictureWhole) {
    auto picture = std::make_shared<platform::BitmapData>(50, 3, true, 0xFF00FF00);
    auto back = std::make_shared<platform::BitmapData>(50, 3, true, 0xFF000000);
    bar->new_loadSetKazari(picture, back);
    EXPECT_EQ(bar->myBack->bitmapData, back);
    EXPECT_EQ(bar->myBar_moto, picture);
    ASSERT_NE(bar->myBar->bitmapData, picture);
    EXPECT_EQ(bar->myBar->bitmapData->getPixel32(49, 2), 0xFF00FF00u) << "the canvas starts as a copy";

    bar->start();
    EXPECT_EQ(bar->myBarSize.height, 3);
    // After start, column 0 still holds the picture's green while column 1 is transparent white.
    EXPECT_EQ(bar->myBar->bitmapData->getPixel32(0, 2), 0xFF00FF00u);
    EXPECT_EQ(bar->myBar->bitmapData->getPixel32(1, 0), 0x00FFFFFFu);
    EXPECT_EQ(picture->getPixel32(49, 2), 0xFF00FF00u) << "the bar picture is never drawn on";
}

TEST_F(TimeBar, VisibleClearHidesTheBarAloneAndTheCountGoesOn) {
    bar->new_loadSetKazari(std::make_shared<platform::BitmapData>(100, 2, true, 0xFFFF0000),
                          std::make_shared<platform::BitmapData>(100, 2));
    bar->start();
    // Three ticks of 100 before visible_clear and 200 after it give a count of 5, which shows the
    // timer never paused.
    c.h.advance(300);
    bar->visible_clear();
    EXPECT_FALSE(bar->visible);
    EXPECT_TRUE(bar->myBar->visible);
    EXPECT_TRUE(bar->myTimer->running());
    c.h.advance(200);
    EXPECT_EQ(bar->myTimer->currentCount(), 5);

    bar->stop();
    EXPECT_FALSE(bar->visible);
    EXPECT_FALSE(bar->myBar->visible);
    EXPECT_FALSE(bar->myTimer->hasEventListener(platform::EventType::TIMER));
    EXPECT_FALSE(bar->myTimer->hasEventListener(platform::EventType::TIMER_COMPLETE));
    bar->start();
    EXPECT_TRUE(bar->visible);
    EXPECT_TRUE(bar->myBar->visible) << "start shows the bar as well as its picture";
}

}  // namespace
