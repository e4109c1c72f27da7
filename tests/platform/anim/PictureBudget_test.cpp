#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/anim/AnimateSymbols.h"
#include "platform/anim/PictureBudget.h"
#include "platform/anim/ShapeDrawing.h"
#include "platform/anim/ShapePicture.h"
#include "platform/render/RenderTarget.h"
#include "SquareDrawing.h"

using platform::Matrix;
using platform::PictureBudget;
using platform::RenderTarget;
using platform::ShapeDrawing;

namespace {

// A filled 10 by 10 square, drawn through whatever matrix it is shown at.
std::shared_ptr<ShapeDrawing> square(std::shared_ptr<PictureBudget> budget) {
    return testsupport::squareDrawing(std::move(budget));
}

Matrix scaled(double s) { return Matrix{s, 0, 0, s, 0, 0}; }

Matrix turnedBy(double angle, double x, double y) {
    return Matrix{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), x, y};
}

// Frames as a compositor makes them: what `draw` draws is recorded, then drawn.
struct Compositing {
    RenderTarget target{40, 40};
    std::vector<platform::DrawRecord> records;
    template <typename Draw>
    void frame(Draw draw) {
        for (bool recording : {true, false}) {
            records.clear();
            target.setRecorder(recording ? &records : nullptr);
            draw(target);
        }
        target.setRecorder(nullptr);
    }
};

// Draws straight into a 40 by 40 target (1600 pixels): where nothing
// records, every drawing counts as a frame of its own.
struct Frames {
    RenderTarget target{40, 40};
    void show(ShapeDrawing& d, double scale) { d.draw(target, scaled(scale), nullptr, {}); }
};

}  // namespace

TEST(PictureBudget, APictureIsKeptFromItsThirdFrameAndTheLeastRecentlyUsedGoesFirst) {
    // Room for 1400 pixels: two 20 by 20 pictures, not those and a 25 by 25 one.
    auto budget = std::make_shared<PictureBudget>(1400.0 / 1600);
    auto a = square(budget), b = square(budget);
    Frames f;
    f.show(*a, 2);
    f.show(*a, 2);
    EXPECT_EQ(budget->heldPixels(), 0u) << "shown in two frames: drawn and forgotten each time";
    f.show(*a, 2);
    for (int i = 0; i < 3; ++i) f.show(*b, 2);
    EXPECT_EQ(budget->heldPixels(), 800u);
    EXPECT_EQ(a->rasterisations(), 3);
    f.show(*a, 2);  // a is now the more recent
    for (int i = 0; i < 3; ++i) f.show(*b, 2.5);  // kept: b's older picture goes, a's stays
    EXPECT_EQ(budget->heldPixels(), 1025u);
    f.show(*a, 2);
    EXPECT_EQ(a->rasterisations(), 3) << "a's picture was kept";
    f.show(*b, 2);
    EXPECT_EQ(b->rasterisations(), 7) << "b's first picture was dropped";
    EXPECT_LE(budget->heldPixels(), budget->maxPixels());
}

TEST(PictureBudget, APictureLargerThanTheBudgetIsDrawnEachTimeAndNeverKept) {
    auto budget = std::make_shared<PictureBudget>(100.0 / 1600);
    auto a = square(budget), b = square(budget);
    Frames f;
    for (int i = 0; i < 3; ++i) {
        f.show(*a, 1);
        f.show(*b, 5);
    }
    EXPECT_EQ(budget->heldPixels(), 100u) << "a's picture";
    EXPECT_EQ(b->rasterisations(), 3);
    auto seen = b->picture(scaled(5));
    ASSERT_TRUE(seen.picture);
    EXPECT_EQ(seen.picture->width(), 50) << "made for the asking";
    EXPECT_EQ(budget->heldPixels(), 100u);
}

TEST(PictureBudget, ADrawingGoneGivesItsPixelsBack) {
    auto budget = std::make_shared<PictureBudget>(4);
    auto a = square(budget);
    Frames f;
    {
        auto b = square(budget);
        for (int i = 0; i < 3; ++i) {
            f.show(*b, 3);
            f.show(*a, 1);
        }
        EXPECT_EQ(budget->heldPixels(), 1000u);
    }
    EXPECT_EQ(budget->heldPixels(), 100u);
}

