#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/anim/AnimateSymbols.h"
#include "platform/anim/ShapeDrawing.h"

using platform::Matrix;
using platform::PictureBudget;
using platform::ShapeCommand;
using platform::ShapeDrawing;

namespace {

// A filled 10 by 10 square, drawn through whatever matrix it is shown at.
std::shared_ptr<ShapeDrawing> square(std::shared_ptr<PictureBudget> budget) {
    auto op = [](ShapeCommand::Op o, double x = 0, double y = 0) {
        ShapeCommand c;
        c.op = o;
        c.v[0] = x;
        c.v[1] = y;
        return c;
    };
    auto commands = std::make_shared<std::vector<ShapeCommand>>(std::vector<ShapeCommand>{
        op(ShapeCommand::Op::BeginFill), op(ShapeCommand::Op::MoveTo, 0, 0), op(ShapeCommand::Op::LineTo, 10, 0),
        op(ShapeCommand::Op::LineTo, 10, 10), op(ShapeCommand::Op::LineTo, 0, 10), op(ShapeCommand::Op::EndFill)});
    return std::make_shared<ShapeDrawing>(
        [commands](platform::ShapeRenderer& r, const Matrix& m, const platform::ShapeWarp* warp) {
            r.drawShape(*commands, m, warp);
        },
        platform::ShapeRenderer::ImageLookup{}, std::move(budget));
}

Matrix scaled(double s) { return Matrix{s, 0, 0, s, 0, 0}; }

}  // namespace

TEST(PictureBudget, TheLeastRecentlyUsedPictureOfAnyDrawingGoesFirst) {
    // Room for two 20 by 20 pictures, not three (room is made ahead of a
    // picture for its box and a little margin).
    auto budget = std::make_shared<PictureBudget>(1400);
    auto a = square(budget), b = square(budget);
    a->picture(scaled(2));
    b->picture(scaled(2));
    EXPECT_EQ(budget->heldPixels(), 800u);
    a->picture(scaled(2));   // a is now the more recent
    b->picture(scaled(2.5));  // 25 by 25: b's older picture goes, a's stays
    EXPECT_EQ(a->rasterisations(), 1);
    a->picture(scaled(2));
    EXPECT_EQ(a->rasterisations(), 1) << "a's picture was kept";
    b->picture(scaled(2));
    EXPECT_EQ(b->rasterisations(), 3) << "b's first picture was dropped";
    EXPECT_LE(budget->heldPixels(), budget->maxPixels());
}

TEST(PictureBudget, APictureLargerThanTheBudgetIsStillMadeAndKeptAlone) {
    auto budget = std::make_shared<PictureBudget>(100);
    auto a = square(budget), b = square(budget);
    a->picture(scaled(1));
    auto big = b->picture(scaled(5));
    ASSERT_TRUE(big.bitmap);
    EXPECT_EQ(big.bitmap->width(), 50);
    EXPECT_EQ(budget->heldPixels(), 2500u) << "only the newest picture is held";
    b->picture(scaled(5));
    EXPECT_EQ(b->rasterisations(), 1);
}

TEST(PictureBudget, ADrawingGoneGivesItsPixelsBack) {
    auto budget = std::make_shared<PictureBudget>(10000);
    auto a = square(budget);
    {
        auto b = square(budget);
        b->picture(scaled(3));
        a->picture(scaled(1));
        EXPECT_EQ(budget->heldPixels(), 1000u);
    }
    EXPECT_EQ(budget->heldPixels(), 100u);
}

TEST(PictureBudget, GrowsWithTheTargetDrawnInto) {
    PictureBudget budget(1000);
    budget.fitTarget(10, 10);
    EXPECT_EQ(budget.maxPixels(), 1000u) << "never below what it was made with";
    budget.fitTarget(100, 50);
    EXPECT_EQ(budget.maxPixels(), PictureBudget::kTargets * 5000);
    budget.fitTarget(-5, 50);
    EXPECT_EQ(budget.maxPixels(), PictureBudget::kTargets * 5000);
}

TEST(PictureBudget, APictureStillHeldForTheFrameIsNotDropped) {
    // The frame being drawn holds a's picture: b's larger one goes over the
    // budget rather than free it (or draw it again on the next frame).
    auto budget = std::make_shared<PictureBudget>(1000);
    auto a = square(budget), b = square(budget);
    auto held = a->picture(scaled(2));
    b->picture(scaled(2.5));
    EXPECT_GT(budget->heldPixels(), budget->maxPixels());
    a->picture(scaled(2));
    EXPECT_EQ(a->rasterisations(), 1);
    held = {};
    b->picture(scaled(2.6));
    EXPECT_LE(budget->heldPixels(), budget->maxPixels()) << "let go, it may go";
}
