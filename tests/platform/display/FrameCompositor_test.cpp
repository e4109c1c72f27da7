#include "platform/display/FrameCompositor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/Runtime.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/Stage.h"
#include "platform/render/DamageRegion.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

std::shared_ptr<Bitmap> solid(int w, int h, std::uint32_t argb, double x = 0, double y = 0) {
    auto b = Bitmap::create(std::make_shared<BitmapData>(w, h, true, argb));
    b->setX(x);
    b->setY(y);
    return b;
}

long long areaOf(const std::vector<PixelRect>& rects) {
    long long a = 0;
    for (const PixelRect& r : rects) a += r.area();
    return a;
}

// Whether every pixel of `r` lies in one of `rects`.
bool covered(const std::vector<PixelRect>& rects, const PixelRect& r) {
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            bool in = false;
            for (const PixelRect& c : rects) in = in || (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1);
            if (!in) return false;
        }
    return true;
}

// A small stage with a back picture, two overlapping pictures in a group, a
// translucent group flattened through a layer, and a canvas.
struct Scene {
    std::shared_ptr<Stage> stage = Stage::create(200, 150, 0x101010);
    std::shared_ptr<Bitmap> back = solid(200, 150, 0xFF336699);
    std::shared_ptr<Sprite> group = Sprite::create();
    std::shared_ptr<Bitmap> red = solid(40, 30, 0xFFFF0000, 10, 10);
    std::shared_ptr<Bitmap> green = solid(40, 30, 0x8000FF00, 30, 20);
    std::shared_ptr<Sprite> faded = Sprite::create();
    std::shared_ptr<Bitmap> blue = solid(30, 30, 0xFF0000FF, 120, 40);
    std::shared_ptr<Bitmap> blue2 = solid(30, 30, 0xFF00FFFF, 135, 55);
    std::shared_ptr<Bitmap> canvas = solid(200, 150, 0x00000000);

    Scene() {
        stage->addChild(back);
        stage->addChild(group);
        group->addChild(red);
        group->addChild(green);
        stage->addChild(faded);
        faded->addChild(blue);
        faded->addChild(blue2);
        faded->blendMode = BlendMode::LAYER;
        faded->setAlpha(0.5);
        stage->addChild(canvas);
    }
};

TEST(FrameCompositor, RedrawsOnlyWhatChangedAndMatchesAFullRedraw) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        PixelRect mustCover;    // pixels that changed
        long long mostDrawn;    // at most this many pixels drawn again
    };
    const Case cases[] = {
        {"nothing", [](Scene&) {}, {}, 0},
        {"a picture moves", [](Scene& s) { s.red->setX(14); }, {10, 10, 54, 40}, 3000},
        {"alpha changes", [](Scene& s) { s.green->setAlpha(0.3); }, {30, 20, 70, 50}, 1600},
        {"a picture hides", [](Scene& s) { s.red->visible = false; }, {10, 10, 50, 40}, 1600},
        {"a picture goes", [](Scene& s) { s.group->removeChild(s.green.get()); }, {30, 20, 70, 50}, 1600},
        {"a picture comes", [](Scene& s) { s.group->addChild(solid(5, 5, 0xFFFFFFFF, 100, 100)); },
         {100, 100, 105, 105}, 100},
        {"siblings swap", [](Scene& s) { s.group->setChildIndex(s.green.get(), 0); }, {30, 20, 50, 40}, 2600},
        {"a layer's alpha", [](Scene& s) { s.faded->setAlpha(0.8); }, {120, 40, 165, 85}, 2100},
        {"inside a layer", [](Scene& s) { s.blue2->setY(50); }, {135, 50, 165, 85}, 1200},
        {"a few canvas pixels",
         [](Scene& s) { s.canvas->bitmapData->fillRect({60, 100, 4, 3}, 0xFFFFFFFF); }, {60, 100, 64, 103}, 12},
        {"a colour transform",
         [](Scene& s) {
             ColorTransform ct;
             ct.redOffset = 40;
             s.red->setColorTransform(ct);
         },
         {10, 10, 50, 40}, 1200},
        {"the background colour", [](Scene& s) { s.stage->color = 0x202020; }, {0, 0, 200, 150}, 30000},
        {"a new picture in place", [](Scene& s) { s.red->bitmapData = std::make_shared<BitmapData>(40, 30, true, 0xFFFFFF00); },
         {10, 10, 50, 40}, 1200},
    };
    for (const Case& c : cases) {
        Scene s;
        FrameCompositor compositor;
        ASSERT_EQ(areaOf(compositor.update(*s.stage)), 200 * 150) << c.name << ": the first frame is drawn whole";
        c.change(s);
        const std::vector<PixelRect> drawn = compositor.update(*s.stage);
        EXPECT_TRUE(covered(drawn, c.mustCover)) << c.name;
        EXPECT_LE(areaOf(drawn), c.mostDrawn) << c.name;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (std::size_t j = i + 1; j < drawn.size(); ++j)
                EXPECT_FALSE(drawn[i].intersects(drawn[j])) << c.name << ": areas drawn twice";

        RenderTarget full(200, 150);
        renderStage(*s.stage, full);
        const RenderTarget& kept = *compositor.frame();
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(kept.getPixel32(x, y), full.getPixel32(x, y)) << c.name << " at " << x << "," << y;
        EXPECT_TRUE(compositor.update(*s.stage).empty()) << c.name << ": a second frame with no change draws nothing";
    }
}

