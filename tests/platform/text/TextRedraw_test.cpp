/*
 * Checks that after a stage has been composited once, giving a text field new text makes the next
 * compositor update report only areas inside that field's box, not the whole stage or the bitmap
 * beneath it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/FrameCompositor.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

TEST(FrameCompositor, ATextChangeRedrawsTheTextAlone) {
    testsupport::RuntimeInPlace rt;  // text reaches the glyph cache of the current runtime
    auto stage = Stage::create(300, 200, 0xFFFFFF);
    stage->addChild(Bitmap::create(std::make_shared<BitmapData>(300, 200, true, 0xFF808080)));
    auto text = TextField::create();
    text->setX(20);
    text->setY(120);
    text->setWidth(260);
    text->setHeight(40);
    stage->addChild(text);
    FrameCompositor compositor;
    // The first update takes in the stage as built, so the next update's areas come only from the
    // text change.
    compositor.update(*stage);
    text->setText("ab");
    const std::vector<PixelRect> drawn = compositor.update(*stage);
    ASSERT_FALSE(drawn.empty());
    // The field's box runs from x 20 to 20 + 260 = 280 and from y 120 to 120 + 40 = 160; every
    // reported area must lie inside it.
    for (const PixelRect& r : drawn) EXPECT_TRUE((PixelRect{20, 120, 280, 160}.contains(r)));
}

}  // namespace