TEST(PictureBudget, HoldsItsScreensOfTheLargestTargetDrawnInto) {
    PictureBudget budget(4);
    EXPECT_EQ(budget.maxPixels(), 0u) << "nothing kept before anything is drawn";
    budget.fitTarget(100, 50);
    EXPECT_EQ(budget.maxPixels(), 20000u);
    budget.fitTarget(10, 10);
    EXPECT_EQ(budget.maxPixels(), 20000u) << "a smaller target takes nothing away";
    budget.fitTarget(-5, 50);
    budget.fitTarget(1 << 30, 1 << 30);
    EXPECT_EQ(budget.maxPixels(), PictureBudget::kMaxPixels) << "no overflow, and never more than the cap";
    PictureBudget large(4);
    large.fitTarget(3840, 2160);
    EXPECT_EQ(large.maxPixels(), PictureBudget::kMaxPixels) << "four screens of a large window are over the cap";
}

TEST(PictureBudget, APictureStillInUseIsNotDroppedForANewcomer) {
    // Room for 1000 pixels: a's 400 and b's 625 do not both fit. While a is
    // shown, b is drawn and forgotten every frame rather than take a's room.
    auto budget = std::make_shared<PictureBudget>(1000.0 / 1600);
    auto a = square(budget), b = square(budget);
    Frames f;
    for (int frame = 0; frame < 4; ++frame) {
        f.show(*a, 2);
        f.show(*b, 2.5);
        EXPECT_LE(budget->heldPixels(), budget->maxPixels());
    }
    EXPECT_EQ(a->rasterisations(), 3);
    EXPECT_EQ(b->rasterisations(), 4);
    EXPECT_EQ(budget->heldPixels(), 400u);
    f.show(*b, 2.5);
    EXPECT_EQ(budget->heldPixels(), 625u) << "a no longer shown, its room goes to b";
    f.show(*b, 2.5);
    EXPECT_EQ(b->rasterisations(), 5);
}

TEST(PictureBudget, UnderACompositorAShapeThatTurnsEveryFrameIsNeverKept) {
    // Each frame is recorded, then drawn: a still square is kept from its
    // third frame on; a turning one is rasterised once a frame, in the
    // drawing, and never kept. Neither is rasterised where nothing is drawn.
    auto budget = std::make_shared<PictureBudget>(4);
    auto still = square(budget), turning = square(budget);
    Compositing c;
    for (int frame = 0; frame < 5; ++frame) {
        c.frame([&](RenderTarget& target) {
            still->draw(target, scaled(1), nullptr, {});
            turning->draw(target, turnedBy(0.1 * frame, 20, 10), nullptr, {});
        });
    }
    EXPECT_EQ(still->rasterisations(), 3);
    EXPECT_EQ(turning->rasterisations(), 5);
    EXPECT_EQ(budget->heldPixels(), 100u);
    RenderTarget& target = c.target;
    target.setClip({{0, 0, 5, 5}});
    turning->draw(target, turnedBy(0.7, 20, 10), nullptr, {});
    EXPECT_EQ(turning->rasterisations(), 5) << "clipped away";
}

TEST(PictureBudget, UnderACompositorAMoviesFramesShownTwiceAreNotKeptAndWhatItLeftBehindGoes) {
    // A 24 frames a second movie on a 30 frames a second stage shows each of
    // its frames in one or two: a square turned anew with each movie frame
    // is never kept, while a still one is.
    auto budget = std::make_shared<PictureBudget>(4);
    auto turning = square(budget), still = square(budget), left = square(budget);
    RenderTarget target(40, 40);
    std::vector<platform::DrawRecord> records;
    auto frame = [&](bool withLeft) {
        for (bool recording : {true, false}) {
            records.clear();
            target.setRecorder(recording ? &records : nullptr);
            still->draw(target, scaled(1), nullptr, {});
            if (withLeft) left->draw(target, scaled(2), nullptr, {});
        }
        target.setRecorder(nullptr);
    };
    const int cadence[] = {2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1};  // 12 movie frames in 15 stage frames
    for (int movieFrame = 0; movieFrame < 12; ++movieFrame) {
        const double angle = 0.1 * movieFrame;
        const Matrix turned{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 20, 10};
        for (int i = 0; i < cadence[movieFrame]; ++i) {
            for (bool recording : {true, false}) {
                records.clear();
                target.setRecorder(recording ? &records : nullptr);
                turning->draw(target, turned, nullptr, {});
                still->draw(target, scaled(1), nullptr, {});
            }
            target.setRecorder(nullptr);
        }
    }
    EXPECT_EQ(turning->rasterisations(), 15) << "drawn at once in every frame";
    EXPECT_EQ(budget->heldPixels(), 100u);

    // Once no longer shown, a picture goes after kIdleFrames frames, its
    // pixels given back; shown again within them, it is not rasterised again.
    const auto idle = static_cast<int>(PictureBudget::kIdleFrames);
    for (int i = 0; i < 3; ++i) frame(true);
    EXPECT_EQ(budget->heldPixels(), 500u);
    for (int i = 0; i < idle - 1; ++i) frame(false);
    frame(true);
    EXPECT_EQ(left->rasterisations(), 3) << "shown again in time: still kept";
    for (int i = 0; i < idle; ++i) frame(false);
    EXPECT_EQ(budget->heldPixels(), 500u) << "unshown for kIdleFrames frames";
    frame(false);
    EXPECT_EQ(budget->heldPixels(), 100u) << "unshown for more: gone";
    EXPECT_EQ(still->rasterisations(), 3);
}