// Whether the compositor's frame is the stage as a full redraw draws it.
::testing::AssertionResult sameAsFullRedraw(const FrameCompositor& compositor, const Stage& stage) {
    RenderTarget full(stage.stageWidth(), stage.stageHeight());
    renderStage(stage, full);
    const RenderTarget& kept = *compositor.frame();
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (kept.getPixel32(x, y) != full.getPixel32(x, y))
                return ::testing::AssertionFailure() << std::hex << "0x" << kept.getPixel32(x, y) << " for 0x"
                                                     << full.getPixel32(x, y) << std::dec << " at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// More changes than the region keeps rectangles for: the cheapest pair is
// merged, and their union, reaching over a third area, takes that in too.
// Areas drawn twice would draw the translucent cover twice over them.
TEST(FrameCompositor, ManyScatteredChangesAreDrawnOnceEach) {
    auto stage = Stage::create(1200, 1200, 0xFFFFFF);
    auto canvas = solid(1200, 1200, 0x00000000);
    stage->addChild(canvas);
    stage->addChild(solid(1200, 60, 0x80FF0000));
    FrameCompositor compositor;
    compositor.update(*stage);
    // Two bands whose union costs least, a third area between them reaching
    // out to the left, and 22 small squares along the diagonal, each too
    // far from the others to be worth merging.
    std::vector<PixelRect> changes = {{600, 0, 700, 10}, {600, 35, 700, 45}, {300, 15, 650, 25}};
    for (int i = 0; i < 22; ++i) changes.push_back({100 + 50 * i, 100 + 50 * i, 102 + 50 * i, 102 + 50 * i});
    ASSERT_GT(changes.size(), static_cast<std::size_t>(DamageRegion::kMaxRects));
    for (const PixelRect& r : changes)
        canvas->bitmapData->fillRect({double(r.x0), double(r.y0), double(r.x1 - r.x0), double(r.y1 - r.y0)}, 0xFF0000FF);
    const std::vector<PixelRect> drawn = compositor.update(*stage);
    EXPECT_LE(drawn.size(), static_cast<std::size_t>(DamageRegion::kMaxRects));
    for (const PixelRect& r : changes) EXPECT_TRUE(covered(drawn, r));
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j) EXPECT_FALSE(drawn[i].intersects(drawn[j])) << i << ", " << j;
    EXPECT_EQ(compositor.frame()->getPixel32(620, 20), 0xFF80007Fu) << "the cover drawn once over the blue";
    EXPECT_TRUE(sameAsFullRedraw(compositor, *stage));
}

// A few pixels of a picture change: the areas drawn again must hold every
// pixel of the frame that they reach. Smoothed, each source pixel is mixed
// into the pixels around it; placed at a fraction of a pixel, a source
// pixel reaches every frame pixel whose centre it covers, not only those
// it covers whole.
TEST(FrameCompositor, ChangedPixelsOfAPictureAreDrawnWhereverTheyReach) {
    struct Case {
        const char* name;
        bool smoothing;
        double scale, x, y;
    } cases[] = {{"smoothed, 2.5 times", true, 2.5, 3, 3}, {"at (5.5, 5.5), 1.28 times", false, 1.28, 5.5, 5.5}};
    for (const Case& c : cases) {
        auto stage = Stage::create(40, 40, 0xFFFFFF);
        auto picture = solid(10, 10, 0xFF000000);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) picture->bitmapData->setPixel32(x, y, 0xFF000000u | (x * 25) << 16 | (y * 25) << 8);
        picture->smoothing = c.smoothing;
        picture->setMatrix(Matrix{c.scale, 0, 0, c.scale, c.x, c.y});
        stage->addChild(picture);
        FrameCompositor compositor;
        compositor.update(*stage);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                picture->bitmapData->setPixel32(x, y, 0xFFFFFFFF);
                compositor.update(*stage);
                ASSERT_TRUE(sameAsFullRedraw(compositor, *stage)) << c.name << ", source pixel " << x << "," << y;
            }
    }
}

