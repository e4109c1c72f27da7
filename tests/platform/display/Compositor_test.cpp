/*
 * Checks the software compositor pixel by pixel, from the lowest level up to whole display trees.
 * At the lowest level, RenderTarget::drawBitmap is tested for sampling, smoothing, bad matrices
 * and clamped colour transforms. The tests then move to blend modes and to the layer stack, where
 * pushLayer and popLayer must be balanced and masks make drawing coverage-only. Whole trees go
 * through renderDisplayObject and renderStage, which combine matrices, colour transforms,
 * visibility and button states. Two broad sweeps close the file: doubled pictures against a
 * reference walk over many offsets and clips, and premultiplied input against the same picture
 * drawn straight.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Runtime.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/PixelMath.h"
#include "platform/render/RenderTarget.h"
#include "support/PixelExpect.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

// Four distinct opaque corner colours for quad(), so a sampled pixel shows which source pixel it
// came from; BG marks target pixels nothing was drawn on.
constexpr std::uint32_t A = 0xFFFF0000, B = 0xFF00FF00, C = 0xFF0000FF, D = 0xFFFFFF00;
constexpr std::uint32_t BG = 0xFF202020;

// Built on a transparent 2 by 2 bitmap with A, B on the top row and C, D below, so every pixel of
// the quad is set and tells apart.
std::shared_ptr<BitmapData> quad() {
    auto q = std::make_shared<BitmapData>(2, 2, true, 0);
    q->setPixel32(0, 0, A);
    q->setPixel32(1, 0, B);
    q->setPixel32(0, 1, C);
    q->setPixel32(1, 1, D);
    return q;
}

// Each solid is a fully filled w by h bitmap, placed by its own x and y rather than by a matrix,
// so parents and base matrices compose on top of it.
std::shared_ptr<Bitmap> solid(int w, int h, std::uint32_t argb, double x = 0, double y = 0) {
    auto b = Bitmap::create(std::make_shared<BitmapData>(w, h, true, argb));
    b->setX(x);
    b->setY(y);
    return b;
}

// The translation is applied after the scale, so it is in target pixels: (2, 2, 1, 0) sends source
// column 0 to target columns 1 and 2.
Matrix scaleThenTranslate(double sx, double sy, double tx, double ty) {
    Matrix m;
    m.scale(sx, sy);
    m.translate(tx, ty);
    return m;
}

class CompositorTest : public ::testing::Test {
protected:
    // Lives as long as each test, so every display object created in a test exists while it is in
    // place.
    testsupport::RuntimeInPlace rt_;
};

// ---- sampling ----

struct SampleCase {
    // Used both as the test's suffix and in each failure message.
    const char* name;
    Matrix m;
    int width, height;                 // of the target
    std::vector<std::uint32_t> expected;  // row after row; BG where nothing is drawn
};

class NearestNeighbour : public ::testing::TestWithParam<SampleCase> {};

// The target is cleared to BG first so that pixels the quad does not cover read back as BG and can
// be listed in expected.
TEST_P(NearestNeighbour, TakesThePixelUnderEachCentre) {
    const SampleCase& c = GetParam();
    RenderTarget target(c.width, c.height);
    target.clear(BG);
    target.drawBitmap(*quad(), c.m, ColorTransform{});
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(target.getPixel32(x, y), c.expected[y * c.width + x]) << c.name << " at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, NearestNeighbour,
    ::testing::Values(
        SampleCase{"Identity", Matrix{}, 3, 3, {A, B, BG, C, D, BG, BG, BG, BG}},
        SampleCase{"DoubledAndMoved", scaleThenTranslate(2, 2, 1, 0), 5, 4,
                   {BG, A, A, B, B, BG, A, A, B, B, BG, C, C, D, D, BG, C, C, D, D}},
        // Fractional positions snap to the nearest pixel.
        SampleCase{"SnapsDown", scaleThenTranslate(1, 1, 0.4, 0), 3, 1, {A, B, BG}},
        SampleCase{"SnapsUp", scaleThenTranslate(1, 1, 0.6, 0), 3, 1, {BG, A, B}},
        SampleCase{"Mirrored", scaleThenTranslate(-1, 1, 2, 0), 2, 2, {B, A, D, C}},
        SampleCase{"QuarterTurn", Matrix{0, 1, -1, 0, 2, 0}, 2, 2, {C, A, D, B}},
        SampleCase{"Halved", scaleThenTranslate(0.5, 0.5, 0, 0), 2, 1, {D, BG}}),
    [](const auto& info) { return std::string(info.param.name); });

// Black then white, stretched four times: without smoothing the step falls exactly between columns
// 3 and 4; with it, column 4 is a grey strictly between, checked loosely so the filter's exact
// weights are not fixed.
TEST_F(CompositorTest, SmoothingMixesNeighboursAndNearestDoesNot) {
    BitmapData edge(2, 1, true, 0xFF000000);
    edge.setPixel32(1, 0, 0xFFFFFFFF);
    Matrix m = scaleThenTranslate(4, 1, 0, 0);
    RenderTarget hard(8, 1), soft(8, 1);
    hard.drawBitmap(edge, m, ColorTransform{}, BlendMode::NORMAL, false);
    soft.drawBitmap(edge, m, ColorTransform{}, BlendMode::NORMAL, true);
    EXPECT_EQ(hard.getPixel32(3, 0), 0xFF000000u);
    EXPECT_EQ(hard.getPixel32(4, 0), 0xFFFFFFFFu);
    std::uint32_t mid = soft.getPixel32(4, 0) & 0xFF;
    EXPECT_GT(mid, 0x10u);
    EXPECT_LT(mid, 0xF0u);
}

// A singular, a NaN and an overflowing matrix must each be skipped without writing, so the cleared
// colour survives all three draws.
TEST_F(CompositorTest, BrokenMatricesDrawNothing) {
    RenderTarget target(2, 2);
    target.clear(BG);
    for (Matrix m : {Matrix{0, 0, 0, 0, 0, 0}, Matrix{std::nan(""), 0, 0, 1, 0, 0}, Matrix{1, 0, 0, 1, 1e300, 0}})
        target.drawBitmap(*quad(), m, ColorTransform{});
    EXPECT_EQ(target.getPixel32(0, 0), BG);
}

// ---- colour transforms ----

struct ColourCase {
    const char* name;
    std::uint32_t source;
    ColorTransform ct;
    // Compared through pixelNear, so a step of rounding in the straight read-back passes.
    std::uint32_t expected;  // over a transparent target, read back straight
};

// Arguments come as the four multipliers red, green, blue, alpha, then the four offsets in the
// same order.
ColorTransform ctOf(double rm, double gm, double bm, double am, double ro, double go, double bo, double ao) {
    ColorTransform c;
    c.redMultiplier = rm;
    c.greenMultiplier = gm;
    c.blueMultiplier = bm;
    c.alphaMultiplier = am;
    c.redOffset = ro;
    c.greenOffset = go;
    c.blueOffset = bo;
    c.alphaOffset = ao;
    return c;
}

class ColourTransformClamping : public ::testing::TestWithParam<ColourCase> {};

// The target is never cleared, so the result is the transformed source over nothing and reads back
// as the transform alone.
TEST_P(ColourTransformClamping, ClampsEachChannelPerPixel) {
    const ColourCase& c = GetParam();
    RenderTarget target(1, 1);
    BitmapData src(1, 1, true, c.source);
    target.drawBitmap(src, Matrix{}, c.ct);
    EXPECT_TRUE(pixelNear(target.getPixel32(0, 0), c.expected)) << c.name;
}

// Clamping is per channel after multiply and add: 0x80 times 3 is 384 and clamps to 0xFF, times -1
// clamps to 0, and 0x80 plus 300 clamps to 0xFF; an alpha of 0x40 times 8 clamps to 0xFF, while
// negative or NaN alpha hides the pixel.
INSTANTIATE_TEST_SUITE_P(
    Transforms, ColourTransformClamping,
    ::testing::Values(
        ColourCase{"Identity", 0xFF808080, ColorTransform{}, 0xFF808080},
        ColourCase{"AboveAndBelowRange", 0xFF808080, ctOf(3, -1, 1, 1, 0, 0, 300, 0), 0xFFFF00FF},
        ColourCase{"AlphaOffsetOnly", 0xFF00FF00, ctOf(1, 1, 1, 0, 0, 0, 0, 64), 0x4000FF00},
        ColourCase{"AlphaMultiplierAboveOne", 0x40FF0000, ctOf(1, 1, 1, 8, 0, 0, 0, 0), 0xFFFF0000},
        ColourCase{"HalfAlpha", 0xFF0000FF, ctOf(1, 1, 1, 0.5, 0, 0, 0, 0), 0x800000FF},
        ColourCase{"WhiteFlash", 0xFF102030, ctOf(1, 1, 1, 1, 255, 255, 255, 0), 0xFFFFFFFF},
        ColourCase{"NegativeAlphaHides", 0xFFFFFFFF, ctOf(1, 1, 1, -0.1, 0, 0, 0, 0), 0x00000000},
        ColourCase{"NaNHides", 0xFFFFFFFF, ctOf(1, 1, 1, std::nan(""), 0, 0, 0, 0), 0x00000000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- blend modes ----

struct BlendCase {
    const char* name;
    BlendMode mode;
    std::uint32_t expected;  // 0xFF808080 drawn over 0xFF808080
};

class BlendModeResults : public ::testing::TestWithParam<BlendCase> {};

// The mode is set on a child, not passed to drawBitmap, so the renderer must carry it from the
// display object to the draw; grey 0x80 over itself gives, for instance, 0x40 under multiply and
// 0xC0 under screen.
TEST_P(BlendModeResults, CombineWithTheBackground) {
    const BlendCase& c = GetParam();
    auto root = Sprite::create();
    auto top = solid(1, 1, 0xFF808080);
    top->blendMode = c.mode;
    root->addChild(top);
    RenderTarget target(1, 1);
    target.clear(0xFF808080);
    renderDisplayObject(*root, target, Matrix{});
    EXPECT_TRUE(pixelNear(target.getPixel32(0, 0), c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, BlendModeResults,
                         ::testing::Values(BlendCase{"Normal", BlendMode::NORMAL, 0xFF808080},
                                           BlendCase{"Add", BlendMode::ADD, 0xFFFFFFFF},
                                           BlendCase{"Multiply", BlendMode::MULTIPLY, 0xFF404040},
                                           BlendCase{"Screen", BlendMode::SCREEN, 0xFFC0C0C0},
                                           BlendCase{"Subtract", BlendMode::SUBTRACT, 0xFF000000},
                                           BlendCase{"Difference", BlendMode::DIFFERENCE, 0xFF000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- groups ----

// Red 4 by 1 at x 0 and blue 4 by 1 at x 2, in a half-transparent group,
// over white: with "layer" the overlap shows only the blue at half strength;
// without, the blue is blended over the already blended red.
TEST_F(CompositorTest, LayerBlendFlattensTheGroupBeforeItsAlpha) {
    // With half alpha over white, red alone gives 0xFFFF8080; blended child by child, blue over
    // that gives 0x80, 0x40, 0xBF in the overlap, while a flattened layer shows pure blue there at
    // half: 0xFF8080FF.
    for (BlendMode mode : {BlendMode::LAYER, BlendMode::NORMAL}) {
        auto group = Sprite::create();
        group->blendMode = mode;
        group->setAlpha(0.5);
        group->addChild(solid(4, 1, 0xFFFF0000, 0));
        group->addChild(solid(4, 1, 0xFF0000FF, 2));
        RenderTarget target(6, 1);
        target.clear(0xFFFFFFFF);
        renderDisplayObject(*group, target, Matrix{});
        EXPECT_TRUE(pixelNear(target.getPixel32(0, 0), 0xFFFF8080));
        EXPECT_TRUE(pixelNear(target.getPixel32(5, 0), 0xFF8080FF));
        std::uint32_t overlap = target.getPixel32(3, 0);
        if (mode == BlendMode::LAYER)
            EXPECT_TRUE(pixelNear(overlap, 0xFF8080FF)) << "layer";
        else
            EXPECT_TRUE(pixelNear(overlap, 0xFF8040BF)) << "normal";
        // Each layer pushed while rendering must be popped again, in either mode.
        EXPECT_EQ(target.layerDepth(), 0);
    }
}

// Red offset 100 is 0x64 on black children; pixel 1, which no child covers, must keep the cleared
// blue exactly.
TEST_F(CompositorTest, LayerOffsetsActOnTheFlattenedGroup) {
    // A colour offset on a layered group lifts the group's pixels once, and
    // leaves the space between its children alone.
    auto group = Sprite::create();
    group->blendMode = BlendMode::LAYER;
    ColorTransform lift;
    lift.redOffset = 100;
    group->setColorTransform(lift);
    group->addChild(solid(1, 1, 0xFF000000, 0));
    group->addChild(solid(1, 1, 0xFF000000, 2));
    RenderTarget target(3, 1);
    target.clear(0xFF0000FF);
    renderDisplayObject(*group, target, Matrix{});
    EXPECT_TRUE(pixelNear(target.getPixel32(0, 0), 0xFF640000));
    EXPECT_EQ(target.getPixel32(1, 0), 0xFF0000FFu);
    EXPECT_TRUE(pixelNear(target.getPixel32(2, 0), 0xFF640000));
}

// The inner layer's black at x 1 lands at half alpha in the outer layer, which then lands on
// white: x 0 stays black, x 1 becomes grey 0x80.
TEST_F(CompositorTest, NestedLayersComeBackInOrderAndAreReused) {
    RenderTarget target(2, 1);
    target.clear(0xFFFFFFFF);
    BitmapData black(1, 1, true, 0xFF000000);
    target.pushLayer();
    target.drawBitmap(black, Matrix{}, ColorTransform{});
    target.pushLayer();
    target.drawBitmap(black, Matrix{1, 0, 0, 1, 1, 0}, ColorTransform{});
    target.popLayer(ctOf(1, 1, 1, 0.5, 0, 0, 0, 0), BlendMode::NORMAL);
    target.popLayer(ColorTransform{}, BlendMode::NORMAL);
    EXPECT_EQ(target.getPixel32(0, 0), 0xFF000000u);
    EXPECT_TRUE(pixelNear(target.getPixel32(1, 0), 0xFF808080));
    // A reused layer surface starts transparent again.
    target.clear(0xFFFFFFFF);
    target.pushLayer();
    target.popLayer(ColorTransform{}, BlendMode::NORMAL);
    EXPECT_EQ(target.getPixel32(1, 0), 0xFFFFFFFFu);
    target.popLayer(ColorTransform{}, BlendMode::NORMAL);  // unbalanced pop does nothing
    EXPECT_EQ(target.getPixel32(0, 0), 0xFFFFFFFFu);
}

// "alpha" and "erase" cut their parent's layer; a parent that is not a
// layer becomes one for them, so what they cut shows what lies under the
// parent (here the stage's colour), never a hole. No other mode, nor the
// stage's own, leaves a pixel of the window less than opaque.
TEST_F(CompositorTest, NoBlendModeMakesAHoleInTheWindow) {
    const BlendMode modes[] = {BlendMode::NORMAL,  BlendMode::LAYER,      BlendMode::ADD,      BlendMode::MULTIPLY,
                               BlendMode::SCREEN,  BlendMode::LIGHTEN,    BlendMode::DARKEN,   BlendMode::DIFFERENCE,
                               BlendMode::SUBTRACT, BlendMode::INVERT,    BlendMode::ALPHA,    BlendMode::ERASE,
                               BlendMode::OVERLAY, BlendMode::HARDLIGHT};
    // Where the cutter sits: in a plain sprite, directly on the stage, as every state of a button,
    // or as the stage's own blend mode over a red child.
    enum class Where { InASprite, OnTheStage, AButtonsState, TheStageItself };
    for (BlendMode mode : modes)
        for (Where where : {Where::InASprite, Where::OnTheStage, Where::AButtonsState, Where::TheStageItself}) {
            auto stage = Stage::create(4, 1, 0x336699);
            auto red = solid(4, 1, 0xFFFF0000);
            auto cutter = solid(2, 1, 0xFFFFFFFF, 1);
            cutter->blendMode = mode;
            cutter->setAlpha(0.5);
            switch (where) {
                case Where::InASprite: {
                    auto parent = Sprite::create();
                    parent->addChild(red);
                    parent->addChild(cutter);
                    stage->addChild(parent);
                    break;
                }
                case Where::OnTheStage:
                    stage->addChild(red);
                    stage->addChild(cutter);
                    break;
                case Where::AButtonsState:
                    stage->addChild(red);
                    stage->addChild(SimpleButton::create(cutter, cutter, cutter, cutter));
                    break;
                case Where::TheStageItself:
                    stage->addChild(red);
                    stage->blendMode = mode;
                    break;
            }
            RenderTarget target(4, 1);
            renderStage(*stage, target);
            // Cast to int only so a failure names the case.
            const int m = static_cast<int>(mode), w = static_cast<int>(where);
            for (int x = 0; x < 4; ++x) EXPECT_EQ(target.getPixel32(x, 0) >> 24, 0xFFu) << m << ", " << w << ", x " << x;
            // Half the red cut away: half of it over the stage's colour.
            if ((mode == BlendMode::ALPHA || mode == BlendMode::ERASE) &&
                (where == Where::InASprite || where == Where::OnTheStage)) {
                // Half of 0xFF red with half of the stage's 0x336699 gives 0x99, 0x33 and 0x4C per
                // channel; x 0, outside the cutter, must stay pure red.
                EXPECT_TRUE(pixelNear(target.getPixel32(1, 0), 0xFF99334C)) << m << ", " << w;
                EXPECT_EQ(target.getPixel32(0, 0), 0xFFFF0000u) << m << ", " << w;
            }
        }
}

// Within a mask only shapes count: a bitmap is its rectangle, whatever its
// pixels, its alpha or its blend mode.
TEST_F(CompositorTest, InAMaskABitmapIsItsRectangle) {
    // One translucent pixel among transparent ones, a low alpha and erase: any of these would thin
    // a normal draw, yet in the mask the bitmap must cover its whole rectangle, columns 2 to 4.
    auto picture = std::make_shared<BitmapData>(3, 1, true, 0);
    picture->setPixel32(1, 0, 0x40FFFFFF);
    auto bitmap = Bitmap::create(picture);
    bitmap->setX(2);
    bitmap->setAlpha(0.2);
    bitmap->blendMode = BlendMode::ERASE;
    RenderTarget target(6, 1);
    target.clear(0xFF0000FF);
    target.pushLayer();
    // The red fills the outer layer, and the mask then keeps it only where the bitmap's rectangle
    // is, so the blue clear shows at columns 0, 1 and 5.
    target.drawBitmap(BitmapData(6, 1, true, 0xFFFF0000), Matrix{}, ColorTransform{});
    target.pushMaskLayer();
    EXPECT_TRUE(target.coverageOnly());
    renderDisplayObject(*bitmap, target, Matrix{});
    target.popMaskLayer();
    target.popLayer(ColorTransform{}, BlendMode::NORMAL);
    EXPECT_FALSE(target.coverageOnly());
    for (int x = 0; x < 6; ++x) EXPECT_EQ(target.getPixel32(x, 0), x >= 2 && x < 5 ? 0xFFFF0000u : 0xFF0000FFu) << x;
}

// ---- the display tree ----

TEST_F(CompositorTest, NestedMatricesAndColourTransformsConcatenate) {
    // The parent moves by 10 and doubles x, so the child at x 1 covers target columns 12 and 13;
    // half red and half green multiply on white to 0xFF8080FF.
    auto root = Sprite::create();
    auto parent = Sprite::create();
    parent->setX(10);
    parent->setScaleX(2);
    ColorTransform halfRed;
    halfRed.redMultiplier = 0.5;
    parent->setColorTransform(halfRed);
    auto child = solid(1, 1, 0xFFFFFFFF, 1);
    ColorTransform halfGreen;
    halfGreen.greenMultiplier = 0.5;
    child->setColorTransform(halfGreen);
    auto hidden = solid(1, 1, 0xFFFF00FF, 3);
    // Hidden at x 3, which would land at target column 16.
    hidden->visible = false;
    parent->addChild(child);
    parent->addChild(hidden);
    root->addChild(parent);

    RenderTarget target(20, 1);
    target.clear(BG);
    renderDisplayObject(*root, target, Matrix{});
    EXPECT_EQ(target.getPixel32(11, 0), BG);
    EXPECT_TRUE(pixelNear(target.getPixel32(12, 0), 0xFF8080FF));
    EXPECT_TRUE(pixelNear(target.getPixel32(13, 0), 0xFF8080FF));
    EXPECT_EQ(target.getPixel32(14, 0), BG);
    EXPECT_EQ(target.getPixel32(16, 0), BG);  // where the hidden one would be
}

TEST_F(CompositorTest, BaseMatrixAndInheritedTransformApply) {
    // The leaf's own x of 1 plus the base matrix's 2 puts it at column 3; column 1, where it would
    // sit without the base matrix, must stay black, and the inherited half alpha makes white over
    // black 0x80 grey.
    auto leaf = solid(1, 1, 0xFFFFFFFF, 1, 0);
    RenderTarget target(4, 1);
    target.clear(0xFF000000);
    renderDisplayObject(*leaf, target, Matrix{1, 0, 0, 1, 2, 0}, ctOf(1, 1, 1, 0.5, 0, 0, 0, 0));
    EXPECT_EQ(target.getPixel32(1, 0), 0xFF000000u);
    EXPECT_TRUE(pixelNear(target.getPixel32(3, 0), 0xFF808080));
}

TEST_F(CompositorTest, ButtonDrawsItsCurrentStateNeverItsHitArea) {
    auto up = solid(1, 1, 0xFFFF0000);
    auto down = solid(1, 1, 0xFF0000FF);
    auto hit = solid(3, 1, 0xFF00FF00);
    // The hit area is three wide and green, so any green at column 2 would mean it was drawn.
    auto button = SimpleButton::create(up, up, down, hit);
    RenderTarget target(3, 1);
    target.clear(BG);
    renderDisplayObject(*button, target, Matrix{});
    EXPECT_EQ(target.getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(target.getPixel32(2, 0), BG);
    // After the switch the blue object given for that state must replace the red one at the same
    // pixel.
    button->state = SimpleButton::State::DOWN;
    renderDisplayObject(*button, target, Matrix{});
    EXPECT_EQ(target.getPixel32(0, 0), 0xFF0000FFu);
}

TEST_F(CompositorTest, StageClearsToItsColourAndDrawsItsChildren) {
    // The colour is given without an alpha byte but reads back opaque, and copyTo hands over the
    // same straight pixels.
    auto stage = Stage::create(3, 1, 0x336699);
    stage->addChild(solid(1, 1, 0xFFFFFFFF, 2));
    RenderTarget target(3, 1);
    renderStage(*stage, target);
    EXPECT_EQ(target.getPixel32(0, 0), 0xFF336699u);
    EXPECT_EQ(target.getPixel32(2, 0), 0xFFFFFFFFu);
    BitmapData copy(3, 1, true, 0);
    target.copyTo(copy);
    EXPECT_EQ(copy.getPixel32(0, 0), 0xFF336699u);
}

TEST_F(CompositorTest, EmptyBitmapsAndTargetsDrawNothing) {
    BitmapData empty(0, 0);
    // A zero-sized target takes draws and a balanced layer pair without writing, and a read
    // outside it returns 0.
    RenderTarget none(0, 0);
    none.drawBitmap(*quad(), Matrix{}, ColorTransform{});
    none.pushLayer();
    none.popLayer(ColorTransform{}, BlendMode::NORMAL);
    EXPECT_EQ(none.getPixel32(0, 0), 0u);
    RenderTarget target(1, 1);
    target.clear(BG);
    target.drawBitmap(empty, Matrix{}, ColorTransform{});
    // One bitmap has no data at all and one has zero-sized data; neither may touch the target.
    auto noData = Bitmap::create();
    auto emptyData = Bitmap::create(std::make_shared<BitmapData>(0, 0));
    renderDisplayObject(*noData, target, Matrix{});
    renderDisplayObject(*emptyData, target, Matrix{});
    EXPECT_EQ(target.getPixel32(0, 0), BG);
}

TEST_F(CompositorTest, TranslucentPixelsReadBackThroughPremultiplication) {
    RenderTarget target(1, 1);
    BitmapData overlay(1, 1, true, 0x88FFCCCC);
    target.drawBitmap(overlay, Matrix{}, ColorTransform{});
    EXPECT_EQ(target.getPixel32(0, 0), 0x88FFCCCCu);
    // The frame stores premultiplied values: 0xCC times 0x88 over 0xFF is 108.8, stored as 0x6D,
    // yet the straight read-back restores 0xCC.
    EXPECT_EQ(target.data()[0], 0x88886D6Du);  // premultiplied in the frame
}

}  // namespace

// Twice as large, pictures are copied a column to two; wherever the picture
// lands and wherever the clip starts, each pixel is still the one under its
// centre, as a walk column by column gives it.
TEST(DoubledPictures, EveryPixelIsTheOneUnderItsCentre) {
    constexpr int W = 7, H = 3, TW = 24, TH = 8;
    BitmapData picture(W, H, true, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) picture.setPixel32(x, y, 0xFF000000u | static_cast<std::uint32_t>(y * 16 + x + 1));
    // Fractional and negative offsets: at 3.25, centres 4.5 and 5.5 map to source column 0 and
    // centre 6.5 to column 1.
    const double offsets[] = {0, 1, 0.5, 3.25, -1, -2.75};
    // Clips are lists of half-open rectangles in x0, y0, x1, y1 order; an empty list means no
    // clip, and the second rectangle of the third list covers the whole target.
    const std::vector<std::vector<PixelRect>> clips = {
        {}, {{1, 0, 9, TH}, {9, 2, 20, 5}}, {{0, 1, 3, 2}, {3, 0, 24, 8}}};
    for (double tx : offsets)
        for (const auto& clip : clips) {
            RenderTarget target(TW, TH);
            target.clear(BG);
            target.setClip(clip);
            target.drawBitmap(picture, scaleThenTranslate(2, 2, tx, 1), ColorTransform{});
            target.setClip({});
            for (int y = 0; y < TH; ++y)
                for (int x = 0; x < TW; ++x) {
                    const bool clipped = !clip.empty() && std::none_of(clip.begin(), clip.end(), [&](const PixelRect& r) {
                        return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                    });
                    // Reference mapping: target centre minus the offset, halved and floored; with
                    // ty of 1, row 0 maps to -0.25 and floors to -1, outside the picture.
                    const int sx = static_cast<int>(std::floor((x + 0.5 - tx) / 2));
                    const int sy = static_cast<int>(std::floor((y + 0.5 - 1) / 2));
                    const bool inside = sx >= 0 && sx < W && sy >= 0 && sy < H;
                    const std::uint32_t want = clipped || !inside ? BG : picture.getPixel32(sx, sy);
                    ASSERT_EQ(target.getPixel32(x, y), want)
                        << "offset " << tx << ", clip " << clip.size() << ", at " << x << "," << y;
                }
        }
}

// Premultiplied pictures drawn pixel for pixel, whatever the clip, with
// colour transforms that scale channels (worked on the premultiplied
// pixels) or that add to them: within a step of rounding of the same
// picture drawn straight.
TEST(PremultipliedPictures, DrawLikeTheSamePictureStraightWhateverTheClip) {
    constexpr int W = 9, H = 7;
    BitmapData straight(W, H, true, 0);
    std::vector<std::uint32_t> premultiplied(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Alpha runs through many values, 0 at the origin included, so fully transparent and
            // partly transparent pixels are both compared.
            const std::uint32_t a = static_cast<std::uint32_t>(x * 31 + y * 5) & 0xFF;
            const std::uint32_t p = a << 24 | static_cast<std::uint32_t>(x * 29) << 16 | 0x80 << 8 | (y * 37 & 0xFF);
            straight.setPixel32(x, y, p);
            premultiplied[static_cast<std::size_t>(y * W + x)] = pixel::premultiply(p);
        }
    ColorTransform channels;
    channels.redMultiplier = 0.5;
    channels.greenMultiplier = 0.25;
    channels.alphaMultiplier = 0.8;
    ColorTransform offsets;
    offsets.redOffset = 40;
    offsets.alphaMultiplier = 0.5;
    // No transform, a multiplier-only transform and one that adds to red, each under no clip and
    // under rectangles that reach past the 12 by 12 target.
    for (const ColorTransform& ct : {ColorTransform{}, channels, offsets}) {
        for (const std::vector<PixelRect>& clip :
             {std::vector<PixelRect>{}, std::vector<PixelRect>{{0, 0, 6, 4}, {6, 0, 12, 12}, {0, 9, 4, 12}}}) {
            RenderTarget a(12, 12), b(12, 12);
            a.clear(0xFF406080);
            b.clear(0xFF406080);
            a.setClip(clip);
            b.setClip(clip);
            // The premultiplied copy is placed at 2, 3, the same spot the translation matrix gives
            // the straight picture.
            a.drawPremultiplied({premultiplied.data(), W, H, W, 1}, 2, 3, ct);
            b.drawBitmap(straight, Matrix{1, 0, 0, 1, 2, 3}, ct);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                    for (int shift = 0; shift < 32; shift += 8)
                        ASSERT_NEAR(int(a.getPixel32(x, y) >> shift & 0xFF), int(b.getPixel32(x, y) >> shift & 0xFF), 1)
                            << x << "," << y << " clip rects " << clip.size() << " channel " << shift;
        }
    }
}