TEST(PictureBudget, UnderACompositorInstancesInOneFrameCountAsOneFrame) {
    // Room for 2000 pixels: the still square's 900 and a turned one's
    // (about 1700) do not both fit. The turning square is shown three times
    // a frame, at one angle: still a view of one frame each time, never kept,
    // and never taking the room of the still square, shown in every frame.
    auto budget = std::make_shared<PictureBudget>(2000.0 / 6400);
    auto still = square(budget), turning = square(budget);
    RenderTarget target(80, 80);
    std::vector<platform::DrawRecord> records;
    for (int frame = 0; frame < 5; ++frame) {
        const double angle = 0.1 * (frame + 1);
        const Matrix turned{3 * std::cos(angle), 3 * std::sin(angle), -3 * std::sin(angle), 3 * std::cos(angle), 30, 5};
        for (bool recording : {true, false}) {
            records.clear();
            target.setRecorder(recording ? &records : nullptr);
            still->draw(target, scaled(3), nullptr, {});
            turning->draw(target, turned, nullptr, {});
            turning->draw(target, Matrix{turned.a, turned.b, turned.c, turned.d, 35, 30}, nullptr, {});
            turning->draw(target, Matrix{turned.a, turned.b, turned.c, turned.d, 5, 40}, nullptr, {});
        }
        target.setRecorder(nullptr);
    }
    EXPECT_EQ(still->rasterisations(), 3);
    EXPECT_EQ(turning->rasterisations(), 15) << "each instance drawn at once";
    EXPECT_EQ(budget->heldPixels(), 900u);
}

TEST(PictureBudget, APictureLargerThanTheTargetIsKeptOnlyForThePartSeen) {
    auto budget = std::make_shared<PictureBudget>(8);
    auto a = square(budget);
    Frames f;
    for (int frame = 0; frame < 3; ++frame) a->draw(f.target, Matrix{10, 0, 0, 10, -30, -30}, nullptr, {});
    EXPECT_EQ(budget->heldPixels(), 1600u) << "the 40 by 40 seen of 100 by 100";
    a->draw(f.target, Matrix{10, 0, 0, 10, -30, -30}, nullptr, {});
    EXPECT_EQ(a->rasterisations(), 3);
}

TEST(PictureBudget, OnTheMoviesClockAStageThatDropsFramesKeepsStillPicturesNoLater) {
    // A 24 frames a second movie, recorded and drawn every `step` ms: a
    // still square is kept once it has been shown for longer than a frame
    // of the movie, so a stage that drops frames rasterises it less, not
    // more; a square turned anew with each frame of the movie is never
    // kept, however often the stage draws it.
    struct Case {
        double step;
        int stillRasterisations;
    };
    const Case cases[] = {{1000.0 / 30, 3}, {1000.0 / 60, 4}, {100, 2}, {400, 2}};
    for (const Case& c : cases) {
        auto budget = std::make_shared<PictureBudget>(4);
        double now = 0;
        const double movieFrame = 1000.0 / 24;
        budget->setMovieClock([&now] { return now; }, movieFrame);
        auto still = square(budget), turning = square(budget);
        Compositing frames;
        for (int frame = 0; frame < 24; ++frame, now += c.step) {
            frames.frame([&](RenderTarget& target) {
                still->draw(target, scaled(1), nullptr, {});
                turning->draw(target, turnedBy(0.1 * std::floor(now / movieFrame), 20, 10), nullptr, {});
            });
        }
        EXPECT_EQ(still->rasterisations(), c.stillRasterisations) << "every " << c.step << " ms";
        EXPECT_EQ(turning->rasterisations(), 24) << "every " << c.step << " ms";
        EXPECT_EQ(budget->heldPixels(), 100u) << "every " << c.step << " ms: the still square only";
    }
}