// An eraser in a plain sprite cuts the sprite's own pictures, never what
// lies under the sprite, while it moves.
TEST(FrameCompositor, AnEraserCutsOnlyItsParentWhereverItMoves) {
    auto stage = Stage::create(60, 40, 0x336699);
    stage->addChild(solid(60, 40, 0xFFFFFFFF));
    auto parent = Sprite::create();
    parent->addChild(solid(40, 30, 0xFFFF0000, 5, 5));
    auto eraser = solid(10, 10, 0xFF000000);
    eraser->blendMode = BlendMode::ERASE;
    parent->addChild(eraser);
    stage->addChild(parent);
    FrameCompositor compositor;
    for (int step = 0; step < 12; ++step) {
        eraser->setX(4 * step);
        eraser->setY(8 + step % 3);
        compositor.update(*stage);
        ASSERT_TRUE(sameAsFullRedraw(compositor, *stage)) << "step " << step;
        // Where it cuts the red, the white under the sprite shows.
        EXPECT_EQ(compositor.frame()->getPixel32(4 * step + 5, 14), 0xFFFFFFFFu) << "step " << step;
    }
}

TEST(FrameCompositor, ALargerStageIsDrawnWholeOnce) {
    auto stage = Stage::create(100, 100, 0);
    stage->addChild(solid(10, 10, 0xFFFFFFFF));
    FrameCompositor compositor;
    compositor.update(*stage);
    stage->resize(160, 120);
    EXPECT_EQ(areaOf(compositor.update(*stage)), 160 * 120);
    EXPECT_TRUE(compositor.update(*stage).empty());
    compositor.invalidate();
    EXPECT_EQ(areaOf(compositor.update(*stage)), 160 * 120);
}

TEST(DamageRegion, MergesOverlapsKeepsDistantAreasApartAndStaysFew) {
    DamageRegion region;
    region.add({0, 0, 10, 10});
    region.add({5, 5, 15, 15});
    region.add({100, 100, 110, 110});
    auto rects = region.simplify({0, 0, 200, 200});
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_TRUE(covered(rects, {0, 0, 10, 10}));
    EXPECT_TRUE(covered(rects, {5, 5, 15, 15}));

    DamageRegion many;
    std::vector<PixelRect> in;
    for (int i = 0; i < 200; ++i) in.push_back({(i * 37) % 760, (i * 53) % 560, (i * 37) % 760 + 8, (i * 53) % 560 + 8});
    for (const PixelRect& r : in) many.add(r);
    rects = many.simplify({0, 0, 800, 600});
    EXPECT_LE(rects.size(), static_cast<std::size_t>(DamageRegion::kMaxRects));
    for (const PixelRect& r : in) EXPECT_TRUE(covered(rects, r));
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(rects[i].intersects(rects[j]));

    DamageRegion outside;
    outside.add({-50, -50, -10, -10});
    EXPECT_TRUE(outside.simplify({0, 0, 10, 10}).empty());
}

TEST(BitmapChanges, AreKnownByVersionUntilAWholeChange) {
    BitmapData b(50, 50, true, 0);
    const std::uint64_t start = b.version();
    b.fillRect({1, 2, 3, 4}, 0xFFFFFFFF);
    b.setPixel32(40, 40, 0xFF000000);
    const std::uint64_t middle = b.version();
    b.fillRect({60, 60, 5, 5}, 0xFFFFFFFF);  // outside: no change at all
    EXPECT_EQ(b.version(), middle);

    std::vector<PixelRect> out;
    ASSERT_TRUE(b.changesSince(start, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (PixelRect{1, 2, 4, 6}));
    EXPECT_EQ(out[1], (PixelRect{40, 40, 41, 41}));
    out.clear();
    EXPECT_TRUE(b.changesSince(middle, out));
    EXPECT_TRUE(out.empty());

    b.pixels()[0] = 0xFFFFFFFF;  // writable pixels: the whole bitmap
    EXPECT_FALSE(b.changesSince(middle, out));

    // A copy is a picture of its own: no version of the original means
    // anything to it.
    BitmapData copy = b;
    EXPECT_NE(copy.version(), b.version());
    EXPECT_FALSE(copy.changesSince(b.version(), out));
}

}  // namespace
