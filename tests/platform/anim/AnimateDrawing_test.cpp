#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/anim/AnimateMovieClip.h"
#include "platform/anim/AnimateShape.h"
#include "platform/anim/ShapePicture.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/FrameCompositor.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/RenderTarget.h"
#include "support/AnimTestData.h"

using namespace animtest;
using platform::BitmapData;
using platform::Matrix;

// How animation libraries are drawn: masks, filters, blend modes, nine-slice
// scaling, and drawings rasterised at the scale they are shown at. Frames are
// rendered as the compositor renders the stage and checked pixel by pixel.
namespace {

struct Rect {
    double x, y, w, h;
    std::uint32_t rgb;
};

// A shape of filled rectangles, in pixels.
J rectShape(int id, std::vector<Rect> rects) {
    J c = J::array();
    for (const Rect& r : rects) {
        auto tw = [](double px) { return std::lround(px * 20); };
        for (J v : {J(1), J(r.rgb), J(1), J(8), J(tw(r.x)), J(tw(r.y)), J(7), J(tw(r.x + r.w)), J(tw(r.y)), J(7),
                    J(tw(r.x + r.w)), J(tw(r.y + r.h)), J(7), J(tw(r.x)), J(tw(r.y + r.h)), J(7), J(tw(r.x)),
                    J(tw(r.y)), J(5)})
            c.push_back(v);
    }
    return {{"type", 4}, {"id", id}, {"commands", c}};
}

// A matrix record: the linear part, then the translation in pixels.
J at(double x, double y, double a = 1, double b = 0, double c = 0, double d = 1) {
    return J::array({a, b, c, d, std::lround(x * 20), std::lround(y * 20)});
}

std::shared_ptr<platform::MovieClip> rootOf(const Loaded& l) {
    EXPECT_FALSE(l.error) << *l.error;
    return l.library ? l.library->getMovieClip("") : nullptr;
}

BitmapData render(const platform::DisplayObject& object, int w, int h, std::uint32_t background,
                  const Matrix& base = {}) {
    platform::RenderTarget target(w, h);
    target.clear(background);
    platform::renderDisplayObject(object, target, base);
    BitmapData out(w, h, true, 0);
    target.copyTo(out);
    return out;
}

// What a pixel should be: exactly, or within a tolerance on each channel.
struct Want {
    std::uint32_t argb;
    int tolerance = 0;
};

// Compares every pixel of the frame; reports the first few that differ.
::testing::AssertionResult matches(const BitmapData& frame, const std::function<Want(int, int)>& want) {
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const Want w = want(x, y);
            const std::uint32_t seen = frame.getPixel32(x, y);
            bool ok = true;
            for (int shift = 0; shift < 32; shift += 8)
                ok = ok && std::abs(int((seen >> shift) & 0xFF) - int((w.argb >> shift) & 0xFF)) <= w.tolerance;
            if (ok) continue;
            if (++wrong <= 5)
                first << " (" << x << ", " << y << "): 0x" << std::hex << seen << " for 0x" << w.argb << std::dec << ";";
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << first.str();
}

// A box blur of a 0/255 plane, written out plainly: each pass averages
// horizontally then vertically over 2r + 1 pixels, rounding to nearest.
std::vector<int> blurred(std::vector<int> a, int w, int h, int r, int passes) {
    auto at = [&](const std::vector<int>& v, int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : v[y * w + x]; };
    const int box = 2 * r + 1;
    for (int p = 0; p < passes; ++p) {
        std::vector<int> t(a.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int k = -r; k <= r; ++k) sum += at(a, x + k, y);
                t[y * w + x] = (sum + box / 2) / box;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int k = -r; k <= r; ++k) sum += at(t, x, y + k);
                a[y * w + x] = (sum + box / 2) / box;
            }
    }
    return a;
}

// The alpha of a square of `side` pixels at (sx, sy) in a frame of w by h,
// moved by (dx, dy) and blurred.
std::vector<int> squareGlow(int w, int h, int sx, int sy, int side, int dx, int dy, int r, int passes) {
    std::vector<int> a(static_cast<std::size_t>(w) * h, 0);
    for (int y = sy + dy; y < sy + dy + side; ++y)
        for (int x = sx + dx; x < sx + dx + side; ++x)
            if (x >= 0 && y >= 0 && x < w && y < h) a[y * w + x] = 255;
    return blurred(a, w, h, r, passes);
}

// Over a white background, `rgb` at alpha a (straight colour, as the
// compositor rounds it).
std::uint32_t overWhite(std::uint32_t rgb, int a) {
    auto ch = [&](int shift) {
        const std::uint32_t c = (rgb >> shift) & 0xFF;
        const std::uint32_t premultiplied = (c * a + 127) / 255;
        const std::uint32_t x = 255 * (255 - a) + 128;
        return premultiplied + ((x + (x >> 8)) >> 8);
    };
    return 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
}

bool inside(int x, int y, int x0, int y0, int w, int h) { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }

constexpr std::uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00,
                        kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00;

