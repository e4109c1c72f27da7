#include "platform/display/FrameCompositor.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/core/Runtime.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/BandPool.h"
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

std::string differenceFromFullRedraw(const FrameCompositor& compositor, const Stage& stage);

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

// A group flattened through a layer whose colour transform gives even its
// empty pixels some alpha shows as far as its bounds: when a picture in it
// goes, hides or moves, the bounds change, and the frame with them.
TEST(FrameCompositor, AGroupLitWhereItIsEmptyChangesAsFarAsItsBounds) {
    struct Case {
        const char* name;
        std::function<void(Sprite&, Bitmap&)> change;
    };
    const Case changes[] = {
        {"a picture hides", [](Sprite&, Bitmap& b) { b.visible = false; }},
        {"a picture moves", [](Sprite&, Bitmap& b) { b.setY(50); }},
        {"a picture goes", [](Sprite& g, Bitmap& b) { g.removeChild(&b); }},
        {"a picture comes", [](Sprite& g, Bitmap&) { g.addChild(solid(8, 8, 0xFF00FF00, 85, 5)); }},
    };
    for (BlendMode blend : {BlendMode::LAYER, BlendMode::MULTIPLY})
        for (const Case& c : changes) {
            SCOPED_TRACE(c.name);
            auto stage = Stage::create(100, 80, 0x336699);
            stage->addChild(solid(100, 80, 0xFFC0C0C0));
            auto group = Sprite::create();
            group->addChild(solid(20, 20, 0xFFFF0000, 10, 10));
            auto moving = solid(20, 20, 0x800000FF, 60, 30);
            group->addChild(moving);
            group->blendMode = blend;
            ColorTransform lit;
            lit.alphaOffset = 100;
            group->setColorTransform(lit);
            stage->addChild(group);
            FrameCompositor compositor;
            compositor.update(*stage);
            c.change(*group, *moving);
            compositor.update(*stage);
            EXPECT_TRUE(sameAsFullRedraw(compositor, *stage)) << "blend " << int(blend);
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

// A large area is drawn in bands, two for each core the process may run on
// (one piece on one core); a small one in one piece unless bands are asked
// for. The frame is the same either way.
TEST(FrameCompositor, CutsOnlyLargeAreasIntoBands) {
    auto stage = Stage::create(800, 600, 0x202020);
    auto picture = std::make_shared<BitmapData>(800, 600, true, 0x80FF8040);
    stage->addChild(Bitmap::create(picture));
    FrameCompositor compositor;
    const int cores = BandPool::coresAllowed();
    struct Case {
        const char* what;
        int bands;             // asked for (0: as many as the machine takes)
        PixelRect change;      // painted on the picture
        int drawn;             // bands drawn
        long long mostInBand = FrameCompositor::kMaxBandPixels;
    } cases[] = {
        {"the whole frame", 0, {0, 0, 800, 600}, cores > 1 ? 2 * cores : 1},
        {"a small change", 0, {10, 10, 60, 40}, 1},
        {"a small change in bands asked for", 3, {10, 10, 60, 40}, 3},
        {"bands asked for, but fewer rows", 5, {10, 10, 60, 13}, 3},
        {"the whole frame, bands of at most 20,000 pixels", 0, {0, 0, 800, 600},
         cores > 1 ? std::max(2 * cores, 24) : 1, 20'000},
    };
    std::uint32_t colour = 0xFF0000FF;
    for (const Case& c : cases) {
        compositor.setBanding(c.bands, c.bands ? 0 : FrameCompositor::kBandPixels, c.mostInBand);
        colour ^= 0x00FFFF00;
        picture->fillRect({double(c.change.x0), double(c.change.y0), double(c.change.x1 - c.change.x0),
                           double(c.change.y1 - c.change.y0)},
                          colour);
        compositor.update(*stage);
        EXPECT_EQ(compositor.bandsDrawn(), c.drawn) << c.what;
        EXPECT_EQ(differenceFromFullRedraw(compositor, *stage), "") << c.what;
    }
}

// A drawing that fails, on the threads that draw the bands (its picture
// cannot be made) or in the walk that plans them, fails the frame; the next
// frame is drawn as if nothing had happened, even where it failed inside a
// layer.
class FailingPicture : public DisplayObject {
public:
    explicit FailingPicture(Key key) : DisplayObject(key) {}
    static std::shared_ptr<FailingPicture> create() { return std::make_shared<FailingPicture>(Key{}); }
    bool failsDrawing = false;
    bool failsWalking = false;
    void renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const override {
        const bool fail = failsDrawing;
        target.pushLayer();
        if (failsWalking && !target.recording()) throw std::runtime_error("no picture");
        target.drawMade({0, 0, 300, 200}, static_cast<int>(m.tx), static_cast<int>(m.ty), 16, 1, ct,
                        [fail](const PixelRect& rows, std::uint32_t* pixels, std::size_t stride) -> bool {
                            if (fail) throw std::runtime_error("no picture");
                            for (int y = rows.y0; y < rows.y1; ++y)
                                std::fill_n(pixels + (y - rows.y0) * stride, rows.x1 - rows.x0, 0x80402010u);
                            return true;
                        });
        target.popLayer(ColorTransform{}, BlendMode::NORMAL);
    }
};

TEST(FrameCompositor, AFrameThatFailsLeavesTheNextOneWhole) {
    struct Case {
        const char* what;
        bool inBands;
    };
    for (const Case& c : {Case{"while the bands draw", true}, Case{"in the walk that plans", false}}) {
        auto stage = Stage::create(400, 300, 0x101010);
        auto picture = FailingPicture::create();
        stage->addChild(picture);
        FrameCompositor compositor;
        compositor.setBanding(3, 0);
        (c.inBands ? picture->failsDrawing : picture->failsWalking) = true;
        EXPECT_THROW(compositor.update(*stage), std::runtime_error) << c.what;
        picture->failsDrawing = picture->failsWalking = false;
        compositor.update(*stage);
        EXPECT_EQ(compositor.bandsDrawn(), 3) << c.what;
        EXPECT_EQ(differenceFromFullRedraw(compositor, *stage), "") << c.what;
    }
}

// However many bands a frame is cut into, each thread draws its bands with
// one target, whose layers serve them all: a window's worth of layers for
// each thread would otherwise be kept.
TEST(FrameCompositor, BandsShareTheTargetsOfTheThreadsThatDrawThem) {
    auto stage = Stage::create(400, 300, 0x101010);
    stage->addChild(FailingPicture::create());  // draws on a layer
    FrameCompositor compositor;
    const int cores = BandPool::coresAllowed();
    compositor.setBanding(2 * cores + 1, 0);
    compositor.update(*stage);
    EXPECT_EQ(compositor.bandsDrawn(), 2 * cores + 1);
    EXPECT_LE(compositor.bandTargets(), cores);
    EXPECT_EQ(differenceFromFullRedraw(compositor, *stage), "");
}

// A window's own pixels drawn on directly: the frame lands there, new pixels
// are drawn whole, and pixels of another size are left alone.
TEST(FrameCompositor, DrawsOnPixelsItIsGivenWhileTheyFitTheStage) {
    Scene s;
    FrameCompositor compositor;
    std::vector<std::uint32_t> window(200 * 150, 0x12345678), other(200 * 150, 0x12345678),
        small(100 * 100, 0x12345678);
    auto full = [&] {
        RenderTarget t(200, 150);
        renderStage(*s.stage, t);
        return std::vector<std::uint32_t>(t.data(), t.data() + 200 * 150);
    };
    compositor.drawOn(window.data(), 200, 150);
    compositor.update(*s.stage);
    EXPECT_EQ(compositor.frame()->data(), window.data());
    EXPECT_EQ(window, full());

    s.red->setX(14);
    EXPECT_EQ(areaOf(compositor.update(*s.stage)), 4 * 30 + 40 * 30) << "by damage, on the same pixels";
    EXPECT_EQ(window, full());

    compositor.drawOn(other.data(), 200, 150);
    EXPECT_EQ(areaOf(compositor.update(*s.stage)), 200 * 150) << "other pixels are drawn whole";
    EXPECT_EQ(other, full());

    compositor.drawOn(small.data(), 100, 100);
    s.red->setX(18);
    compositor.update(*s.stage);
    EXPECT_NE(compositor.frame()->data(), small.data());
    EXPECT_EQ(small, std::vector<std::uint32_t>(100 * 100, 0x12345678)) << "pixels of another size stay as they were";
    EXPECT_EQ(std::vector<std::uint32_t>(compositor.frame()->data(), compositor.frame()->data() + 200 * 150), full());
}

// Where the frame kept by damage first differs from a full redraw of the
// stage ("" where it does not).
std::string differenceFromFullRedraw(const FrameCompositor& compositor, const Stage& stage) {
    RenderTarget full(stage.stageWidth(), stage.stageHeight());
    renderStage(stage, full);
    const RenderTarget& kept = *compositor.frame();
    if (kept.width() != full.width() || kept.height() != full.height()) return "a frame of another size";
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (kept.data()[y * full.width() + x] != full.data()[y * full.width() + x])
                return "differs at " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

// A story screen in small: still pictures (more than a frame's worth), a
// decoration canvas among them, a group, a second canvas and a button on
// top. Each tick moves a copy on a canvas the way the decoration layers do:
// its old box cleared, the new one drawn.
struct Decorated {
    static constexpr int W = 120, H = 90;
    std::shared_ptr<Stage> stage = Stage::create(W, H, 0x203040);
    std::shared_ptr<Bitmap> back = solid(W, H, 0xFF406080);
    std::shared_ptr<Bitmap> tint = solid(W, H, 0x40FF8000);
    std::shared_ptr<Bitmap> lowCanvas = solid(W, H, 0);
    std::shared_ptr<Sprite> group = Sprite::create();
    std::shared_ptr<Bitmap> figure = solid(40, 60, 0xC0E0C0A0, 40, 20);
    std::shared_ptr<Bitmap> box = solid(100, 24, 0xA0102030, 10, 62);
    std::shared_ptr<Bitmap> badge = solid(10, 10, 0xFF80FF80, 4, 4);
    std::shared_ptr<Bitmap> topCanvas = solid(W, H, 0);
    std::shared_ptr<Bitmap> button = solid(12, 12, 0xFFFFFFFF, 100, 4);

    Decorated() {
        for (auto& child : std::vector<DisplayObjectPtr>{back, tint, lowCanvas, group, badge, topCanvas, button})
            stage->addChild(child);
        group->addChild(figure);
        group->addChild(box);
    }
    static void tick(Bitmap& canvas, int k, std::uint32_t colour) {
        const double x = (k * 7) % (W - 10), y = (k * 5) % (H - 10);
        canvas.bitmapData->fillRect({0, 0, double(W), double(H)}, 0);
        canvas.bitmapData->fillRect({x, y, 9, 7}, colour);
    }
    // The index among the frame's drawings of the top canvas and of the low one.
    static constexpr std::size_t kLow = 2, kTop = 6;
};

// The still surface: what lies below the drawings that keep changing is
// kept apart and each changed area starts from a copy of it. Every frame
// must match a full redraw whatever changes below, across or at the cut.
TEST(FrameCompositor, KeepsTheStillDrawingsBelowTheChangingOnesExactly) {
    struct Case {
        const char* name;
        // Called before each update k (from 0) after the top canvas ticked.
        std::function<void(Decorated&, int)> change;
        std::size_t cutAtEnd;  // the still drawings after the last update (kAnywhere: not looked at)
    };
    constexpr std::size_t kAnywhere = SIZE_MAX;
    const Case cases[] = {
        {"only the top canvas changes", [](Decorated&, int) {}, Decorated::kTop},
        {"a still picture below changes once",
         [](Decorated& d, int k) {
             if (k == 12) d.tint->setAlpha(0.5);
             if (k == 12) d.figure->setX(44);
         },
         Decorated::kTop},
        {"a still picture below gives way to a smaller one, the top canvas keeping its place",
         [](Decorated& d, int k) {
             if (k != 12) return;
             d.stage->removeChild(d.tint.get());
             d.stage->addChildAt(solid(8, 8, 0xFF0000FF, 30, 30), 3);
         },
         Decorated::kTop},
        {"a canvas below gets a few pixels",
         [](Decorated& d, int k) {
             if (k == 12) d.lowCanvas->bitmapData->fillRect({20, 30, 5, 5}, 0xFF00FF00);
         },
         Decorated::kTop},
        {"the low canvas starts changing, then stops: the cut moves down and back up",
         [](Decorated& d, int k) {
             if (k >= 8 && k < 14) Decorated::tick(*d.lowCanvas, k, 0xFF00FFFF);
         },
         Decorated::kTop},
        {"the low canvas keeps changing", [](Decorated& d, int k) { Decorated::tick(*d.lowCanvas, k, 0xFF00FFFF); },
         Decorated::kLow},
        {"the lowest drawing changes for a few frames, a picture above it moving meanwhile: the cut is lost, "
         "then found again over what moved",
         [](Decorated& d, int k) {
             if (k >= 8 && k < 12) d.back->setAlpha(1.0 - 0.1 * (k - 7));
             if (k == 11) d.figure->setX(60);
         },
         Decorated::kTop},
        {"drawings cross the cut, which stays at the same place",
         [](Decorated& d, int k) {
             // The button and the badge trade places: the button goes
             // below the top canvas as it is, the badge above it.
             if (k != 12) return;
             d.stage->setChildIndex(d.button.get(), 4);
             d.stage->setChildIndex(d.badge.get(), 6);
         },
         Decorated::kTop},
        {"a translucent group below the cut",
         [](Decorated& d, int k) {
             if (k != 0) return;
             d.group->blendMode = BlendMode::LAYER;
             d.group->setAlpha(0.7);
         },
         Decorated::kTop + 1},
        {"the top canvas inside a translucent group: the cut falls at the group",
         [](Decorated& d, int k) {
             if (k != 0) return;
             d.group->addChild(d.topCanvas);
             d.group->blendMode = BlendMode::LAYER;
             d.group->setAlpha(0.7);
         },
         Decorated::kLow + 1},
        {"the top canvas inside a group that multiplies",
         [](Decorated& d, int k) {
             if (k != 0) return;
             d.group->addChild(d.topCanvas);
             d.group->blendMode = BlendMode::MULTIPLY;
         },
         Decorated::kLow + 1},
        {"the top canvas after a child that erases",
         [](Decorated& d, int k) {
             if (k != 0) return;
             auto hole = solid(20, 20, 0xFF000000, 50, 30);
             hole->blendMode = BlendMode::ERASE;
             d.group->addChild(hole);
             d.group->addChild(d.topCanvas);
         },
         kAnywhere},
        {"the stage grows and shrinks",
         [](Decorated& d, int k) {
             if (k == 10) d.stage->resize(Decorated::W + 30, Decorated::H + 20);
             if (k == 16) d.stage->resize(Decorated::W - 20, Decorated::H - 10);
         },
         Decorated::kTop},
        {"the background colour changes", [](Decorated& d, int k) { if (k == 12) d.stage->color = 0x808000; },
         Decorated::kTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decorated d;
        FrameCompositor compositor;
        compositor.update(*d.stage);
        bool kept = false;
        for (int k = 0; k < 40; ++k) {
            Decorated::tick(*d.topCanvas, k, 0xFFFF00FF);
            c.change(d, k);
            compositor.update(*d.stage);
            kept = kept || compositor.stillDrawings() > 0;
            ASSERT_EQ(differenceFromFullRedraw(compositor, *d.stage), "") << "update " << k;
        }
        EXPECT_TRUE(kept) << "no still surface was kept";
        if (c.cutAtEnd != kAnywhere) {
            EXPECT_EQ(compositor.stillDrawings(), c.cutAtEnd);
        }
    }
}

// Once kept, the still surface is drawn again only where something below
// the cut changed, and a change above it leaves it alone.
TEST(FrameCompositor, TheStillSurfaceIsDrawnAgainOnlyWhereSomethingBelowChanged) {
    Decorated d;
    FrameCompositor compositor;
    for (int k = 0; k < 20; ++k) {
        Decorated::tick(*d.topCanvas, k, 0xFFFF00FF);
        compositor.update(*d.stage);
    }
    ASSERT_EQ(compositor.stillDrawings(), Decorated::kTop);
    EXPECT_TRUE(compositor.stillRedrawn().empty());

    d.figure->setY(24);  // below the cut
    Decorated::tick(*d.topCanvas, 20, 0xFFFF00FF);
    compositor.update(*d.stage);
    EXPECT_TRUE(covered(compositor.stillRedrawn(), {40, 20, 80, 84}));
    EXPECT_LE(areaOf(compositor.stillRedrawn()), 40 * 64 + 200);

    d.button->setX(96);  // above it
    Decorated::tick(*d.topCanvas, 21, 0xFFFF00FF);
    compositor.update(*d.stage);
    EXPECT_TRUE(compositor.stillRedrawn().empty());
    EXPECT_EQ(differenceFromFullRedraw(compositor, *d.stage), "");

    // Nothing keeps changing any more: the surface is let go.
    for (int k = 0; k < 20; ++k) compositor.update(*d.stage);
    EXPECT_EQ(compositor.stillDrawings(), 0u);
}

// The still surface holds only where the drawings below the cut reach: the
// changes above it beyond that part start from the stage's colour. A
// drawing below that moves beyond it makes it grow.
TEST(FrameCompositor, TheStillSurfaceHoldsOnlyWhereTheDrawingsBelowReach) {
    Decorated d;
    // Smaller back pictures, and no full-size canvas below the top one.
    d.stage->removeChild(d.back.get());
    d.stage->removeChild(d.tint.get());
    d.stage->removeChild(d.lowCanvas.get());
    d.stage->addChildAt(solid(80, 60, 0xFF406080, 20, 15), 0);
    d.stage->addChildAt(solid(80, 60, 0x40FF8000, 20, 15), 1);
    d.stage->color = 0x30A050;
    FrameCompositor compositor;
    for (int k = 0; k < 40; ++k) {
        Decorated::tick(*d.topCanvas, k, 0xFFFF00FF);
        if (k == 20) d.badge->setX(108);  // below the cut, to beyond the still part
        if (k == 20) d.badge->setY(78);
        compositor.update(*d.stage);
        ASSERT_EQ(differenceFromFullRedraw(compositor, *d.stage), "") << "update " << k;
        if (k == 19) {
            ASSERT_GT(compositor.stillDrawings(), 0u);
            EXPECT_EQ(compositor.stillArea(), (PixelRect{4, 4, 110, 86})) << "the badge, the pictures and the box";
        }
    }
    EXPECT_EQ(compositor.stillArea(), (PixelRect{4, 4, 118, 88})) << "grown to the badge's new place";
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
