#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/render/Filters.h"
#include "platform/render/RenderTarget.h"

using namespace platform;
using filters::Image;

namespace {

Image row(std::vector<std::uint32_t> pixels) {
    const int n = static_cast<int>(pixels.size());
    return {n, 1, std::move(pixels)};
}

// A width by height image, transparent but for `pixels` at the given indices.
Image image(int width, int height, std::vector<std::pair<int, std::uint32_t>> pixels) {
    Image im{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
    for (auto [i, p] : pixels) im.pixels[static_cast<std::size_t>(i)] = p;
    return im;
}

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

}  // namespace

TEST(Filters, BoxBlurAveragesEachChannelOverTheBoxAndRoundsEveryPass) {
    struct Case {
        const char* what;
        Image in;
        int rx, ry, passes;
        std::vector<std::uint32_t> out;
    } cases[] = {
        {"one pass, radius 1", row({0, 0, kWhite, 0, 0}), 1, 0, 1, {0, 0x55555555, 0x55555555, 0x55555555, 0}},
        // 85 / 3 = 28.3, 170 / 3 = 56.7, 255 / 3 = 85.
        {"two passes", row({0, 0, kWhite, 0, 0}), 1, 0, 2, {0x1C1C1C1C, 0x39393939, 0x55555555, 0x39393939, 0x1C1C1C1C}},
        {"radius 2 spreads over five", row({0, 0, 0xFF0000FF, 0, 0}), 2, 0, 1,
         {0x33000033, 0x33000033, 0x33000033, 0x33000033, 0x33000033}},
        {"vertical only", image(1, 3, {{1, kWhite}}), 0, 1, 1, {0x55555555, 0x55555555, 0x55555555}},
        {"both ways", image(3, 3, {{4, kWhite}}), 1, 1, 1, std::vector<std::uint32_t>(9, 0x1C1C1C1C)},
        {"no passes", row({0, kWhite, 0}), 1, 1, 0, {0, kWhite, 0}},
        {"what leaves the image is lost", row({kWhite, 0}), 1, 0, 1, {0x55555555, 0x55555555}},
    };
    for (auto& c : cases) {
        filters::boxBlur(c.in, c.rx, c.ry, c.passes);
        EXPECT_EQ(c.in.pixels, c.out) << c.what;
    }
}

// Blurs skip what cannot change and divide their own way: on pictures that
// fill part of the image, at radii up to wider than the image, the result is
// the plain box average, pass after pass.
TEST(Filters, BoxBlurOnPartOfAnImageIsThePlainAverage) {
    auto plain = [](Image im, int rx, int ry, int passes) {
        const int w = im.width, h = im.height;
        auto run = [&](int r, bool across) {
            std::vector<std::uint32_t> out(im.pixels.size(), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int shift = 0; shift < 32; shift += 8) {
                        int sum = 0;
                        for (int d = -r; d <= r; ++d) {
                            const int sx = across ? x + d : x, sy = across ? y : y + d;
                            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                                sum += static_cast<int>((im.pixels[static_cast<std::size_t>(sy) * w + sx] >> shift) & 0xFF);
                        }
                        const std::uint32_t v = static_cast<std::uint32_t>((sum + r) / (2 * r + 1));
                        out[static_cast<std::size_t>(y) * w + x] |= v << shift;
                    }
            im.pixels = out;
        };
        for (int pass = 0; pass < passes; ++pass) {
            if (rx > 0) run(rx, true);
            if (ry > 0) run(ry, false);
        }
        return im.pixels;
    };
    std::mt19937 random(7);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 30);
        Image im{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0)};
        // A patch somewhere inside, the rest clear.
        const int x0 = static_cast<int>(random() % w), y0 = static_cast<int>(random() % h);
        const int x1 = x0 + 1 + static_cast<int>(random() % (w - x0)), y1 = y0 + 1 + static_cast<int>(random() % (h - y0));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t a = random() % 256;
                const std::uint32_t c = random() % (a + 1);
                im.pixels[static_cast<std::size_t>(y) * w + x] = a << 24 | c << 16 | (a - c) << 8 | (trial % 2 ? a : 0);
            }
        const int rx = static_cast<int>(random() % 50), ry = static_cast<int>(random() % 50);
        const int passes = 1 + static_cast<int>(random() % 4);
        const auto expected = plain(im, rx, ry, passes);
        filters::boxBlur(im, rx, ry, passes);
        EXPECT_EQ(im.pixels, expected) << "trial " << trial << ": " << w << "x" << h << " r " << rx << "," << ry
                                       << " passes " << passes;
    }
}