// One library holding every kind of drawing the format leaves to the
// platform, side by side on a 220 by 140 stage, on two frames (the second
// tries to show the mask):
//   a mask at depth 2 (clip depth 4) over a blue and a green square, with a
//     yellow one above it unmasked, around (0, 0);
//   a black square with a green glow at (60, 10);
//   a red square with a blurred drop shadow at (100, 10);
//   a red square through a grey colour matrix at (140, 10);
//   a blue square blurred twice at (180, 10);
//   a nine-slice sprite (30 by 30, grid 10..20) scaled 3 by 2 at (10, 60);
//   a black square turned 30 degrees and scaled 3 times at (160, 95).
J showcase() {
    const J grey = J::array({0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0, 0, 0, 1, 0});
    J first = J::array({
        create(1, 2, 2, {{"matrix", at(10, 10, 2, 0, 0, 2)}, {"clipDepth", 4}}),
        create(2, 3, 3, {{"matrix", at(0, 0, 4, 0, 0, 4)}}),
        create(3, 4, 4, {{"matrix", at(25, 25)}}),
        create(4, 5, 5, {{"matrix", at(0, 30)}}),
        create(5, 6, 10, {{"matrix", at(60, 10)}, {"filters", J::array({J::array({3, 0x00FF00, 1, 2, 2, 1, 1, false, false})})}}),
        create(6, 2, 11,
               {{"matrix", at(100, 10)}, {"filters", J::array({J::array({2, 4, 45, 0, 1, 2, 2, 1, 1, false, false, false})})}}),
        create(7, 2, 12, {{"matrix", at(140, 10)}, {"filters", J::array({J::array({1, grey})})}}),
        create(8, 3, 13, {{"matrix", at(180, 10)}, {"filters", J::array({J::array({0, 4, 4, 2})})}}),
        create(9, 20, 14, {{"matrix", at(10, 60, 3, 0, 0, 2)}}),
        create(10, 7, 15, {{"matrix", at(160, 95, 3 * std::cos(M_PI / 6), 3 * std::sin(M_PI / 6), -3 * std::sin(M_PI / 6),
                                              3 * std::cos(M_PI / 6))}}),
    });
    J second = J::array({update(1, {{"visible", true}})});
    J nine = sprite(20, J::array({frame(J::array({create(1, 21, 1)}))}));
    nine["scale9Grid"] = {200, 200, 200, 200};
    return data(J::array({
        sprite(1, J::array({frame(first), frame(second)})),
        rectShape(2, {{0, 0, 10, 10, 0xFF0000}}),
        rectShape(3, {{0, 0, 10, 10, 0x0000FF}}),
        rectShape(4, {{0, 0, 10, 10, 0x00FF00}}),
        rectShape(5, {{0, 0, 10, 10, 0xFFFF00}}),
        rectShape(6, {{0, 0, 10, 10, 0x000000}}),
        rectShape(7, {{-5, -5, 10, 10, 0x000000}}),
        nine,
        rectShape(21, {{0, 0, 30, 30, 0x0000FF},
                       {0, 0, 10, 10, 0xFF0000},
                       {20, 0, 10, 10, 0xFF0000},
                       {0, 20, 10, 10, 0xFF0000},
                       {20, 20, 10, 10, 0xFF0000},
                       {10, 10, 10, 10, 0x00FF00}}),
    }));
}

// The showcase as it should look when the stage is drawn `s` times as large
// (filter lengths grow with it; the nine-slice corners keep their size in
// the sprite's parent).
std::function<Want(int, int)> showcaseFrame(int s) {
    const int w = 220 * s, h = 140 * s;
    auto glow = std::make_shared<std::vector<int>>(squareGlow(w, h, 60 * s, 10 * s, 10 * s, 0, 0, s, 1));
    const int shift = static_cast<int>(std::lround(4 * std::cos(M_PI / 4) * s));
    auto shadow = std::make_shared<std::vector<int>>(squareGlow(w, h, 100 * s, 10 * s, 10 * s, shift, shift, s, 1));
    auto blur = std::make_shared<std::vector<int>>(squareGlow(w, h, 180 * s, 10 * s, 10 * s, 0, 0, 2 * s, 2));
    return [=](int x, int y) -> Want {
        const int i = y * w + x;
        // The mask: only what lies in it shows of the blue and the green.
        if (inside(x, y, 0, 30 * s, 10 * s, 10 * s)) return {kYellow};
        if (inside(x, y, 10 * s, 10 * s, 20 * s, 20 * s)) return {inside(x, y, 25 * s, 25 * s, 10 * s, 10 * s) ? kGreen : kBlue};
        if (x < 50 * s && y < 50 * s) return {kWhite};
        // The glow around the black square.
        if (inside(x, y, 60 * s, 10 * s, 10 * s, 10 * s)) return {kBlack};
        if (x < 90 * s && y < 50 * s) return {overWhite(0x00FF00, (*glow)[i])};
        // The shadow under the red square.
        if (inside(x, y, 100 * s, 10 * s, 10 * s, 10 * s)) return {kRed};
        if (x < 130 * s && y < 50 * s) return {overWhite(0x000000, (*shadow)[i])};
        // Red through the grey matrix: 0.3 of 255.
        if (inside(x, y, 140 * s, 10 * s, 10 * s, 10 * s)) return {0xFF4D4D4D};
        if (x < 170 * s && y < 50 * s) return {kWhite};
        if (y < 50 * s) return {overWhite(0x0000FF, (*blur)[i])};
        // Nine-slice: 90 by 60 at (10, 60); corners 10 by 10 (in the
        // parent), edges stretched one way, the centre both ways.
        if (inside(x, y, 10 * s, 60 * s, 90 * s, 60 * s)) {
            const int u = x / s - 10, v = y / s - 60;
            const bool edgeX = u < 10 || u >= 80, edgeY = v < 10 || v >= 50;
            if (edgeX && edgeY) return {kRed};
            return {edgeX || edgeY ? kBlue : kGreen};
        }
        // The turned square: coverage of the pixel, smooth at the edges.
        if (x >= 120 * s && y >= 60 * s) {
            int in = 0;
            const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 8; ++k) {
                    const double px = (x + (k + 0.5) / 8) / s - 160, py = (y + (j + 0.5) / 8) / s - 95;
                    const double u = (c * px + sn * py) / 3, v = (-sn * px + c * py) / 3;
                    in += std::abs(u) <= 5 && std::abs(v) <= 5;
                }
            const int grey = static_cast<int>(std::lround(255 * (1 - in / 64.0)));
            return {0xFF000000u | std::uint32_t(grey) * 0x010101u, 20};
        }
        return {kWhite};
    };
}

