/*
 * Checks that drawToBitmap and BitmapData's operations do nothing when either side is zero-sized.
 * It also shows how drawToBitmap draws a display object: as its own root, with the given matrix,
 * colour transform and clip applied, and with hidden children left out. Drawing onto an opaque
 * canvas keeps it opaque.
 */
#include "platform/display/DisplayRenderer.h"

#include <gtest/gtest.h>

#include "platform/core/Runtime.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"
#include "platform/render/BitmapData.h"
#include "support/PixelExpect.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

class BitmapDataTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
};

// ---- empty bitmaps ----

TEST_F(BitmapDataTest, EmptyBitmapsMakeEveryOperationANoOp) {
    BitmapData empty(0, 0);
    BitmapData other(2, 2, true, 0x11223344);
    // The version must stay the same, which proves no call using the empty bitmap wrote to other.
    const auto version = other.version();
    auto sprite = Sprite::create();
    sprite->addChild(Bitmap::create(std::make_shared<BitmapData>(2, 2, true, 0xFFFF0000)));

    empty.fillRect({0, 0, 10, 10}, 0xFFFFFFFF);
    empty.setPixel32(0, 0, 0xFFFFFFFF);
    empty.copyPixels(other, other.rect(), {0, 0});
    empty.colorTransform({0, 0, 5, 5}, ColorTransform{});
    empty.draw(other);
    drawToBitmap(empty, *sprite);
    other.copyPixels(empty, {0, 0, 5, 5}, {0, 0});
    // Even passed as the extra bitmap argument, the empty one must leave other untouched.
    other.copyPixels(other, other.rect(), {0, 0}, &empty, nullptr, true);
    other.draw(empty);
    EXPECT_EQ(empty.getPixel32(0, 0), 0u);
    EXPECT_EQ(empty.clone()->width(), 0);
    EXPECT_EQ(other.version(), version);
    EXPECT_EQ(other.getPixel32(1, 1), 0x11223344u);
}

// ---- draw: a display object ----

class DrawDisplayObject : public BitmapDataTest {
protected:
    // A sprite far from the origin holding a 2 by 2 opaque red bitmap at (1, 1).
    void SetUp() override {
        BitmapDataTest::SetUp();
        sprite = Sprite::create();
        // Moved far away and given an alpha multiplier of 0, the sprite would draw nothing on a 4
        // by 4 canvas if its own transform were applied.
        sprite->setX(100);
        sprite->setY(100);
        ColorTransform own;
        own.alphaMultiplier = 0.0;
        sprite->setColorTransform(own);
        red = Bitmap::create(std::make_shared<BitmapData>(2, 2, true, 0xFFFF0000));
        red->setX(1);
        red->setY(1);
        sprite->addChild(red);
    }
    std::shared_ptr<Sprite> sprite;
    std::shared_ptr<Bitmap> red;
};

TEST_F(DrawDisplayObject, DrawsAsItsOwnRootAndLeavesOtherPixelsExact) {
    BitmapData canvas(4, 4, true, 0x88FFCCCC);
    sprite->visible = false;  // the root's own visibility, matrix and colour are not applied
    drawToBitmap(canvas, *sprite);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            // Only the red bitmap's 2 by 2 square changes; the translucent canvas colour elsewhere
            // must be exact.
            EXPECT_EQ(canvas.getPixel32(x, y), inside ? 0xFFFF0000u : 0x88FFCCCCu) << x << "," << y;
        }
}

TEST_F(DrawDisplayObject, AppliesTheGivenMatrixColourAndClip) {
    BitmapData canvas(4, 4, true, 0);
    Matrix m;
    m.translate(1, -1);
    ColorTransform half;
    half.alphaMultiplier = 0.5;
    Rectangle clip{0, 0, 3, 4};
    // The translation moves the red square from columns 1 to 2 and rows 1 to 2 to columns 2 to 3
    // and rows 0 to 1, and the clip cuts column 3.
    drawToBitmap(canvas, *sprite, &m, &half, BlendMode::NORMAL, &clip);
    EXPECT_TRUE(pixelNear(canvas.getPixel32(2, 0), 0x80FF0000));
    EXPECT_TRUE(pixelNear(canvas.getPixel32(2, 1), 0x80FF0000));
    EXPECT_EQ(canvas.getPixel32(3, 0), 0u);  // clipped
    EXPECT_EQ(canvas.getPixel32(1, 0), 0u);
    EXPECT_EQ(canvas.getPixel32(2, 2), 0u);
}

TEST_F(DrawDisplayObject, HiddenChildrenAreNotDrawnAndOpaqueBitmapsStayOpaque) {
    BitmapData canvas(4, 4, false, 0xFFFFFFFF);
    red->setAlpha(0.5);
    drawToBitmap(canvas, *sprite);
    // Half-alpha red over an opaque white canvas gives 0xFFFF8080 with alpha still full.
    EXPECT_TRUE(pixelNear(canvas.getPixel32(1, 1), 0xFFFF8080));
    red->visible = false;
    BitmapData untouched(4, 4, false, 0xFFFFFFFF);
    drawToBitmap(untouched, *sprite);
    EXPECT_EQ(untouched.getPixel32(1, 1), 0xFFFFFFFFu);
}

}  // namespace