TEST(Filters, ColourMatrixWorksOnStraightColourWithOffsets) {
    // Red and blue swapped, 10 added to green, alpha halved.
    std::array<double, 20> swap{0, 0, 1, 0, 0, 0, 1, 0, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0.5, 0};
    // Half-transparent red (premultiplied 0x80800000) becomes straight
    // (0, 10, 255) at alpha 64: premultiplied 0x40000340.
    Image im = row({0x80800000, 0});
    filters::colorMatrix(im, swap);
    EXPECT_EQ(im.pixels, (std::vector<std::uint32_t>{0x40000340, 0x00000000}));

    // An alpha offset makes even transparent pixels show.
    std::array<double, 20> paint{1, 0, 0, 0, 255, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 255};
    im = row({0});
    filters::colorMatrix(im, paint);
    EXPECT_EQ(im.pixels.front(), 0xFFFF0000u);

    // Sums are clamped, and the identity changes nothing.
    std::array<double, 20> bright{2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0};
    im = row({0xFF906030});
    filters::colorMatrix(im, bright);
    EXPECT_EQ(im.pixels.front(), 0xFFFFC060u);
    im = row({0x80402010, 0x11111111});
    filters::colorMatrix(im, ColorMatrixFilter{}.matrix);
    EXPECT_EQ(im.pixels, (std::vector<std::uint32_t>{0x80402010, 0x11111111}));
}

TEST(Filters, ShadowsFallWhereTheyAreMovedAndBlurred) {
    filters::Shadow plain;  // black, opaque, no blur
    plain.dx = 2;
    auto with = [](filters::Shadow s, auto change) {
        change(s);
        return s;
    };
    // A white pixel at 2; a shadow moved 1 right and blurred over three
    // pixels has alpha 85 at 2, 3 and 4.
    filters::Shadow soft = plain;
    soft.dx = 1;
    soft.radiusX = 1;
    soft.passes = 1;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> in;
        filters::Shadow s;
        std::vector<std::uint32_t> out;
    } cases[] = {
        {"moved", {0, kWhite, 0, 0, 0}, plain, {0, kWhite, 0, 0xFF000000, 0}},
        {"half alpha", {0, kWhite, 0, 0, 0}, with(plain, [](auto& s) { s.alpha = 0.5; }), {0, kWhite, 0, 0x80000000, 0}},
        {"coloured", {0, kWhite, 0, 0, 0}, with(plain, [](auto& s) { s.rgb = 0x3366FF; }), {0, kWhite, 0, 0xFF3366FF, 0}},
        {"blurred under the object", {0, 0, kWhite, 0, 0}, soft, {0, 0, kWhite, 0x55000000, 0x55000000}},
        {"knocked out", {0, 0, kWhite, 0, 0}, with(soft, [](auto& s) { s.knockout = true; }),
         {0, 0, 0, 0x55000000, 0x55000000}},
        {"object hidden", {0, 0, kWhite, 0, 0}, with(soft, [](auto& s) { s.hideObject = true; }),
         {0, 0, 0x55000000, 0x55000000, 0x55000000}},
        {"strength saturates", {0, 0, kWhite, 0, 0}, with(soft, [](auto& s) { s.strength = 3; }),
         {0, 0, kWhite, 0xFF000000, 0xFF000000}},
        {"strength before alpha", {0, 0, kWhite, 0, 0}, with(soft, [](auto& s) { s.strength = 4, s.alpha = 0.5; }),
         {0, 0, kWhite, 0x80000000, 0x80000000}},
        // Knocked out, the object is gone already: hiding it changes nothing.
        {"knocked out and hidden", {0, 0, kWhite, 0, 0}, with(soft, [](auto& s) { s.knockout = s.hideObject = true; }),
         {0, 0, 0, 0x55000000, 0x55000000}},
    };
    for (auto& c : cases) {
        Image im = row(c.in);
        filters::shadow(im, c.s);
        EXPECT_EQ(im.pixels, c.out) << c.what;
    }
}

TEST(Filters, InnerShadowsStayInsideTheObjectsEdges) {
    // A white run from 1 to 3; a red inner glow of radius 1. Outside the
    // image counts as outside the object: the inverted alpha blurs to
    // 170, 85, 0, 85, 170, and only the object's pixels keep it.
    filters::Shadow glow;
    glow.rgb = 0xFF0000;
    glow.radiusX = 1;
    glow.passes = 1;
    glow.inner = true;
    Image im = row({0, kWhite, kWhite, kWhite, 0});
    filters::shadow(im, glow);
    // Red at 85 over white: 85 + 170 in red, 170 in green and blue.
    EXPECT_EQ(im.pixels, (std::vector<std::uint32_t>{0, 0xFFFFAAAA, kWhite, 0xFFFFAAAA, 0}));

    // An object that fills its picture still has edges: what lies beyond
    // the picture is outside it.
    im = row({kWhite, kWhite, kWhite});
    filters::shadow(im, glow);
    EXPECT_EQ(im.pixels, (std::vector<std::uint32_t>{0xFFFFAAAA, kWhite, 0xFFFFAAAA}));

    glow.knockout = true;
    im = row({0, kWhite, kWhite, kWhite, 0});
    filters::shadow(im, glow);
    EXPECT_EQ(im.pixels, (std::vector<std::uint32_t>{0, 0x55550000, 0, 0x55550000, 0}));
    // Knocked out and hidden: only the glow, as when knocked out.
    glow.hideObject = true;
    im = row({0, kWhite, kWhite, kWhite, 0});
    filters::shadow(im, glow);
    EXPECT_EQ(im.pixels, (std::vector<std::uint32_t>{0, 0x55550000, 0, 0x55550000, 0}));
}