// Brings the compositor's frame up to date, drawing only what changed, and
// compares it with a full redraw of the stage.
::testing::AssertionResult updatesLikeAFullRedraw(platform::FrameCompositor& compositor, const platform::Stage& stage) {
    compositor.update(stage);
    platform::RenderTarget full(stage.stageWidth(), stage.stageHeight());
    platform::renderStage(stage, full);
    const platform::RenderTarget& kept = *compositor.frame();
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            const std::uint32_t a = kept.getPixel32(x, y), b = full.getPixel32(x, y);
            if (a != b && ++wrong <= 3)
                first << " (" << x << ", " << y << "): 0x" << std::hex << a << " for 0x" << b << std::dec << ";";
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ from a full redraw:" << first.str();
}

// Draws the stage's first frame, takes the clip to its second and draws
// that by damage: both must match a full redraw.
::testing::AssertionResult secondFrameDrawsLikeAFullRedraw(const platform::Stage& stage, platform::MovieClip& clip) {
    platform::FrameCompositor compositor;
    if (auto first = updatesLikeAFullRedraw(compositor, stage); !first) return first << " (first frame)";
    clip.gotoAndStop(2);
    return updatesLikeAFullRedraw(compositor, stage);
}

int partlyCovered(const BitmapData& frame, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int v = frame.getPixel32(x, y) & 0xFF;
            n += v > 20 && v < 235;
        }
    return n;
}

}  // namespace

TEST(AnimateDrawing, EveryKindOfDrawingRendersAsTheFormatMeans) {
    Loaded l = load(showcase());
    auto clip = rootOf(l);
    ASSERT_TRUE(clip);
    clip->gotoAndStop(2);  // the record that shows the mask changes nothing
    for (int s : {1, 2}) {
        SCOPED_TRACE(s == 1 ? "at its own size" : "in a window twice as large");
        BitmapData frame = render(*clip, 220 * s, 140 * s, kWhite, Matrix{double(s), 0, 0, double(s), 0, 0});
        EXPECT_TRUE(matches(frame, showcaseFrame(s)));
        // The turned square's edges are smooth, not stair-stepped.
        EXPECT_GT(partlyCovered(frame, 120 * s, 60 * s, 200 * s, 140 * s), 60 * s);
    }
}

TEST(AnimateDrawing, MasksNestAndAreNeverDrawnThemselves) {
    // Mask A (depth 1, clip 4) covers x < 20; inside its run mask B (depth
    // 2, clip 3) covers a band 20 high. Blue (depth 3, everywhere) is seen
    // through both, green (depth 4, the lower half) through A alone, yellow
    // (depth 5) whole. The masks are red and yellow; a frame that makes
    // them visible and moves B changes what is seen, never shows them.
    J frames = J::array({
        frame(J::array({create(1, 2, 1, {{"matrix", at(0, 0, 2, 0, 0, 5)}, {"clipDepth", 4}}),
                        create(2, 5, 2, {{"matrix", at(0, 0, 4, 0, 0, 2)}, {"clipDepth", 3}}),
                        create(3, 3, 3, {{"matrix", at(0, 0, 4, 0, 0, 4)}}),
                        create(4, 4, 4, {{"matrix", at(0, 20, 4, 0, 0, 2)}}),
                        create(5, 5, 5, {{"matrix", at(30, 30)}})})),
        frame(J::array({update(1, {{"visible", true}}), update(2, {{"visible", true}, {"matrix", at(0, 10, 4, 0, 0, 2)}})})),
    });
    auto clip = rootOf(load(data(J::array({sprite(1, frames), rectShape(2, {{0, 0, 10, 10, 0xFF0000}}),
                                           rectShape(3, {{0, 0, 10, 10, 0x0000FF}}),
                                           rectShape(4, {{0, 0, 10, 10, 0x00FF00}}),
                                           rectShape(5, {{0, 0, 10, 10, 0xFFFF00}})}))));
    ASSERT_TRUE(clip);
    auto want = [](int top) {
        return [top](int x, int y) -> Want {
            if (inside(x, y, 30, 30, 10, 10)) return {kYellow};
            if (x >= 20) return {kWhite};
            if (y >= 20) return {kGreen};
            return {y >= top && y < top + 20 ? kBlue : kWhite};
        };
    };
    EXPECT_TRUE(matches(render(*clip, 40, 40, kWhite), want(0)));
    clip->gotoAndStop(2);
    EXPECT_TRUE(matches(render(*clip, 40, 40, kWhite), want(10)));
    EXPECT_FALSE(clip->getChildAt(0)->visible);  // the mask keeps out of the pointer's way
    // The clip's bounds leave the masks out (A reaches down to 50).
    platform::Rectangle b = clip->getBounds(clip.get());
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.height, 40);
    clip->gotoAndStop(1);
    EXPECT_TRUE(matches(render(*clip, 40, 40, kWhite), want(0)));
}

TEST(AnimateDrawing, MasksNestedTooDeeplyHideWhatTheyCover) {
    // `n` masks, each over the next, all over a blue square at depth 100.
    auto nested = [](int n) {
        J objects = J::array();
        for (int i = 1; i <= n; ++i) objects.push_back(create(i, 2, i, {{"matrix", at(0, 0, 2, 0, 0, 2)}, {"clipDepth", 100}}));
        objects.push_back(create(100, 3, 100));
        return rootOf(load(data(J::array({sprite(1, J::array({frame(objects)})), rectShape(2, {{0, 0, 10, 10, 0xFF0000}}),
                                          rectShape(3, {{0, 0, 10, 10, 0x0000FF}})}))));
    };
    auto few = nested(3), many = nested(40);
    ASSERT_TRUE(few && many);
    EXPECT_EQ(render(*few, 20, 20, kWhite).getPixel32(5, 5), kBlue);
    EXPECT_EQ(render(*many, 20, 20, kWhite).getPixel32(5, 5), kWhite);
}

