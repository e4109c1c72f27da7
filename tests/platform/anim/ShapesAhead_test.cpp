#include <gtest/gtest.h>

#include <pthread.h>

#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/anim/AnimateShape.h"
#include "platform/anim/PictureBudget.h"
#include "platform/anim/ShapeDrawing.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/Sprite.h"
#include "platform/render/RenderTarget.h"
#include "SquareDrawing.h"
#include "support/Sanitizers.h"

using platform::AnimateShape;
using platform::Matrix;
using platform::PictureBudget;
using platform::RenderTarget;
using platform::ShapeDrawing;

namespace {

// A filled square of `side`, drawn through whatever matrix it is shown at.
std::shared_ptr<ShapeDrawing> square(std::shared_ptr<PictureBudget> budget, double side = 10) {
    return testsupport::squareDrawing(std::move(budget), side, 0x3366CC);
}

// A group of `count` squares of `side`, their drawings kept in `drawings`.
std::shared_ptr<platform::Sprite> squares(const std::shared_ptr<PictureBudget>& budget, int count, double side,
                                          std::vector<std::shared_ptr<ShapeDrawing>>& drawings) {
    auto group = platform::Sprite::create();
    for (int i = 0; i < count; ++i) {
        drawings.push_back(square(budget, side));
        group->addChild(AnimateShape::create(drawings.back()));
    }
    return group;
}

// A shape that turns a tenth of a turn with every 40 ms it is advanced by.
class TurningShape : public AnimateShape {
public:
    explicit TurningShape(std::shared_ptr<ShapeDrawing> drawing) : AnimateShape(Key{}, std::move(drawing)) {}
    void advanceTime(int elapsedMs) override {
        ms_ += elapsedMs;
        const double angle = 0.1 * (ms_ / 40);
        setMatrix(Matrix{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 20, 5});
    }

private:
    int ms_ = 0;
};

// A budget of `screens` on a movie of 24 frames a second whose clock is
// `now`.
std::shared_ptr<PictureBudget> timedBudget(double screens, const double& now) {
    auto budget = std::make_shared<PictureBudget>(screens);
    budget->setMovieClock([&now] { return now; }, 1000.0 / 24);
    return budget;
}

// One frame as a compositor makes it: recorded, then drawn.
void composite(RenderTarget& target, const platform::DisplayObject& shown) {
    std::vector<platform::DrawRecord> records;
    for (bool recording : {true, false}) {
        records.clear();
        target.setRecorder(recording ? &records : nullptr);
        if (!recording) target.clear(0xFF000000);
        platform::renderDisplayObject(shown, target, Matrix{});
    }
    target.setRecorder(nullptr);
}

// While it lives, no thread can be started: every new thread asks for a
// stack larger than the address space.
class NoThreads {
public:
    NoThreads() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t(1) << 47);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~NoThreads() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    NoThreads(const NoThreads&) = delete;
    NoThreads& operator=(const NoThreads&) = delete;

private:
    pthread_attr_t saved_;
};

}  // namespace

TEST(ShapesAhead, WithoutMemoryForTheWalkOrAThreadTheFramesRasteriseAsTheyCome) {
    struct Case {
        const char* what;
        int width, height;  // of the walk's target
        bool threads;
    };
    // A target of INT_MAX by INT_MAX pixels cannot be had.
    const Case cases[] = {
        {"no memory for the walk's target", INT_MAX, INT_MAX, true},
        {"no thread to be had", 40, 40, false},
    };
    for (const Case& c : cases) {
        // The sanitizers end the program on an allocation that large.
        if (c.width == INT_MAX && (kAddressSanitizer || kThreadSanitizer)) continue;
        double now = 0;
        auto budget = timedBudget(4, now);
        auto drawing = square(budget);
        auto shape = AnimateShape::create(drawing);
        {
            std::optional<NoThreads> none;
            if (!c.threads) none.emplace();
            EXPECT_NO_THROW(ShapeDrawing::rasteriseAhead(*shape, Matrix{}, c.width, c.height, 30, 6)) << c.what;
        }
        budget->waitAhead();
        EXPECT_EQ(budget->heldPixels(), 0u) << c.what << ": nothing held for pictures that will not come";

        // The frames make and keep the picture themselves, as without looking ahead.
        RenderTarget target(40, 40);
        for (int frame = 0; frame < 3; ++frame, now += 1000.0 / 30) composite(target, *shape);
        EXPECT_EQ(drawing->rasterisations(), 3) << c.what << ": twice shown, then kept";
        EXPECT_EQ(budget->heldPixels(), 100u) << c.what;
        EXPECT_EQ(target.getPixel32(5, 5), 0xFF3366CCu) << c.what;

        // Once there is a thread again, what is asked for is made.
        auto other = square(budget, 20);
        auto otherShape = AnimateShape::create(other);
        ShapeDrawing::rasteriseAhead(*otherShape, Matrix{}, 40, 40, 30, 6);
        budget->waitAhead();
        EXPECT_EQ(budget->heldPixels(), 500u) << c.what;
    }
}