TEST(Filters, ChainsRunInOrderOnPixelsAtTheirScale) {
    // A white pixel in the middle of 3 by 3: a green glow of blur 2 (radius
    // 1) gives every neighbour alpha 28; the pixel itself stays white.
    Image im = image(3, 3, {{4, kWhite}});
    GlowFilter glow;
    glow.color = 0x00FF00;
    glow.blurX = glow.blurY = 2;
    glow.strength = 1;
    filters::apply(im, {glow}, 1, 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(im.pixels[i], i == 4 ? kWhite : 0x1C001C00u) << i;

    // The same blur drawn twice as large spreads twice as far.
    Image wide = row({0, 0, kWhite, 0, 0});
    filters::apply(wide, {BlurFilter{1, 0, 1}}, 4, 1);
    EXPECT_EQ(wide.pixels, (std::vector<std::uint32_t>(5, 0x33333333)));

    // Blur, then a matrix that makes every pixel opaque blue where the blur reached.
    ColorMatrixFilter toBlue;
    toBlue.matrix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1, 0};
    Image chained = row({0, kWhite, 0, 0});
    filters::apply(chained, {BlurFilter{2, 0, 1}, toBlue}, 1, 1);
    EXPECT_EQ(chained.pixels, (std::vector<std::uint32_t>{0x55000055, 0x55000055, 0x55000055, 0}));
}

// Margins: how far a chain spreads what it is given; reach: how far from
// a pixel it reads (what the layer must hold around the area drawn).
TEST(Filters, MarginsCoverHowFarAChainSpreadsAndReachHowFarItReads) {
    DropShadowFilter right;  // 4 to the right, no blur
    right.angle = 0;
    right.blurX = right.blurY = 0;
    DropShadowFilter inner = right;
    inner.inner = true;
    GlowFilter innerGlow;
    innerGlow.inner = true;
    struct Case {
        const char* what;
        std::vector<BitmapFilter> chain;
        double sx, sy;
        filters::Margins m;
        int reach;
    } cases[] = {
        {"blur 4, two passes", {BlurFilter{4, 4, 2}}, 1, 1, {4, 4, 4, 4}, 4},
        {"blur 5 spreads as blur 4", {BlurFilter{5, 0, 1}}, 1, 1, {2, 0, 2, 0}, 2},
        {"drawn twice as large", {BlurFilter{4, 4, 1}}, 2, 1, {4, 2, 4, 2}, 4},
        {"a shadow to the right", {right}, 1, 1, {0, 0, 4, 0}, 4},
        {"an inner shadow stays inside but reads", {inner}, 1, 1, {0, 0, 0, 0}, 4},
        {"an inner glow too", {innerGlow}, 1, 1, {0, 0, 0, 0}, 3},
        {"a colour matrix stays", {ColorMatrixFilter{}}, 1, 1, {0, 0, 0, 0}, 0},
        {"a glow all round", {GlowFilter{}}, 1, 1, {3, 3, 3, 3}, 3},
        {"chains add up", {BlurFilter{2, 2, 1}, right}, 1, 1, {1, 1, 5, 1}, 5},
    };
    for (auto& c : cases) {
        filters::Margins m = filters::margins(c.chain, c.sx, c.sy);
        EXPECT_EQ((std::vector<int>{m.left, m.top, m.right, m.bottom}),
                  (std::vector<int>{c.m.left, c.m.top, c.m.right, c.m.bottom}))
            << c.what;
        EXPECT_EQ(filters::reach(c.chain, c.sx, c.sy), c.reach) << c.what;
    }
}

TEST(Filters, AbsurdValuesCostBoundedWork) {
    // Enormous blurs, offsets and qualities, and not-a-numbers, are cut to
    // what can be drawn; nothing hangs or overflows.
    BlurFilter huge{1e300, 1e300, 1 << 30};
    DropShadowFilter far;
    far.distance = 1e300;
    far.angle = std::numeric_limits<double>::quiet_NaN();
    GlowFilter nan;
    nan.strength = std::numeric_limits<double>::quiet_NaN();
    filters::Margins m = filters::margins({huge, far}, 1, 1);
    EXPECT_LE(m.right, 1 << 20);
    Image im = image(4, 4, {{5, kWhite}});
    filters::apply(im, {huge, far, nan}, 1, 1);
    EXPECT_EQ(im.pixels.size(), 16u);
}