TEST(AnimateDrawing, FiltersWorkOnTheInstanceBeforeItsColourTransform) {
    // A black square with a green glow, at half alpha: the square and its
    // glow fade together, and the clip's bounds take the glow in.
    J glow = J::array({J::array({3, 0x00FF00, 1, 2, 2, 1, 1, false, false})});
    auto clip = rootOf(load(data(J::array(
        {sprite(1, J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(10, 10)}, {"filters", glow},
                                                               {"colorTransform", {20, 20, 20, 10, 0, 0, 0, 0}}})}))})),
         rectShape(2, {{0, 0, 10, 10, 0x000000}})}))));
    ASSERT_TRUE(clip);
    const std::vector<int> a = squareGlow(30, 30, 10, 10, 10, 0, 0, 1, 1);
    BitmapData frame = render(*clip, 30, 30, kWhite);
    EXPECT_TRUE(matches(frame, [&](int x, int y) -> Want {
        // The layer (black square, green glow of alpha g) at alpha 128.
        if (inside(x, y, 10, 10, 10, 10)) return {overWhite(0x000000, 128)};
        const int g = a[y * 30 + x];
        const int scaledAlpha = (g * 128 + 127) / 255;
        return {overWhite(g ? 0x00FF00 : 0, scaledAlpha)};
    }));
    platform::Rectangle b = clip->getBounds(clip.get());
    EXPECT_EQ(b.x, 9);
    EXPECT_EQ(b.y, 9);
    EXPECT_EQ(b.width, 12);
    EXPECT_EQ(b.height, 12);
}

TEST(AnimateDrawing, AnInstancesBlendModeIsApplied) {
    // A square of 0xCC6633 at (5, 5) over one of 0x336699 covering (0, 0) to
    // (20, 20), both opaque, in a clip drawn as a layer. "alpha" and "erase"
    // are drawn at a quarter alpha: they act on the clip's layer alone.
    struct Case {
        const char* name;
        std::uint32_t seen;
    } cases[] = {
        {"normal", 0xFFCC6633},   {"layer", 0xFFCC6633},    {"add", 0xFFFFCCCC},      {"subtract", 0xFF000066},
        {"multiply", 0xFF29291F}, {"screen", 0xFFD6A3AD},   {"lighten", 0xFFCC6699},  {"darken", 0xFF336633},
        {"difference", 0xFF990066}, {"invert", 0xFFCC9966}, {"overlay", 0xFF52525C},  {"hardlight", 0xFFAD523D},
        {"alpha", 0xFFCCD9E5},    {"erase", 0xFF668CB3},
    };
    for (const Case& c : cases) {
        J top = {{"matrix", at(5, 5)}, {"blendMode", c.name}};
        if (std::string(c.name) == "alpha" || std::string(c.name) == "erase")
            top["colorTransform"] = {20, 20, 20, 5, 0, 0, 0, 0};
        auto clip = rootOf(load(data(J::array({sprite(1, J::array({frame(J::array(
                                                   {create(1, 2, 1, {{"matrix", at(0, 0, 2, 0, 0, 2)}}), create(2, 3, 2, top)}))})),
                                               rectShape(2, {{0, 0, 10, 10, 0x336699}}),
                                               rectShape(3, {{0, 0, 10, 10, 0xCC6633}})}))));
        ASSERT_TRUE(clip);
        clip->blendMode = platform::BlendMode::LAYER;
        BitmapData frame = render(*clip, 30, 30, kWhite);
        EXPECT_EQ(frame.getPixel32(10, 10), c.seen) << c.name;
        EXPECT_EQ(frame.getPixel32(2, 2), 0xFF336699u) << c.name;
        EXPECT_EQ(frame.getPixel32(25, 25), kWhite) << c.name;
    }
}

TEST(AnimateDrawing, AStillFrameIsNotRasterisedAgain) {
    // Two instances of one square, one turned; then the first only moves,
    // then it is scaled.
    J frames = J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(5, 5)}}),
                                         create(2, 2, 2, {{"matrix", at(30, 30, 0.8, 0.6, -0.6, 0.8)}})})),
                         frame(J::array({update(1, {{"matrix", at(7.5, 6)}})})),
                         frame(J::array({update(1, {{"matrix", at(7.5, 6, 2, 0, 0, 2)}})}))});
    auto clip = rootOf(load(data(J::array({sprite(1, frames), rectShape(2, {{0, 0, 10, 10, 0x000000}})}))));
    ASSERT_TRUE(clip);
    auto* shape = dynamic_cast<platform::AnimateShape*>(clip->getChildAt(0));
    ASSERT_TRUE(shape);
    const auto& drawing = *shape->drawing();
    const int before = drawing.rasterisations();
    for (int frame = 0; frame < 3; ++frame) render(*clip, 60, 60, kWhite);
    // One picture per linear part, drawn at once in its first two frames
    // and kept in its third.
    EXPECT_EQ(drawing.rasterisations(), before + 6);
    render(*clip, 60, 60, kWhite);
    EXPECT_EQ(drawing.rasterisations(), before + 6);
    clip->gotoAndStop(2);
    BitmapData moved = render(*clip, 60, 60, kWhite);
    EXPECT_EQ(drawing.rasterisations(), before + 6);
    // A move by a fraction of a pixel is rounded to whole pixels.
    EXPECT_EQ(moved.getPixel32(8, 6), kBlack);
    EXPECT_EQ(moved.getPixel32(7, 6), kWhite);
    clip->gotoAndStop(3);
    BitmapData scaled = render(*clip, 60, 60, kWhite);
    EXPECT_EQ(drawing.rasterisations(), before + 7);
    EXPECT_EQ(scaled.getPixel32(27, 25), kBlack);
    EXPECT_EQ(scaled.getPixel32(28, 26), kWhite);
}