TEST(ShapesAhead, WhatLastsIsRasterisedAheadAndTheFirstFrameKeepsItWhatTurnsIsLeftToTheFrames) {
    double now = 0;
    auto budget = timedBudget(4, now);
    auto still = square(budget), turning = square(budget);
    auto group = platform::Sprite::create();
    auto stillShape = AnimateShape::create(still);
    stillShape->setMatrix(Matrix{2, 0, 0, 2, 3, 4});
    group->addChild(stillShape);
    group->addChild(std::make_shared<TurningShape>(turning));

    ShapeDrawing::rasteriseAhead(*group, Matrix{}, 40, 40, 30, 6);
    budget->waitAhead();
    EXPECT_EQ(budget->heldPixels(), 400u) << "the still square's 20 by 20 picture, made ahead";

    // Played as the walk foresaw: the still square is drawn from the picture
    // made ahead, never rasterised here; the turning one is, in every frame.
    RenderTarget target(40, 40);
    for (int frame = 0; frame < 3; ++frame, now += 1000.0 / 30) {
        if (frame) group->getChildAt(1)->advanceTime(33);
        composite(target, *group);
    }
    EXPECT_EQ(still->rasterisations(), 0);
    EXPECT_EQ(turning->rasterisations(), 3);
    EXPECT_EQ(target.getPixel32(12, 12), 0xFF3366CCu) << "the picture made ahead is the square";
    EXPECT_EQ(target.getPixel32(22, 23), 0xFF3366CCu);
    EXPECT_EQ(target.getPixel32(23, 24), 0xFF000000u);

    // Asked again, what is kept is not made twice.
    ShapeDrawing::rasteriseAhead(*group, Matrix{}, 40, 40, 30, 6);
    budget->waitAhead();
    composite(target, *group);
    EXPECT_EQ(budget->heldPixels(), 400u);
}

TEST(ShapesAhead, OnlyWhatTheBudgetHasRoomForIsMadeAndAGoneDrawingGivesItsRoomBack) {
    struct Case {
        const char* what;
        double screens;
        bool dropFirst;
        std::size_t held;
    };
    // Two squares of 30 by 30 (900 pixels each) in a 40 by 40 target.
    const Case cases[] = {
        {"room for both", 4, false, 1800},
        {"room for one", 1400.0 / 1600, false, 900},
        {"room for none", 800.0 / 1600, false, 0},
        {"the first drawing goes at once", 4, true, 900},
    };
    for (const Case& c : cases) {
        double now = 0;
        auto budget = timedBudget(c.screens, now);
        auto first = square(budget, 30), second = square(budget, 30);
        auto group = platform::Sprite::create();
        group->addChild(AnimateShape::create(first));
        group->addChild(AnimateShape::create(second));
        ShapeDrawing::rasteriseAhead(*group, Matrix{}, 40, 40, 30, 3);
        if (c.dropFirst) {
            group->removeChildAt(0);
            first.reset();
        }
        budget->waitAhead();
        RenderTarget target(40, 40);
        composite(target, *group);
        EXPECT_EQ(budget->heldPixels(), c.held) << c.what;
        EXPECT_LE(budget->heldPixels(), budget->maxPixels()) << c.what;
    }
}

TEST(ShapesAhead, ABudgetThatGoesWhileItsPicturesAreMadeStopsTheirThread) {
    // Large pictures, so that the thread is still at work when all goes.
    double now = 0;
    auto budget = timedBudget(4, now);
    std::vector<std::shared_ptr<ShapeDrawing>> drawings;
    auto group = squares(budget, 4, 1000, drawings);
    ShapeDrawing::rasteriseAhead(*group, Matrix{}, 1000, 1000, 30, 3);
    EXPECT_GT(budget->heldPixels(), 0u) << "asked for";
    group.reset();
    drawings.clear();
    EXPECT_EQ(budget->heldPixels(), 0u) << "every drawing gone: nothing held for them";
    budget.reset();  // joins the thread, whatever it was doing
}

TEST(ShapesAhead, FramesDrawnWhileThePicturesAreMadeTakeEachOnceWhoeverMadeIt) {
    // The loop draws on while the thread still rasterises: a picture it
    // kept itself meanwhile is not taken twice, nor its pixels held twice.
    double now = 0;
    auto budget = timedBudget(8, now);
    std::vector<std::shared_ptr<ShapeDrawing>> drawings;
    auto group = squares(budget, 4, 400, drawings);
    ShapeDrawing::rasteriseAhead(*group, Matrix{}, 400, 400, 30, 3);
    RenderTarget target(400, 400);
    for (int frame = 0; frame < 4; ++frame, now += 1000.0 / 30) composite(target, *group);
    budget->waitAhead();
    composite(target, *group);
    EXPECT_EQ(budget->heldPixels(), 4u * 400 * 400);
    EXPECT_EQ(target.getPixel32(399, 399), 0xFF3366CCu);
}

TEST(ShapesAhead, NothingIsAskedForWithoutATargetOrFrames) {
    double now = 0;
    auto budget = timedBudget(4, now);
    auto drawing = square(budget);
    auto shape = AnimateShape::create(drawing);
    ShapeDrawing::rasteriseAhead(*shape, Matrix{}, 0, 40, 30, 3);
    ShapeDrawing::rasteriseAhead(*shape, Matrix{}, 40, 40, 30, 0);
    ShapeDrawing::rasteriseAhead(*shape, Matrix{}, 40, 40, 0, 3);
    ShapeDrawing::rasteriseAhead(*shape, Matrix{}, 40, 40, 30, 1);  // shown once: it might turn
    budget->waitAhead();
    EXPECT_EQ(budget->heldPixels(), 0u);
}
