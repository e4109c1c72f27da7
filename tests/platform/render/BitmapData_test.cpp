/*
 * Tests BitmapData's fills and read-back, how it clips odd rectangles, its size limits, the
 * copyPixels modes, colour transforms, and draw with matrices, clips and blend modes. The last
 * test checks that a one-colour bitmap, which keeps no pixels until something is drawn on part of
 * it, reads and draws exactly as a realized copy of it. TEST_F tests get a fresh BitmapDataTest
 * fixture. The parameterised suites and the SolidBitmap test use their own test classes, so they
 * run without it. Most checks are exact; blended results go through pixelNear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/core/Runtime.h"
#include "platform/render/BitmapData.h"
#include "platform/render/RenderTarget.h"
#include "support/PixelExpect.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

class BitmapDataTest : public ::testing::Test {
protected:
    // Built before and destroyed after each TEST_F test in this fixture.
    testsupport::RuntimeInPlace rt_;
};

// ---- fills and read-back ----

struct FillCase {
    const char* name;
    bool transparent;
    // Passed both to the constructor and to fillRect.
    std::uint32_t fill;
    // Differs from fill only for an opaque bitmap, where alpha reads back as 0xFF.
    std::uint32_t expected;
};

class FillReadBack : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillReadBack, ReadsBackWhatWasFilled) {
    const FillCase& c = GetParam();
    BitmapData bmp(3, 2, c.transparent, c.fill);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(bmp.getPixel32(x, y), c.expected);
    // Refills through fillRect to check that this path stores the same value the constructor did.
    bmp.fillRect({0, 0, 3, 2}, c.fill);
    EXPECT_EQ(bmp.getPixel32(2, 1), c.expected);
}

// The lambda makes each case's name its test suffix, so names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Fills, FillReadBack,
                         ::testing::Values(FillCase{"TranslucentStaysExact", true, 0x88FFCCCC, 0x88FFCCCC},
                                           FillCase{"PlaceholderGrey", true, 0xCCCCCCCC, 0xCCCCCCCC},
                                           FillCase{"TransparentKeepsColour", true, 0x00123456, 0x00123456},
                                           FillCase{"OpaqueBitmapForcesAlpha", false, 0x88FFCCCC, 0xFFFFCCCC}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapDataTest, DefaultsAreTransparentOpaqueWhite) {
    // With only a size, the bitmap is transparent and filled with opaque white.
    BitmapData bmp(2, 2);
    EXPECT_TRUE(bmp.transparent());
    EXPECT_EQ(bmp.getPixel32(1, 1), 0xFFFFFFFFu);
}

TEST_F(BitmapDataTest, FillRectCoversOnlyItsPixelsAndSurvivesWildRectangles) {
    BitmapData bmp(4, 4, true, 0);
    // The rectangle is x, y, width, height, so it covers (1, 1) through (2, 2).
    bmp.fillRect({1, 1, 2, 2}, 0x80102030);
    EXPECT_EQ(bmp.getPixel32(1, 1), 0x80102030u);
    EXPECT_EQ(bmp.getPixel32(2, 2), 0x80102030u);
    EXPECT_EQ(bmp.getPixel32(3, 3), 0u);
    EXPECT_EQ(bmp.getPixel32(0, 1), 0u);
    // Out of range, NaN and enormous rectangles clip instead of misbehaving.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bmp.fillRect({nan, nan, nan, nan}, 0xFFFFFFFF);
    // This rectangle covers the whole bitmap, so every pixel turns green.
    bmp.fillRect({-1e300, -1e300, 1e301, 1e301}, 0xFF00FF00);
    EXPECT_EQ(bmp.getPixel32(3, 3), 0xFF00FF00u);
    // Reads outside the bitmap return 0.
    EXPECT_EQ(bmp.getPixel32(-1, 0), 0u);
    EXPECT_EQ(bmp.getPixel32(4, 0), 0u);
}

TEST_F(BitmapDataTest, OversizedBitmapIsAClearError) {
    EXPECT_THROW(BitmapData(100000, 100000), std::invalid_argument);
    // One side over the limit throws, even though the area is small.
    EXPECT_THROW(BitmapData(BitmapData::kMaxSide + 1, 1), std::invalid_argument);
    // A negative side does not throw; it leaves an empty bitmap.
    BitmapData negative(-5, 3);
    EXPECT_EQ(negative.width(), 0);
}

// ---- copyPixels ----

// Source 2 by 2: half red, green, fully transparent (with colour), quarter blue.
BitmapData makeSource() {
    BitmapData src(2, 2, true, 0);
    src.setPixel32(0, 0, 0x80FF0000);
    src.setPixel32(1, 0, 0xFF00FF00);
    src.setPixel32(0, 1, 0x00123456);
    src.setPixel32(1, 1, 0x400000FF);
    return src;
}

// Chooses among copyPixels' optional alpha bitmap, alpha point and merge flag.
struct CopyCase {
    const char* name;
    bool alphaFromSource;          // the source itself is the alpha bitmap
    bool alphaPointOneOne;         // alpha point (1, 1), else none
    bool merge;
    std::uint32_t expected[4];     // (0,0) (1,0) (0,1) (1,1) over opaque blue
};

class CopyPixelsModes : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyPixelsModes, CombinesAsTheModeSays) {
    const CopyCase& c = GetParam();
    BitmapData src = makeSource();
    BitmapData dst(2, 2, true, 0xFF0000FF);
    Point origin{0, 0}, one{1, 1};
    // A null pointer means no alpha bitmap, or no alpha point.
    dst.copyPixels(src, src.rect(), origin, c.alphaFromSource ? &src : nullptr, c.alphaPointOneOne ? &one : nullptr,
                   c.merge);
    const int xy[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(pixelNear(dst.getPixel32(xy[i][0], xy[i][1]), c.expected[i])) << "pixel " << i;
}

// Worked numbers for (0, 0): in Merge, alpha 128 gives red 128 and blue 255 * 127 / 255 = 127, so
// 0xFF80007F. With the alpha bitmap, 128 * 128 / 255 is about 64, so 0xFF4000BF. At point (1, 1),
// 128 * 64 / 255 is about 32, so 0x20 in Replace and 0xFF2000DF in Merge. Pixels beyond the
// shifted alpha bitmap keep the blue.
INSTANTIATE_TEST_SUITE_P(
    Modes, CopyPixelsModes,
    ::testing::Values(
        // Replace: every pixel, alpha and hidden colour included, exactly.
        CopyCase{"Replace", false, false, false, {0x80FF0000, 0xFF00FF00, 0x00123456, 0x400000FF}},
        // Merge: blended over; a transparent source pixel leaves the blue.
        CopyCase{"Merge", false, false, true, {0xFF80007F, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF}},
        // Alpha bitmap at (0, 0): each alpha is squared, then blended.
        CopyCase{"AlphaBitmapMerge", true, false, true, {0xFF4000BF, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF}},
        // Alpha point (1, 1): only (0, 0) has an alpha pixel (that of (1, 1)).
        CopyCase{"AlphaPointOneOneMerge", true, true, true, {0xFF2000DF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}},
        // Without merging, the alpha-multiplied source replaces what it covers.
        CopyCase{"AlphaPointOneOneReplace", true, true, false, {0x20FF0000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapDataTest, CopyPixelsClipsEveryRectangleQuickly) {
    BitmapData src = makeSource();
    BitmapData dst(2, 2, true, 0);
    // A source rectangle far larger than anything, placed up and left: only
    // source (1, 1) lands inside, at (0, 0); no time is spent on the rest.
    dst.copyPixels(src, {0, 0, 1e9, 1e9}, {-1, -1});
    // The offset (-1, -1) places source (1, 1) at destination (0, 0).
    EXPECT_EQ(dst.getPixel32(0, 0), 0x400000FFu);
    EXPECT_EQ(dst.getPixel32(1, 1), 0u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN rectangle and point: the test passes if the call simply returns.
    dst.copyPixels(src, {nan, nan, nan, nan}, {nan, nan});
}

TEST_F(BitmapDataTest, CopyPixelsWithinOneBitmapReadsTheOriginal) {
    BitmapData bmp(3, 1, true, 0);
    bmp.setPixel32(0, 0, 0xFF000001);
    bmp.setPixel32(1, 0, 0xFF000002);
    // The copy overlaps itself, shifted one to the right; both results match the pixels as they
    // were before the copy.
    bmp.copyPixels(bmp, {0, 0, 2, 1}, {1, 0});
    EXPECT_EQ(bmp.getPixel32(1, 0), 0xFF000001u);
    EXPECT_EQ(bmp.getPixel32(2, 0), 0xFF000002u);
}

TEST_F(BitmapDataTest, CopyIntoOpaqueBitmapStaysOpaque) {
    BitmapData src = makeSource();
    BitmapData dst(2, 2, false, 0xFFFFFFFF);
    dst.copyPixels(src, src.rect(), {0, 0});
    // An opaque destination forces alpha to 0xFF, which shows the hidden colour of the transparent
    // source pixel.
    EXPECT_EQ(dst.getPixel32(0, 1), 0xFF123456u);
}

// ---- colorTransform on a bitmap ----

TEST_F(BitmapDataTest, ColorTransformClampsEachChannel) {
    BitmapData bmp(2, 1, true, 0x80808080);
    ColorTransform ct;
    ct.redMultiplier = 4;                       // 512 -> 255
    ct.greenOffset = -300;                      // below 0 -> 0
    ct.blueMultiplier = std::nan("");           // NaN -> 0
    ct.alphaMultiplier = 0.5;                   // 64
    bmp.colorTransform({0, 0, 1, 1}, ct);
    EXPECT_EQ(bmp.getPixel32(0, 0), 0x40FF0000u);
    // (1, 0) lies outside the one-pixel rectangle and keeps its value.
    EXPECT_EQ(bmp.getPixel32(1, 0), 0x80808080u);
}

// ---- draw: a bitmap source ----

TEST_F(BitmapDataTest, DrawBitmapOntoTransparentCopiesExactly) {
    BitmapData canvas(4, 1, true, 0);
    BitmapData copy(1, 1, true, 0xFF336699);
    Matrix m;
    m.translate(1, 0);
    ColorTransform half;
    half.alphaMultiplier = 0.5;
    // On a transparent canvas the colour comes through exactly, and alpha 255 * 0.5 = 127.5 is
    // stored as 0x80.
    canvas.draw(copy, &m, &half, BlendMode::LAYER);
    EXPECT_EQ(canvas.getPixel32(1, 0), 0x80336699u);
    EXPECT_EQ(canvas.getPixel32(0, 0), 0u);
    EXPECT_EQ(canvas.getPixel32(2, 0), 0u);
}

TEST_F(BitmapDataTest, DrawWithFadedOrNegativeAlphaChangesNothing) {
    // A fading copy's multiplier goes 1.0, 0.9, ... down to a tiny positive
    // value and then below zero; neither draws anything.
    BitmapData canvas(2, 2, true, 0x00000000);
    BitmapData copy(2, 2, true, 0xFFFFFFFF);
    double alpha = 1.0;
    // After ten steps of 0.1, floating-point error leaves a tiny positive value; the ASSERT
    // confirms it.
    for (int i = 0; i < 10; ++i) alpha -= 0.1;
    ASSERT_GT(alpha, 0.0);
    for (double a : {alpha, alpha - 0.1}) {
        ColorTransform ct;
        ct.alphaMultiplier = a;
        // Comparing the version counter shows the draw changed nothing at all, not only pixel (0,
        // 0).
        const auto version = canvas.version();
        canvas.draw(copy, nullptr, &ct, BlendMode::LAYER);
        EXPECT_EQ(canvas.getPixel32(0, 0), 0u);
        EXPECT_EQ(canvas.version(), version);
    }
}

TEST_F(BitmapDataTest, DrawBlendsOverAndRespectsClipAndOpacity) {
    BitmapData canvas(3, 1, false, 0xFF000000);
    BitmapData red(3, 1, true, 0x80FF0000);
    Rectangle clip{1, 0, 1, 1};
    // The clip limits drawing to x = 1, and the red at alpha 0x80 over black gives about 0x80 in
    // red.
    canvas.draw(red, nullptr, nullptr, BlendMode::NORMAL, &clip);
    EXPECT_EQ(canvas.getPixel32(0, 0), 0xFF000000u);
    EXPECT_TRUE(pixelNear(canvas.getPixel32(1, 0), 0xFF800000));
    EXPECT_EQ(canvas.getPixel32(2, 0), 0xFF000000u);
}

TEST_F(BitmapDataTest, DrawIntoItselfReadsTheOriginal) {
    BitmapData bmp(3, 1, true, 0);
    bmp.setPixel32(0, 0, 0xFF0000AA);
    bmp.setPixel32(1, 0, 0xFF0000BB);
    Matrix m;
    m.translate(1, 0);
    // Drawing a bitmap into itself, shifted one to the right, must read the unshifted pixels.
    bmp.draw(bmp, &m);
    EXPECT_EQ(bmp.getPixel32(1, 0), 0xFF0000AAu);
    EXPECT_EQ(bmp.getPixel32(2, 0), 0xFF0000BBu);
}

}  // namespace

namespace {

// A bitmap of one colour keeps no pixels until something is drawn on it, and
// reads and draws exactly as one that has them.
TEST(SolidBitmap, HoldsNoPixelsUntilDrawnOnAndDrawsAsIfItDid) {
    platform::BitmapData solid(40, 30, true, 0x88FFCCCC);
    EXPECT_TRUE(solid.solid());
    EXPECT_EQ(solid.getPixel32(39, 29), 0x88FFCCCCu);
    solid.fillRect(solid.rect(), 0x8033AA55);  // a whole fill stays one colour
    EXPECT_TRUE(solid.solid());
    EXPECT_EQ(solid.getPixel32(0, 0), 0x8033AA55u);

    // The copy starts solid; the write on the next line realizes its pixels.
    platform::BitmapData realized = solid;
    realized.setPixel32(0, 0, 0x8033AA55);  // same colour, but now with pixels
    ASSERT_FALSE(realized.solid());

    // Since 0.8 squared plus 0.6 squared is 1, this matrix rotates without scaling, then
    // translates by (30, 5).
    platform::Matrix turned;
    turned.a = 0.8;
    turned.b = 0.6;
    turned.c = -0.6;
    turned.d = 0.8;
    turned.tx = 30;
    turned.ty = 5;
    // Identity, a non-uniform scale with fractional offsets, and the rotation, each drawn with and
    // without smoothing.
    const platform::Matrix ways[] = {platform::Matrix{}, platform::Matrix{2.5, 0, 0, 1.5, 3.25, 7.5}, turned};
    for (const platform::Matrix& m : ways)
        for (bool smoothing : {false, true}) {
            // Both targets start the same, and every one of the 100 by 80 pixels must match.
            platform::RenderTarget a(100, 80), b(100, 80);
            a.clear(0xFF204060);
            b.clear(0xFF204060);
            a.drawBitmap(solid, m, {}, platform::BlendMode::NORMAL, smoothing);
            b.drawBitmap(realized, m, {}, platform::BlendMode::NORMAL, smoothing);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 100; ++x)
                    ASSERT_EQ(a.getPixel32(x, y), b.getPixel32(x, y)) << x << "," << y << " smoothing " << smoothing;
        }

    // A partial fill realizes the pixels, and the rest keep the earlier colour.
    solid.fillRect({2, 2, 3, 3}, 0xFF000000);  // a part: now it has pixels
    EXPECT_FALSE(solid.solid());
    EXPECT_EQ(solid.getPixel32(3, 3), 0xFF000000u);
    EXPECT_EQ(solid.getPixel32(10, 10), 0x8033AA55u);
}

}  // namespace