TEST(AnimateDrawing, AShapeFarLargerThanTheFrameIsRasterisedOnlyWhereSeen) {
    J frames = J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(-5000, -5000, 1000, 0, 0, 1000)}})}))});
    auto clip = rootOf(load(data(J::array({sprite(1, frames), rectShape(2, {{0, 0, 10, 10, 0x0000FF}})}))));
    ASSERT_TRUE(clip);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(matches(render(*clip, 60, 40, kWhite), [](int, int) { return Want{kBlue}; }));
    auto* shape = dynamic_cast<platform::AnimateShape*>(clip->getChildAt(0));
    ASSERT_TRUE(shape);
    auto seen = shape->drawing()->picture(shape->matrix(), nullptr, 60, 40);
    EXPECT_LE(seen.picture->width(), 60);
    EXPECT_LE(seen.picture->height(), 40);
    EXPECT_EQ(shape->drawing()->rasterisations(), 3) << "the view seen is kept from its third frame";
}

// A gradient of more stops than its table of colours has steps draws as
// that table, wherever it is drawn from: a square of a hundred thousand red
// stops beside a far larger blue one is as red as one of two stops.
TEST(AnimateDrawing, AGradientOfManyStopsDrawsAsItsTable) {
    auto drawn = [](std::size_t stops) {
        J colours = J::array(), alphas = J::array(), ratios = J::array();
        for (std::size_t i = 0; i < stops; ++i) {
            colours.push_back(0xFF0000);
            alphas.push_back(1);
            ratios.push_back(255.0 * static_cast<double>(i) / static_cast<double>(stops - 1));
        }
        J shape = rectShape(2, {{0, 0, 200, 2000, 0x0000FF}});
        for (J v : {J(2), J(0), colours, alphas, ratios, at(5, 5, 10 / 819.2, 0, 0, 10 / 819.2), J(0), J(0), J(0),
                    J(8), J(0), J(0), J(7), J(200), J(0), J(7), J(200), J(200), J(7), J(0), J(200), J(5)})
            shape["commands"].push_back(v);
        auto clip = rootOf(load(data(J::array(
            {sprite(1, J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(0, 0, 2, 0, 0, 2)}})}))})), shape}))));
        return clip ? render(*clip, 40, 400, kWhite) : BitmapData(1, 1, true, 0);
    };
    const BitmapData few = drawn(2), many = drawn(100000);
    ASSERT_EQ(few.width(), 40);
    EXPECT_EQ(few.getPixel32(5, 5), 0xFFFF0000u);
    EXPECT_EQ(few.getPixel32(5, 300), kBlue);
    for (int y = 0; y < 400; y += 7)
        for (int x = 0; x < 40; x += 3) ASSERT_EQ(many.getPixel32(x, y), few.getPixel32(x, y)) << x << "," << y;
}

TEST(AnimateDrawing, ANineSliceSpriteThatIsTurnedScalesPlainly) {
    J nine = sprite(2, J::array({frame(J::array({create(1, 3, 1)}))}));
    nine["scale9Grid"] = {200, 200, 200, 200};
    J symbols = J::array({sprite(1, J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(40, 0, 0, 2, -2, 0)}})}))})),
                          nine, rectShape(3, {{0, 0, 30, 30, 0x0000FF}, {0, 0, 10, 10, 0xFF0000}})});
    auto clip = rootOf(load(data(symbols)));
    ASSERT_TRUE(clip);
    // Turned a quarter and doubled: the red corner is 20 by 20, at the top right.
    BitmapData frame = render(*clip, 60, 60, kWhite);
    EXPECT_TRUE(matches(frame, [](int x, int y) -> Want {
        if (inside(x, y, 20, 0, 20, 20)) return {kRed};
        return {x < 40 && y < 60 ? kBlue : kWhite};
    }));
}

namespace {

// Masks and filters drawn by damage: a small picture crosses the showcase
// a few pixels at a time, so the areas drawn again cut through glows,
// shadows, blurs and masks; every frame must match a full redraw.
TEST(AnimateDrawing, DrawnByDamageEveryFrameMatchesAFullRedraw) {
    Loaded l = load(showcase());
    auto clip = rootOf(l);
    ASSERT_TRUE(clip);
    for (int s : {1, 2}) {
        SCOPED_TRACE(s == 1 ? "at its own size" : "in a window twice as large");
        auto stage = platform::Stage::create(220 * s, 140 * s, kWhite & 0xFFFFFF);
        clip->setScaleX(s);
        clip->setScaleY(s);
        stage->addChild(clip);
        auto crossing = platform::Bitmap::create(std::make_shared<BitmapData>(6, 6, true, 0xC0FF00FF));
        stage->addChild(crossing);
        platform::FrameCompositor compositor;
        for (int step = 0; step < 60; ++step) {
            crossing->setX(step * 4 * s);
            crossing->setY((12 + step % 5) * s);  // along the row of filtered squares
            if (step == 30) clip->gotoAndStop(2);
            ASSERT_TRUE(updatesLikeAFullRedraw(compositor, *stage)) << "step " << step;
        }
        stage->removeChild(clip.get());
        clip->gotoAndStop(1);
    }
}

}  // namespace

