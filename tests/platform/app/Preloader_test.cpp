/*
 * Tests the default preloader bar through a Harness. The bar is drawn centred on the stage, its
 * fill width follows progress, and odd progress values are clamped into 0..1. start removes the
 * display before reporting completion once, and a window resize recentres the bar.
 */
#include <gtest/gtest.h>

#include "platform/app/Harness.h"
#include "platform/app/Preloader.h"

namespace {

using namespace platform;

TEST(Preloader, BarInTheMiddleFollowsProgress) {
    Harness h(800, 600);
    Preloader preloader(DefaultPreloader::create(), h.stage());
    // The bar is 200 by 4, so in 800 by 600 its top-left corner is at (300, 298). The pixels just
    // outside it show the white background.
    const int left = 300, top = 298;  // (800 - 200) / 2, (600 - 4) / 2

    BitmapData empty = h.renderFrame();
    EXPECT_EQ(empty.getPixel32(left, top), DefaultPreloader::TRACK_COLOR);
    EXPECT_EQ(empty.getPixel32(left + 199, top + 3), DefaultPreloader::TRACK_COLOR);
    EXPECT_EQ(empty.getPixel32(left - 1, top), 0xFFFFFFFFu);
    EXPECT_EQ(empty.getPixel32(left, top + 4), 0xFFFFFFFFu);

    // One of four is a quarter of 200, so columns 300 to 349 are filled and column 350 still shows
    // the track.
    preloader.update(1, 4);
    BitmapData quarter = h.renderFrame();
    EXPECT_EQ(quarter.getPixel32(left, top), DefaultPreloader::FILL_COLOR);
    EXPECT_EQ(quarter.getPixel32(left + 49, top + 3), DefaultPreloader::FILL_COLOR);
    EXPECT_EQ(quarter.getPixel32(left + 50, top), DefaultPreloader::TRACK_COLOR);
}

TEST(Preloader, OddProgressValuesStayInsideTheBar) {
    auto display = DefaultPreloader::create();
    // A total of 0 gives 0, negative progress gives 0, progress past the total gives 1, and NaN
    // gives 0.
    const std::pair<double, double> cases[] = {{5, 0}, {-1, 10}, {20, 10}, {0.0 / 0.0, 1}};
    const double expected[] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        display->update(cases[i].first, cases[i].second);
        EXPECT_EQ(display->progress(), expected[i]) << i;
    }
}

TEST(Preloader, StartRemovesTheDisplayBeforeReportingCompletion) {
    Harness h;
    Preloader preloader(DefaultPreloader::create(), h.stage());
    ASSERT_EQ(h.stage().numChildren(), 1);
    int completions = 0;
    preloader.onComplete = [&] {
        ++completions;
        EXPECT_EQ(h.stage().numChildren(), 0);
    };
    preloader.start();
    // A second start reports nothing again.
    preloader.start();
    EXPECT_EQ(completions, 1);
}

TEST(Preloader, StaysCentredWhenTheWindowResizes) {
    Harness h(800, 600);
    Preloader preloader(DefaultPreloader::create(), h.stage());
    h.window().resize(400, 300);
    // advance(0) delivers the resize. Then (400 - 200) / 2 = 100 and (300 - 4) / 2 = 148.
    h.advance(0);
    EXPECT_EQ(preloader.display()->x(), 100);
    EXPECT_EQ(preloader.display()->y(), 148);
}

}  // namespace