TEST(Filters, OnASurfaceTheAreaGrowsByTheSpreadWithinTheSurface) {
    std::vector<std::uint32_t> surface(10, 0);
    surface[5] = kWhite;
    PixelRect area{5, 0, 6, 1};
    filters::applyToSurface(surface.data(), 10, 1, area, {BlurFilter{2, 0, 1}}, 1, 1);
    EXPECT_EQ(area.x0, 4);
    EXPECT_EQ(area.x1, 7);
    EXPECT_EQ(surface, (std::vector<std::uint32_t>{0, 0, 0, 0, 0x55555555, 0x55555555, 0x55555555, 0, 0, 0}));

    surface.assign(4, 0);
    surface[0] = kWhite;
    area = {0, 0, 1, 1};
    filters::applyToSurface(surface.data(), 4, 1, area, {BlurFilter{8, 0, 1}}, 1, 1);
    EXPECT_EQ(area.x0, 0);  // cut to the surface
    EXPECT_EQ(area.x1, 4);
}

// The compositor's layers for masks and filters.
TEST(LayerEffects, AMaskLayerKeepsTheLayerBelowOnlyWhereItCovers) {
    RenderTarget target(4, 1);
    target.clear(0xFF0000FF);
    auto red = std::make_shared<BitmapData>(4, 1, true, 0xFFFF0000);
    auto mask = std::make_shared<BitmapData>(2, 1, true, 0xFF000000);
    mask->setPixel32(1, 0, 0x80000000);
    target.pushLayer();
    target.drawBitmap(*red, Matrix{}, ColorTransform{});
    target.pushMaskLayer();
    target.drawBitmap(*mask, Matrix{1, 0, 0, 1, 1, 0}, ColorTransform{});
    target.popMaskLayer();
    target.popLayer(ColorTransform{}, BlendMode::NORMAL);
    const std::vector<std::uint32_t> seen = {0xFF0000FF, 0xFFFF0000, 0xFF80007F, 0xFF0000FF};
    // Outside the mask the red is gone; under its half-transparent pixel
    // half the red lies over the blue.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.getPixel32(x, 0), seen[x]) << x;
    EXPECT_EQ(target.layerDepth(), 0);

    // A mask that draws nothing hides everything; surfaces come back clean.
    target.pushLayer();
    target.drawBitmap(*red, Matrix{}, ColorTransform{});
    target.pushMaskLayer();
    target.popMaskLayer();
    target.popLayer(ColorTransform{}, BlendMode::NORMAL);
    target.pushLayer();
    target.popLayer(ColorTransform{}, BlendMode::NORMAL, [](const RenderTarget::LayerRows& layer, PixelRect& drawn, const PixelRect&,
                                                                   filters::Workspace&) {
        const int w = layer.width;
        for (int x = 0; x < w; ++x) EXPECT_EQ(layer.rows[x], 0u) << x;
        drawn = {0, 0, w, 1};
    });
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.getPixel32(x, 0), seen[x]) << x;
}

TEST(LayerEffects, AProcessedLayerIsCompositedOverTheAreaItReports) {
    RenderTarget target(5, 1);
    target.clear(0xFF000000);
    auto white = std::make_shared<BitmapData>(1, 1, true, kWhite);
    target.pushLayer();
    target.drawBitmap(*white, Matrix{1, 0, 0, 1, 2, 0}, ColorTransform{});
    target.popLayer(ColorTransform{}, BlendMode::NORMAL, [](const RenderTarget::LayerRows& layer, PixelRect& drawn, const PixelRect&,
                                                                   filters::Workspace&) {
        std::uint32_t* px = layer.rows;
        EXPECT_EQ(drawn.x0, 2);
        EXPECT_EQ(drawn.x1, 3);
        px[1] = px[3] = 0xFF00FF00;
        drawn = {1, 0, 4, 1};
    });
    EXPECT_EQ(target.getPixel32(0, 0), 0xFF000000u);
    EXPECT_EQ(target.getPixel32(1, 0), 0xFF00FF00u);
    EXPECT_EQ(target.getPixel32(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(target.getPixel32(3, 0), 0xFF00FF00u);
    // The layer's surface went back to the pool cleared where it was used.
    target.pushLayer();
    target.popLayer(ColorTransform{}, BlendMode::NORMAL, [](const RenderTarget::LayerRows& layer, PixelRect& drawn, const PixelRect&,
                                                                   filters::Workspace&) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(layer.rows[x], 0u) << x;
        drawn = {0, 0, 5, 1};
    });
    EXPECT_EQ(target.getPixel32(1, 0), 0xFF00FF00u);
}