namespace {

// Filters drawn by damage: a small picture crosses an instance with an inner
// glow or an inner drop shadow (the areas drawn again cut through it, and an
// inner filter must still see the instance's own edges, not theirs); an
// instance with a glow changes inside (a part moves, a picture's pixels
// change), moves, and goes (the glow changes as far as it reaches, and
// none of it is left behind).
TEST(AnimateDrawing, FilteredInstancesDrawnByDamageMatchAFullRedraw) {
    const J innerGlow = J::array({J::array({3, 0xFF0000, 1, 8, 8, 2, 1, true, false})});
    const J innerShadow = J::array({J::array({2, 6, 45, 0x000000, 1, 8, 8, 2, 1, true, false, false})});
    const J outerGlow = J::array({J::array({3, 0xFF0000, 1, 8, 8, 2, 1, false, false})});
    // Sprite 10: two squares, the second moving down on frames 2 and 3.
    J inside = sprite(10, J::array({frame(J::array({create(1, 2, 1), create(2, 3, 2, {{"matrix", at(15, 0)}})})),
                                    frame(J::array({update(2, {{"matrix", at(15, 6)}})})),
                                    frame(J::array({update(2, {{"matrix", at(15, 12)}})}))}));
    struct Case {
        const char* name;
        J filters;
        bool crossed;  // a picture crosses it; else it changes inside, moves and goes
    } cases[] = {{"inner glow", innerGlow, true},
                 {"inner drop shadow", innerShadow, true},
                 {"outer glow", outerGlow, false},
                 {"inner glow changing", innerGlow, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Root: the filtered instance at (20, 20); frame 2 moves it, frame 3 removes it.
        const int symbol = c.crossed ? 4 : 10;
        J root = sprite(1, J::array({frame(J::array({create(1, symbol, 1, {{"matrix", at(20, 20)}, {"filters", c.filters}})})),
                                     frame(J::array({update(1, {{"matrix", at(27, 24)}})})),
                                     frame(J::array({destroy(1)}))}));
        auto clip = rootOf(load(data(J::array({root, inside, rectShape(2, {{0, 0, 10, 10, 0x0000FF}}),
                                               rectShape(3, {{0, 0, 10, 10, 0x00FF00}}),
                                               rectShape(4, {{0, 0, 30, 30, 0x0000FF}})}))));
        ASSERT_TRUE(clip);
        auto stage = platform::Stage::create(80, 70, kWhite & 0xFFFFFF);
        stage->addChild(clip);
        platform::FrameCompositor compositor;
        ASSERT_TRUE(updatesLikeAFullRedraw(compositor, *stage));
        if (c.crossed) {
            auto crossing = platform::Bitmap::create(std::make_shared<BitmapData>(4, 4, true, 0xFFFF00FF));
            stage->addChild(crossing);
            for (int step = 0; step < 15; ++step) {
                crossing->setX(12 + 3 * step);
                crossing->setY(30 + step % 3);
                ASSERT_TRUE(updatesLikeAFullRedraw(compositor, *stage)) << "step " << step;
            }
            continue;
        }
        auto* filtered = dynamic_cast<platform::MovieClip*>(clip->getChildAt(0));
        ASSERT_TRUE(filtered);
        for (int f : {2, 3}) {
            filtered->gotoAndStop(f);
            ASSERT_TRUE(updatesLikeAFullRedraw(compositor, *stage)) << "inside, frame " << f;
        }
        // A picture inside whose pixels change, half of it cleared.
        auto pixels = std::make_shared<BitmapData>(6, 6, true, 0xFF00FF00);
        auto picture = platform::Bitmap::create(pixels);
        picture->setY(14);
        filtered->addChild(picture);
        ASSERT_TRUE(updatesLikeAFullRedraw(compositor, *stage)) << "a picture added inside";
        pixels->fillRect({0, 0, 3, 6}, 0);
        ASSERT_TRUE(updatesLikeAFullRedraw(compositor, *stage)) << "the picture inside changed";
        clip->gotoAndStop(2);
        ASSERT_TRUE(updatesLikeAFullRedraw(compositor, *stage)) << "moved";
        clip->gotoAndStop(3);
        ASSERT_TRUE(updatesLikeAFullRedraw(compositor, *stage)) << "removed";
        EXPECT_TRUE(matches(render(*stage, 80, 70, kWhite), [](int, int) { return Want{kWhite}; }));
    }
}

// A group composited where it left nothing too (lit by an alpha offset, or
// blended with "alpha") covers all that its drawings may touch, which a mask
// inside it shapes: as the mask moves over what it masks, a picture beside
// it staying, the frame drawn by damage matches a full redraw.
TEST(AnimateDrawing, AGroupCompositedWhereItIsEmptyFollowsAMaskMovingInsideIt) {
    J frames = J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(40, 0)}, {"clipDepth", 2}}),
                                         create(2, 3, 2, {{"matrix", at(40, 0)}})})),
                         frame(J::array({update(1, {{"matrix", at(40, 50)}})}))});
    for (platform::BlendMode blend : {platform::BlendMode::LAYER, platform::BlendMode::ALPHA}) {
        SCOPED_TRACE(blend == platform::BlendMode::LAYER ? "lit by an alpha offset" : "blended with alpha");
        auto clip = rootOf(load(data(J::array({sprite(1, frames), rectShape(2, {{0, 0, 10, 10, 0xFF0000}}),
                                               rectShape(3, {{0, 0, 40, 60, 0x0000FF}})}))));
        ASSERT_TRUE(clip);
        auto stage = platform::Stage::create(100, 70, kWhite & 0xFFFFFF);
        auto parent = platform::Sprite::create();
        parent->addChild(platform::Bitmap::create(std::make_shared<BitmapData>(100, 70, true, 0xFF808080)));
        auto group = platform::Sprite::create();
        group->addChild(platform::Bitmap::create(std::make_shared<BitmapData>(10, 10, true, 0xFF00FF00)));
        group->addChild(clip);
        group->blendMode = blend;
        platform::ColorTransform lit;
        lit.alphaOffset = 100;
        if (blend == platform::BlendMode::LAYER) group->setColorTransform(lit);
        parent->addChild(group);
        stage->addChild(parent);
        EXPECT_TRUE(secondFrameDrawsLikeAFullRedraw(*stage, *clip));
    }
}

