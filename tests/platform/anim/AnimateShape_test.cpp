/*
 * Checks that shape, gradient, bitmap-fill and static-text symbols from animation data become
 * pictures with the expected offsets, sizes and colours, and that garbled or differently spelled
 * command data is still read within bounds. Most tests build symbol data with the support helpers
 * and load it. They take the root clip's first child as an AnimateShape, ask its drawing for a
 * picture at the identity matrix, and sample pixels in stage coordinates. Commands use twenty
 * units to the pixel. The sharing test counts rasterisations through renderDisplayObject, and the
 * data test reads single commands straight through AnimateDataReader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "support/AnimTestData.h"
#include "platform/anim/AnimateDataReader.h"
#include "platform/anim/AnimateShape.h"
#include "platform/anim/AnimateSymbols.h"
#include "platform/anim/ShapePicture.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/render/RenderTarget.h"

using namespace animtest;

namespace {

// The picture and offset of the drawing that the root's first frame shows.
struct Drawn {
    // Shared with the shape's drawing; when no shape was found it is an empty 0 by 0 picture, so
    // size checks compare against zero.
    std::shared_ptr<const platform::ShapePicture> bitmap;
    double x = 0, y = 0;
    // Maps a stage point to picture pixels by subtracting the offset and truncating toward zero;
    // with an offset of (-10, -10), stage point (0, 0) reads picture pixel (10, 10).
    std::uint32_t at(double px, double py) const {
        return bitmap->getPixel32(static_cast<int>(px - x), static_cast<int>(py - y));
    }
};

// Failures here are non-fatal expectations, so a missing shape yields an empty picture rather than
// ending the test.
Drawn drawn(const J& symbols) {
    Loaded l = load(data(symbols));
    // gtest builds the message only when the check fails, so the error text is read only when
    // there is one.
    EXPECT_FALSE(l.error) << *l.error;
    auto clip = l.library->getMovieClip("");
    auto* shape = clip ? dynamic_cast<platform::AnimateShape*>(clip->getChildAt(0)) : nullptr;
    EXPECT_TRUE(shape);
    if (!shape) return {std::make_shared<platform::ShapePicture>(0, 0, 0)};
    auto placed = shape->drawing()->picture(platform::Matrix{});
    return {placed.picture, double(placed.x), double(placed.y)};
}

// A root sprite, id 1, whose single frame creates one instance of `symbol`.
J rootShowing(int symbol) { return sprite(1, J::array({frame(J::array({create(1, symbol, 1)}))})); }

// Channels of two colours differ by at most `tolerance`.
::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected, int tolerance = 3) {
    // Walks the four 8-bit channels, blue first and alpha last; any one channel off by more than
    // the tolerance fails the whole colour.
    for (int shift = 0; shift < 32; shift += 8) {
        int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// The first drawing command of a shape symbol, as the data reader reads it.
platform::ShapeCommand commandRead(const J& command) {
    // Wraps the commands in a lone shape symbol (type 4, id 1) and reads it back from JSON text
    // through the data reader, not through a loaded library.
    const platform::AnimateData d =
        platform::AnimateDataReader::read(data(J::array({{{"type", 4}, {"id", 1}, {"commands", command}}})).dump());
    const auto* shape = dynamic_cast<const platform::ShapeSymbol*>(d.symbols.at(0).get());
    // Throws rather than expects, so a row that reads no command ends its test with a failure
    // instead of touching an empty list.
    if (!shape || shape->commands.empty()) throw std::logic_error("no command read");
    return shape->commands.front();
}

}  // namespace

TEST(AnimateShapeDrawing, SolidAndGradientFillsArePaintedWhereTheyLie) {
    // A half-transparent red square from (-10, -10) to (10, 10), and a
    // 100-pixel bar from x 20 to 120 fading from opaque red to opaque blue.
    double scale = 100.0 / 1638.4;  // the gradient square to 100 pixels
    // The square spans -200..200 units and the bar 400..2400 by 0..200; the gradient matrix
    // shrinks the gradient square horizontally and moves its centre to 1400 units, 70 pixels, the
    // bar's middle.
    J commands = J::array({1, 0xFF0000, 0.5, 8, -200, -200, 7, 200, -200, 7, 200, 200, 7, -200, 200, 5,
                           2, "linear", J::array({0xFF0000, 0x0000FF}), J::array({1, 1}), J::array({0, 255}),
                           J::array({scale, 0, 0, 1, 1400, 0}), "pad", "rgb", 0,
                           8, 400, 0, 7, 2400, 0, 7, 2400, 200, 7, 400, 200, 5});
    Drawn d = drawn(J::array({rootShowing(2), {{"type", 4}, {"id", 2}, {"commands", commands}}}));
    EXPECT_EQ(d.x, -10);
    EXPECT_EQ(d.y, -10);
    // From the square's left edge at -10 to the bar's right edge at 120 is 130; from -10 to 10 is
    // 20, and the bar lies inside that band.
    EXPECT_EQ(d.bitmap->width(), 130);
    EXPECT_EQ(d.bitmap->height(), 20);
    // Stage (0, 0) lies in the square: full red with alpha 0x80, the colour channels not scaled by
    // alpha.
    EXPECT_TRUE(near(d.at(0, 0), 0x80FF0000));
    EXPECT_TRUE(near(d.at(15, 5), 0x00000000, 0));  // between the two
    EXPECT_TRUE(near(d.at(20, 5), 0xFFFF0000, 4));
    EXPECT_TRUE(near(d.at(119, 5), 0xFF0000FF, 4));
    // At 70, half way along the gradient, red and blue each come to about 0x80.
    EXPECT_TRUE(near(d.at(70, 5), 0xFF800080, 4));
    EXPECT_TRUE(near(d.at(70, 15), 0x00000000, 0));  // below the bar
}

TEST(AnimateShapeDrawing, GradientsSpreadAndFocusAsTheyAreTold) {
    // A gradient square 100 pixels wide centred at (50, 10), from opaque red
    // to blue, over a bar from x -100 to 300; read along its middle row.
    const double s = 100.0 / 1638.4;
    // `blueAlpha` is the second stop's alpha, `focal` the value given after the colour space, and
    // `x` the stage column read on row 10.
    struct Case {
        const char* what;
        const char* type;
        const char* spread;
        double focal;
        double blueAlpha;
        int x;
        std::uint32_t want;
    } cases[] = {
        {"linear, a quarter of the way", "linear", "pad", 0, 1, 25, 0xFFBE0041},
        {"linear, padded before", "linear", "pad", 0, 1, -50, 0xFFFF0000},
        {"linear, padded after", "linear", "pad", 0, 1, 250, 0xFF0000FF},
        {"linear, repeated", "linear", "repeat", 0, 1, 125, 0xFFBE0041},
        {"linear, repeated before", "linear", "repeat", 0, 1, -50, 0xFF7E0081},
        {"linear, reflected", "linear", "reflect", 0, 1, 125, 0xFF4100BE},
        {"linear, reflected before", "linear", "reflect", 0, 1, -50, 0xFF81007E},
        {"linear, to transparent", "linear", "pad", 0, 0, 49, 0x8181007E},
        {"radial, half way out", "radial", "pad", 0, 1, 75, 0xFF7D0082},
        {"radial, padded", "radial", "pad", 0, 1, 150, 0xFF0000FF},
        {"radial, repeated", "radial", "repeat", 0, 1, 125, 0xFF7D0082},
        {"radial, reflected", "radial", "reflect", 0, 1, 125, 0xFF82007D},
        {"focal point", "radial", "pad", 0.5, 1, 75, 0xFFFA0005},
        {"focal, half way to the near edge", "radial", "pad", 0.5, 1, 87, 0xFF80007F},
        {"focal, half way to the far edge", "radial", "pad", 0.5, 1, 37, 0xFF80007F},
    };
    // The gradient spans x 0 to 100, centred at 50, and as a radial its radius is 50. At 25, a
    // linear one is a quarter way along, red 0xBE and blue 0x41; repeat wraps 125 to that same 25,
    // while reflect mirrors it to 75. With focal 0.5 nearly pure red sits at 75, so 87 and 37 are
    // each half way to an edge and mid-colour.
    for (const Case& c : cases) {
        // The matrix scales the gradient square by s both ways and moves its centre to (1000, 200)
        // units, (50, 10) pixels; the bar runs -2000..6000 by 0..400 units.
        J commands = J::array({2, c.type, J::array({0xFF0000, 0x0000FF}), J::array({1, c.blueAlpha}), J::array({0, 255}),
                               J::array({s, 0, 0, s, 1000, 200}), c.spread, "rgb", c.focal,
                               8, -2000, 0, 7, 6000, 0, 7, 6000, 400, 7, -2000, 400, 5});
        Drawn d = drawn(J::array({rootShowing(2), {{"type", 4}, {"id", 2}, {"commands", commands}}}));
        EXPECT_TRUE(near(d.at(c.x, 10), c.want, 4)) << c.what;
    }
}

TEST(AnimateShapeDrawing, StrokesFollowTheLineStyle) {
    // A 4-pixel green line with square ends from (0, 0) to (50, 0), over no fill.
    J commands = J::array({6, 80, 0x00FF00, 1, false, "normal", "square", "miter", 3, 8, 0, 0, 7, 1000, 0});
    Drawn d = drawn(J::array({rootShowing(2), {{"type", 4}, {"id", 2}, {"commands", commands}}}));
    // Half the 4-pixel width reaches above the line and the square cap reaches before its start,
    // so the picture begins at (-2, -2).
    EXPECT_EQ(d.x, -2);
    EXPECT_EQ(d.y, -2);
    EXPECT_TRUE(near(d.at(25, -1), 0xFF00FF00));
    EXPECT_TRUE(near(d.at(25, 1), 0xFF00FF00));
    EXPECT_TRUE(near(d.at(51, 0), 0xFF00FF00));  // the square end reaches past the end point
}

// The library is filled by hand: its file types, data text and image go into its caches before
// load is called.
TEST(AnimateShapeDrawing, BitmapFillsRepeatTheSymbolsPicture) {
    auto lib = platform::AnimateLibrary::create(std::vector<std::string>{"anim.json"});
    // A bitmap fill of symbol 3 at the identity matrix over an 80 by 20 unit rectangle, a 4 by 1
    // pixel area.
    J commands = J::array({0, 3, J::array({1, 0, 0, 1, 0, 0}), true, false, 8, 0, 0, 7, 80, 0, 7, 80, 20, 7, 0, 20, 5});
    lib->types = {{"anim.json", "TEXT"}, {"p.png", "IMAGE"}};
    lib->cachedText["anim.json"] =
        data(J::array({rootShowing(2), {{"type", 4}, {"id", 2}, {"commands", commands}}, {{"type", 0}, {"id", 3}, {"path", "p.png"}}}))
            .dump();
    auto picture = std::make_shared<platform::BitmapData>(2, 1, true, 0xFFFF0000);
    // The 2 by 1 picture is red then blue, so the fill repeated over four pixels alternates red,
    // blue, red, blue.
    picture->setPixel32(1, 0, 0xFF0000FF);
    lib->cachedImages["p.png"] = picture;
    lib->load([](const std::optional<std::string>&) {});
    auto clip = lib->getMovieClip("");
    auto* shape = dynamic_cast<platform::AnimateShape*>(clip->getChildAt(0));
    ASSERT_TRUE(shape);
    const auto placed = shape->drawing()->picture(platform::Matrix{});
    const auto& bmp = *placed.picture;
    ASSERT_EQ(bmp.width(), 4);
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(near(bmp.getPixel32(x, 0), x % 2 ? 0xFF0000FF : 0xFFFF0000)) << x;
}

TEST(AnimateShapeDrawing, StaticTextDrawsItsFontsGlyphs) {
    // One glyph: a square filling the 1024-unit em; drawn 20 pixels high in blue at (5, 0).
    J glyph = J::array({8, 0, 0, 7, 20480, 0, 7, 20480, 20480, 7, 0, 20480, 7, 0, 0});
    J font = {{"type", 3}, {"id", 3}, {"name", "Box"}, {"codes", {65}}, {"advances", {1024}}, {"glyphs", J::array({glyph})}};
    // The 100-unit offset puts the first glyph at x 5, and each 500-unit advance moves the next
    // one 25 pixels on.
    J record = {{"fontID", 3}, {"color", 0x0000FF}, {"fontHeight", 400}, {"offset", {100, 0}}, {"glyphs", {0, 0}}, {"advances", {500, 500}}};
    J text = {{"type", 6}, {"id", 2}, {"records", J::array({record})}};
    Drawn d = drawn(J::array({rootShowing(2), text, font}));
    EXPECT_EQ(d.x, 5);
    // The second glyph starts at 30 and ends at 50, so 45 wide counted from 5.
    EXPECT_EQ(d.bitmap->width(), 45);  // two glyphs 25 pixels apart
    EXPECT_EQ(d.bitmap->height(), 20);
    EXPECT_TRUE(near(d.at(10, 10), 0xFF0000FF, 0));
    // 47 lies inside the second glyph, 30..50.
    EXPECT_TRUE(near(d.at(47, 10), 0xFF0000FF, 0));
}

TEST(AnimateShapeDrawing, ShapesShareOnePicture) {
    // Two instances of symbol 2 in the root's one frame.
    J frames = J::array({frame(J::array({create(1, 2, 1), create(2, 2, 2)}))});
    Loaded l = load(data(J::array({sprite(1, frames), square(2)})));
    auto clip = l.library->getMovieClip("");
    auto* a = dynamic_cast<platform::AnimateShape*>(clip->getChildAt(0));
    auto* b = dynamic_cast<platform::AnimateShape*>(clip->getChildAt(1));
    ASSERT_TRUE(a && b);
    // Both instances point at the same drawing object, not merely equal pictures.
    EXPECT_EQ(a->drawing(), b->drawing());
    // Where nothing records, each drawing counts as a frame: the first
    // instance keeps the picture at its second frame, the third drawing,
    // and both draw it from then on.
    platform::RenderTarget target(40, 40);
    // Two renders of two instances make four drawings, each counted as a frame since no recorder
    // is set.
    for (int frame = 0; frame < 2; ++frame) platform::renderDisplayObject(*clip, target, platform::Matrix{});
    EXPECT_EQ(a->drawing()->rasterisations(), 3);
    EXPECT_EQ(a->drawing()->picture(platform::Matrix{}).picture, b->drawing()->picture(platform::Matrix{}).picture);
    EXPECT_EQ(a->drawing()->picture(platform::Matrix{}).picture->getPixel32(3, 3), 0xFFFF0000u);
}

// Each row draws a 10-pixel square amid bad data, and maxWidth bounds what may still be drawn: 10
// where only the square survives, kMaxSize for huge points, 0 where nothing can be drawn.
TEST(AnimateShapeDrawing, GarbledCommandsDrawWhatTheyCanAndNoMore) {
    struct Case {
        const char* what;
        J commands;
        int maxWidth;
    } cases[] = {
        {"unknown code stops reading", J::array({1, 0xFF, 1, 8, 0, 0, 7, 200, 0, 7, 200, 200, 5, 42, 7, 9999, 9999}), 10},
        {"truncated command", J::array({1, 0xFF, 1, 8, 0, 0, 7, 200, 0, 7, 200, 200, 5, 7, 100}), 10},
        {"texts for numbers", J::array({1, "red", "x", 8, "a", 0, 7, 200, 0, 7, 200, 200, 5}), 10},
        {"far-away points", J::array({1, 0xFF, 1, 8, 0, 0, 7, 1e300, 0, 7, 1e300, 1e300, 5}), platform::ShapeRenderer::kMaxSize},
        {"flat gradient", J::array({2, "linear", J::array(), J::array(), J::array(), J::array({0, 0, 0, 0, 0, 0}), 0, 0, 0,
                                    8, 0, 0, 7, 200, 0, 7, 200, 200, 5}), 0},
        {"gradient without stops", J::array({2, "radial", J::array(), J::array(), J::array(), J::array({1, 0, 0, 1, 0, 0}),
                                             "pad", "rgb", 5, 8, 0, 0, 7, 200, 0, 7, 200, 200, 5}), 10},
        {"missing bitmap", J::array({0, 77, J::array({1, 0, 0, 1, 0, 0}), true, true, 8, 0, 0, 7, 200, 0, 7, 200, 200, 5}), 0},
        {"not a list", J::object(), 0},
    };
    for (const auto& c : cases) {
        Drawn d = drawn(J::array({rootShowing(2), {{"type", 4}, {"id", 2}, {"commands", c.commands}}}));
        // An empty picture from a failed load also meets a bound of 0.
        EXPECT_LE(d.bitmap->width(), c.maxWidth) << c.what;
        // However garbled the data, the height must stay within the renderer's size cap.
        EXPECT_LE(d.bitmap->height(), platform::ShapeRenderer::kMaxSize) << c.what;
    }
}

// Line ends and joints, gradient types and spreads are given by name or by
// number; a name is matched exactly, and anything else is the default.
TEST(AnimateShapeData, LineAndGradientSettingsAreReadByNameOrNumber) {
    using Caps = platform::ShapeCommand::Caps;
    using Joints = platform::ShapeCommand::Joints;
    using Type = platform::ShapeCommand::GradientType;
    using Spread = platform::ShapeCommand::Spread;
    // Pairs raw cap, joint, type and spread values with what the reader is expected to make of
    // them.
    struct Case {
        J caps, joints, type, spread;
        Caps readCaps;
        Joints readJoints;
        Type readType;
        Spread readSpread;
    };
    // Caps 0, 1 and 2 read as Round, None and Square; types 0x12 and 0x13 read as Radial but 0x10
    // and 2 as Linear; spread 3, the text "1", changed case, null and arrays all fall to the
    // defaults.
    const Case cases[] = {
        {"none", "bevel", "radial", "reflect", Caps::None, Joints::Bevel, Type::Radial, Spread::Reflect},
        {"butt", "miter", "linear", "repeat", Caps::None, Joints::Miter, Type::Linear, Spread::Repeat},
        {"square", "round", 1, 1, Caps::Square, Joints::Round, Type::Radial, Spread::Reflect},
        {1, 1, 0x12, 2, Caps::None, Joints::Bevel, Type::Radial, Spread::Repeat},
        {2, 2, 0x13, 0, Caps::Square, Joints::Miter, Type::Radial, Spread::Pad},
        {0, 3, 0x10, "pad", Caps::Round, Joints::Round, Type::Linear, Spread::Pad},
        {"Square", "MITER", 2, 3, Caps::Round, Joints::Round, Type::Linear, Spread::Pad},
        {"2", "1", "RADIAL", "Reflect", Caps::Round, Joints::Round, Type::Linear, Spread::Pad},
        {nullptr, J::array({2}), nullptr, "1", Caps::Round, Joints::Round, Type::Linear, Spread::Pad},
    };
    for (const Case& c : cases) {
        // Labels any failure with the row's raw values.
        SCOPED_TRACE(c.caps.dump() + " " + c.joints.dump() + " " + c.type.dump() + " " + c.spread.dump());
        // Only caps and joints vary; the other line-style values stay fixed.
        const platform::ShapeCommand line = commandRead(J::array({6, 20, 0, 1, false, "normal", c.caps, c.joints, 3}));
        EXPECT_EQ(line.caps, c.readCaps);
        EXPECT_EQ(line.joints, c.readJoints);
        const platform::ShapeCommand gradient = commandRead(
            J::array({2, c.type, J::array({0}), J::array({1}), J::array({0}), nullptr, c.spread, 0, 0}));
        EXPECT_EQ(gradient.gradientType, c.readType);
        EXPECT_EQ(gradient.spread, c.readSpread);
    }
}