// A filter whose settings change while it reaches as far as before (a glow
// fading or changing colour, a shadow turning) changes the instance's
// pixels: drawn by damage, the frame shows the new settings.
TEST(AnimateDrawing, AFilterChangingOnlyItsSettingsIsDrawnAgain) {
    struct Case {
        const char* name;
        J before, after;
    } cases[] = {
        {"a glow changes colour", J::array({J::array({3, 0x00FF00, 1, 8, 8, 2, 1, false, false})}),
         J::array({J::array({3, 0xFF0000, 1, 8, 8, 2, 1, false, false})})},
        {"a glow fades", J::array({J::array({3, 0x00FF00, 1, 8, 8, 2, 1, false, false})}),
         J::array({J::array({3, 0x00FF00, 0.3, 8, 8, 2, 1, false, false})})},
        {"a shadow turns", J::array({J::array({2, 6, 45, 0x000000, 1, 4, 4, 1, 1, false, false, false})}),
         J::array({J::array({2, 6, 135, 0x000000, 1, 4, 4, 1, 1, false, false, false})})},
        {"a colour matrix changes", J::array({J::array({1, J::array({0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0, 0, 0, 1, 0})})}),
         J::array({J::array({1, J::array({0, 0, 0, 0, 255, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0})})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        J root = sprite(1, J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(20, 20)}, {"filters", c.before}})})),
                                     frame(J::array({update(1, {{"filters", c.after}})}))}));
        auto clip = rootOf(load(data(J::array({root, rectShape(2, {{0, 0, 20, 20, 0x0000FF}})}))));
        ASSERT_TRUE(clip);
        auto stage = platform::Stage::create(60, 60, kWhite & 0xFFFFFF);
        stage->addChild(clip);
        EXPECT_TRUE(secondFrameDrawsLikeAFullRedraw(*stage, *clip));
    }
}

// An inner glow lies inside the instance's edges, all round, and nowhere
// else: the inverted alpha of the square, blurred, where the square is.
TEST(AnimateDrawing, AnInnerGlowFollowsEveryEdgeOfItsInstance) {
    auto clip = rootOf(load(data(J::array(
        {sprite(1, J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(10, 10)},
                                                               {"filters", J::array({J::array({3, 0xFF0000, 1, 4, 4, 1, 1,
                                                                                              true, false})})}})}))})),
         rectShape(2, {{0, 0, 20, 20, 0x0000FF}})}))));
    ASSERT_TRUE(clip);
    // The square's inverted alpha, blurred with radius 2 in a picture of the
    // square alone (what lies outside it counts as outside the square).
    std::vector<int> outside(20 * 20, 0);
    const std::vector<int> grown = squareGlow(24, 24, 2, 2, 20, 0, 0, 2, 1);  // the square within a border of 2
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) outside[y * 20 + x] = 255 - grown[(y + 2) * 24 + x + 2];
    const auto want = [&](int x, int y) -> Want {
        if (!inside(x, y, 10, 10, 20, 20)) return {kWhite};
        const int a = outside[(y - 10) * 20 + x - 10];
        // Red at alpha a over blue.
        const std::uint32_t red = (0xFFu * a + 127) / 255, blue = 0xFF - ((0xFFu * a + 127) / 255);
        return {0xFF000000u | red << 16 | blue, 1};
    };
    EXPECT_TRUE(matches(render(*clip, 40, 40, kWhite), want));
}

}  // namespace

namespace {

// A shape filled with a radial gradient, in pixels: a square of `side` at
// (x, y), the gradient centred in it with a radius of half the side, its
// alpha going from 1 at the centre to 0 at the radius and beyond.
J fadingSquare(int id, double x, double y, double side) {
    const double k = side / 2 / 819.2;
    auto tw = [](double px) { return std::lround(px * 20); };
    return {{"type", 4},
            {"id", id},
            {"commands", J::array({2, "radial", J::array({0xFFFFFF, 0xFFFFFF}), J::array({1, 0}), J::array({0, 255}),
                                   J::array({k, 0, 0, k, tw(x + side / 2), tw(y + side / 2)}), "pad", "rgb", 0,
                                   8, tw(x), tw(y), 7, tw(x + side), tw(y), 7, tw(x + side), tw(y + side), 7, tw(x),
                                   tw(y + side), 7, tw(x), tw(y), 5})}};
}

// A circle of radius r around (cx, cy), as 64 straight edges, filled at `alpha`.
J disc(int id, double cx, double cy, double r, double alpha) {
    auto tw = [](double px) { return std::lround(px * 20); };
    J c = J::array({1, 0x000000, alpha, 8, tw(cx + r), tw(cy)});
    for (int i = 1; i <= 64; ++i)
        for (J v : {J(7), J(tw(cx + r * std::cos(i * M_PI / 32))), J(tw(cy + r * std::sin(i * M_PI / 32)))}) c.push_back(v);
    c.push_back(5);
    return {{"type", 4}, {"id", id}, {"commands", c}};
}

}  // namespace

// A mask lets through what lies under its shape, whatever the colours and
// alphas of its fills (a fill at half alpha, a gradient fading to nothing,
// a sprite whose part and itself are at alpha 0), with smooth edges.
TEST(AnimateDrawing, MasksCutByTheShapeOfTheirFills) {
    struct Case {
        const char* name;
        J mask;            // symbol 3
        J maskPlacement;   // extra fields of its placement
        std::function<bool(int, int)> in;  // pixels wholly inside the shape
        std::function<bool(int, int)> out;  // pixels wholly outside it
    } cases[] = {
        {"a fill at half alpha", rectShape(3, {{10, 10, 20, 20, 0xFF0000}}), J::object(),
         [](int x, int y) { return inside(x, y, 10, 10, 20, 20); }, [](int x, int y) { return !inside(x, y, 10, 10, 20, 20); }},
        {"a gradient fading to nothing", fadingSquare(3, 5, 5, 30), J::object(),
         [](int x, int y) { return inside(x, y, 5, 5, 30, 30); }, [](int x, int y) { return !inside(x, y, 5, 5, 30, 30); }},
        {"a part at alpha 0",
         sprite(3, J::array({frame(J::array({create(1, 4, 1, {{"colorTransform", {20, 20, 20, 0, 0, 0, 0, 0}}})}))})),
         J{{"colorTransform", {20, 20, 20, 0, 0, 0, 0, 0}}},
         [](int x, int y) { return inside(x, y, 10, 10, 20, 20); }, [](int x, int y) { return !inside(x, y, 10, 10, 20, 20); }},
        {"a disc at a quarter alpha", disc(3, 20, 20, 12.5, 0.25), J::object(),
         [](int x, int y) { return std::hypot(x + 0.5 - 20, y + 0.5 - 20) < 11.7; },
         [](int x, int y) { return std::hypot(x + 0.5 - 20, y + 0.5 - 20) > 13.3; }},
    };
    cases[0].mask["commands"][2] = 0.5;  // the rectangle's fill alpha
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        J maskRecord = {{"clipDepth", 2}};
        maskRecord.update(c.maskPlacement);
        auto clip = rootOf(load(data(J::array({sprite(1, J::array({frame(J::array(
                                                   {create(1, 3, 1, maskRecord),
                                                    create(2, 2, 2, {{"matrix", at(0, 0, 4, 0, 0, 4)}})}))})),
                                               rectShape(2, {{0, 0, 10, 10, 0x0000FF}}), c.mask,
                                               rectShape(4, {{10, 10, 20, 20, 0xFF0000}})}))));
        ASSERT_TRUE(clip);
        const BitmapData frame = render(*clip, 40, 40, kWhite);
        int edge = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const std::uint32_t seen = frame.getPixel32(x, y);
                if (c.in(x, y)) {
                    ASSERT_EQ(seen, kBlue) << x << "," << y;
                } else if (c.out(x, y)) {
                    ASSERT_EQ(seen, kWhite) << x << "," << y;
                } else {
                    edge += seen != kBlue && seen != kWhite;
                }
            }
        // Smooth edges: the disc's rim is partly covered all round.
        if (std::string(c.name) == "a disc at a quarter alpha") {
            EXPECT_GT(edge, 60);
        }
    }
}

// Nine-slice scaling with a grid that is not square: each axis keeps its
// own edges. Scaled up, the corners keep their size and the middle takes the
// rest; scaled below the size of its corners, the corners shrink in
// proportion and the far ones stay where the plain scaling puts them.
TEST(AnimateDrawing, NineSliceScalingKeepsEachAxisToItsOwnEdges) {
    // 40 by 30, grid from x 10 to 30 and y 5 to 20: four corners of
    // different colours, grey edges, a green middle.
    constexpr std::uint32_t kGrey = 0xFF808080, kMagenta = 0xFFFF00FF;
    J nine = sprite(2, J::array({frame(J::array({create(1, 3, 1)}))}));
    nine["scale9Grid"] = {200, 100, 400, 300};
    J shape = rectShape(3, {{0, 0, 40, 30, 0x808080},
                            {0, 0, 10, 5, 0xFF0000},
                            {30, 0, 10, 5, 0xFFFF00},
                            {0, 20, 10, 10, 0x0000FF},
                            {30, 20, 10, 10, 0xFF00FF},
                            {10, 5, 20, 15, 0x00FF00}});
    struct Case {
        const char* name;
        double sx, sy;
        int cols[3], rows[3];  // where each column and row ends, from (5, 5)
    } cases[] = {
        // 80 by 90: corners 10 wide; 5 high at the top, 10 at the bottom.
        {"scaled up", 2, 3, {10, 70, 80}, {5, 80, 90}},
        // 10 by 12: the corners take it all, halved across (20 into 10) and
        // at 0.8 down (15 into 12); no middle.
        {"scaled below its corners", 0.25, 0.4, {5, 5, 10}, {4, 4, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = rootOf(load(data(J::array(
            {sprite(1, J::array({frame(J::array({create(1, 2, 1, {{"matrix", at(5, 5, c.sx, 0, 0, c.sy)}})}))})), nine,
             shape}))));
        ASSERT_TRUE(clip);
        const auto want = [&](int x, int y) -> Want {
            const int u = x - 5, v = y - 5;
            if (u < 0 || v < 0 || u >= c.cols[2] || v >= c.rows[2]) return {kWhite};
            const int col = u < c.cols[0] ? 0 : u < c.cols[1] ? 1 : 2;
            const int row = v < c.rows[0] ? 0 : v < c.rows[1] ? 1 : 2;
            if (col == 1 && row == 1) return {kGreen};
            if (col == 1 || row == 1) return {kGrey};
            const std::uint32_t corners[2][2] = {{kRed, kYellow}, {kBlue, kMagenta}};
            return {corners[row / 2][col / 2]};
        };
        EXPECT_TRUE(matches(render(*clip, 100, 100, kWhite), want));
    }
}
