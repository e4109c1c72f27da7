/*
 * Tests the text field display object: its starting state, line breaks only at explicit line feeds
 * and carriage returns, auto-size with a gutter of 2 pixels on each side, rasterising (colour,
 * clipping, bounds, caching), default and current formats, font fallback, and how it acts inside a
 * mask. Most sizes are checked against fields of known content rather than fixed pixel counts, so
 * they hold whatever the fallback font's metrics are. Each test runs in a runtime of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/render/RenderTarget.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextField.h"
#include "support/RuntimeInPlace.h"

using platform::TextField;
using platform::TextFieldAutoSize;
using platform::TextFormat;

namespace {

// A field in the system fallback font at a given size and colour.
std::shared_ptr<TextField> makeField(const std::string& text, double size = 24, std::uint32_t color = 0x000000) {
    auto f = TextField::create();
    f->setDefaultTextFormat(TextFormat("", size, color));
    f->setText(text);
    return f;
}

TEST(TextField, StartsAsAnEmptyDynamicBoxOf100By100) {
    testsupport::RuntimeInPlace rt;
    auto f = TextField::create();
    EXPECT_EQ(f->width(), 100);
    EXPECT_EQ(f->height(), 100);
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(f->type, platform::TextFieldType::DYNAMIC);
    EXPECT_EQ(f->autoSize(), TextFieldAutoSize::NONE);
    EXPECT_TRUE(f->selectable);
    EXPECT_TRUE(f->isInteractive());
}

// widestLine is a text of one line that must measure as wide as the field's widest line.
struct LineCase {
    const char* name;
    const char* text;
    int lines;
    const char* widestLine;
};

// Names each parameter by its case name in failure output.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TextFieldLines : public ::testing::TestWithParam<LineCase> {
protected:
    // The fixture owns the runtime, so each parameter instance gets a fresh one.
    testsupport::RuntimeInPlace rt_;
};

TEST_P(TextFieldLines, BreakOnlyAtLineFeedsAndCarriageReturns) {
    REQUIRE_SYSTEM_FONT();
    const LineCase& c = GetParam();
    auto f = makeField(c.text);
    auto widest = makeField(c.widestLine);
    auto one = makeField("x");
    EXPECT_EQ(f->numLines(), c.lines);
    EXPECT_EQ(f->textWidth(), widest->textWidth());
    // Line height does not depend on content: three lines are exactly three times one line of "x".
    EXPECT_EQ(f->textHeight(), one->textHeight() * c.lines);
}

// CR LF is one break, a lone CR is a break, a trailing feed adds an empty line, and empty text
// still counts one line; each test is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, TextFieldLines,
                         ::testing::Values(LineCase{"one_line", "one line", 1, "one line"},
                                           LineCase{"three_lines", "short\nmuch longer\nmid", 3, "much longer"},
                                           LineCase{"cr_lf_is_one_break", "a\r\nbb", 2, "bb"},
                                           LineCase{"lone_cr", "a\rbb", 2, "bb"},
                                           LineCase{"trailing_feed", "trailing\n", 2, "trailing"},
                                           LineCase{"only_feeds", "\n\n", 3, ""},
                                           LineCase{"empty", "", 1, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextField, LongLinesNeverWrap) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto f = makeField("a line far wider than the little box it sits in");
    f->setWidth(60);
    EXPECT_EQ(f->numLines(), 1);
    // Narrowing the box leaves the text one line, wider than the box.
    EXPECT_GT(f->textWidth(), 60);
    EXPECT_EQ(f->width(), 60);
}

TEST(TextField, AutoSizeLeftFitsTheBoxToTheTextPlusGutter) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto f = makeField("close");
    f->setX(30);
    f->setAutoSize(TextFieldAutoSize::LEFT);
    // 4 is the gutter of 2 pixels on each side; the height gets the same.
    EXPECT_EQ(f->width(), f->textWidth() + 4);
    EXPECT_EQ(f->height(), f->textHeight() + 4);
    EXPECT_EQ(f->x(), 30);  // anchored at the left edge

    f->setText("close\nclose");  // the box follows later changes too
    EXPECT_EQ(f->height(), f->textHeight() + 4);
    EXPECT_GT(f->height(), 2 * (f->textHeight() / 2));
    // getBounds with no target space reports the same width as the box.
    EXPECT_EQ(f->getBounds(nullptr).width, f->width());
}

TEST(TextField, ASizeOf24GivesALineAbout29PixelsTallWithTheGutter) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto f = makeField("Ag");
    f->setAutoSize(TextFieldAutoSize::LEFT);
    // A loose range, since line height depends on the installed fallback font's metrics.
    EXPECT_GE(f->height(), 26);
    EXPECT_LE(f->height(), 34);
}

TEST(TextField, DrawsItsGlyphsInItsColourInsideTheGutter) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto f = makeField("H", 24, 0xFF3300);
    auto r = f->rasterized();
    ASSERT_GT(r->width(), 0);
    int solid = 0, minX = r->width(), minY = r->height();
    for (int y = 0; y < r->height(); ++y)
        for (int x = 0; x < r->width(); ++x) {
            std::uint32_t p = r->getPixel32(x, y);
            // Every pixel with any alpha must carry exactly the field's colour in its RGB, so
            // edges fade only through alpha.
            if (p >> 24) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                EXPECT_EQ(p & 0xFFFFFF, 0xFF3300u);
            }
            if ((p >> 24) == 255) ++solid;
        }
    EXPECT_GT(solid, 20);
    // Nothing is drawn in the 2-pixel gutter at the left and top.
    EXPECT_GE(minX, 2);
    EXPECT_GE(minY, 2);
}

TEST(TextField, ClipsTextToItsBox) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto f = makeField("WWWWWWWWWWWW\nW\nW\nW\nW");
    // A fractional width of 20.5 rounds up to a raster 21 pixels wide, as the background case
    // below shows.
    f->setWidth(20.5);
    f->setHeight(20);
    auto r = f->rasterized();
    // Without a background the raster may be smaller than the box, never larger.
    EXPECT_LE(r->width(), 21);
    EXPECT_LE(r->height(), 20);
    EXPECT_GT(texttest::inkPixels(*r), 0);

    f->setBackground(true);  // a background fills the whole box
    f->setBackgroundColor(0x00FF00);
    r = f->rasterized();
    EXPECT_EQ(r->width(), 21);
    EXPECT_EQ(r->height(), 20);
    // Column 20 is the last of 21 and row 0 is in the gutter, yet the background fills it opaque
    // green.
    EXPECT_EQ(r->getPixel32(20, 0), 0xFF00FF00u);  // the gutter row
}

TEST(TextField, HugeBoxesAndSizesStayBounded) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto f = makeField("x", 1e9);
    f->setWidth(1e12);
    // The NaN is ignored, so the height stays at the starting 100.
    f->setHeight(std::nan(""));  // ignored
    f->setBorder(true);
    auto r = f->rasterized();
    // The huge width is capped to kMaxRasterSide in the raster.
    EXPECT_LE(r->width(), TextField::kMaxRasterSide);
    EXPECT_EQ(r->height(), 100);

    f->setWidth(-5);
    // A negative width clamps to 0, and so does the raster.
    EXPECT_EQ(f->width(), 0);
    EXPECT_EQ(f->rasterized()->width(), 0);
}

TEST(TextField, ALoneSurrogateHalfDrawsNothing) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto lone = makeField("\xED\xA0\xBD");  // the first half of an emoji
    // The lone half neither measures nor draws anything.
    EXPECT_EQ(lone->textWidth(), 0);
    EXPECT_EQ(texttest::inkPixels(*lone->rasterized()), 0);

    auto cut = makeField("A\xED\xA0\xBD");
    auto plain = makeField("A");
    EXPECT_EQ(cut->textWidth(), plain->textWidth());
    // The lone half still counts as one unit of length even though it draws nothing.
    EXPECT_EQ(cut->length(), 2);
}

TEST(TextField, DefaultFormatAppliesToTheTextAlreadyHeld) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto f = TextField::create();
    f->setText("abc");
    double smallHeight = f->textHeight();
    f->setDefaultTextFormat(TextFormat(std::nullopt, 36, 0x0000FF));
    EXPECT_EQ(f->getTextFormat().size, 36);
    EXPECT_EQ(f->getTextFormat().color, 0x0000FFu);
    EXPECT_EQ(f->getTextFormat().font, "_sans");  // an absent field leaves the setting
    // The new default size also applies to the text already held.
    EXPECT_GT(f->textHeight(), smallHeight);
}

TEST(TextField, NewTextTakesTheDefaultFormatAgain) {
    testsupport::RuntimeInPlace rt;
    auto f = makeField("label", 24, 0x000000);
    TextFormat red;
    red.color = 0xCC5555;
    // setTextFormat colours the current text but leaves the default, so the next setText returns
    // to black.
    f->setTextFormat(red);
    EXPECT_EQ(f->textColor(), 0xCC5555u);
    EXPECT_EQ(f->defaultTextFormat().color, 0x000000u);
    f->setText("other");
    EXPECT_EQ(f->textColor(), 0x000000u);

    f->setTextColor(0x123456);  // colours the text and the default
    f->setText("again");
    EXPECT_EQ(f->textColor(), 0x123456u);
}

TEST(TextField, RasterisesAgainOnlyAfterAChange) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    auto f = makeField("cached");
    auto first = f->rasterized();
    auto version = first->version();
    f->setX(50);  // moving is not a change of content
    f->setText("cached");
    // Moving and setting the same text keep the same bitmap object at the same version.
    EXPECT_EQ(f->rasterized(), first);
    EXPECT_EQ(first->version(), version);

    f->setTextColor(0xFF0000);
    EXPECT_NE(f->rasterized()->version(), version);
    // The top-left pixel lies in the gutter and stays transparent.
    EXPECT_EQ(f->rasterized()->getPixel32(0, 0) >> 24, 0u);
    int red = 0;
    auto r = f->rasterized();
    for (int y = 0; y < r->height(); ++y)
        for (int x = 0; x < r->width(); ++x)
            if (r->getPixel32(x, y) == 0xFFFF0000u) ++red;
    EXPECT_GT(red, 0);
}

TEST(TextField, WidthAndHeightSetTheBoxNotTheScale) {
    testsupport::RuntimeInPlace rt;
    auto f = TextField::create();
    f->setWidth(250);
    f->setHeight(40);
    // Width and height change the box, so the scale stays 1.
    EXPECT_EQ(f->scaleX(), 1);
    EXPECT_EQ(f->localBounds().width, 250);
    EXPECT_EQ(f->localBounds().height, 40);
    f->setScaleX(2);  // scaling still stretches what is shown
    // The reported width includes the scale: 250 × 2 gives 500.
    EXPECT_EQ(f->width(), 500);
}

TEST(TextField, MissingFontFallsBackToTheSystemFont) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    platform::FontRegistry::current().registerFont(
        platform::Font::fromFile("/no/such/dir/inkLine.ttf", "AbsentInkLine"));
    auto missing = TextField::create();
    // Text set before the format must still pick up the fallback once the format names the absent
    // font.
    missing->setText("Fallback へろー");
    missing->setDefaultTextFormat(TextFormat("AbsentInkLine", 24, 0));
    auto fallback = makeField("Fallback へろー");
    EXPECT_GT(missing->textWidth(), 0);
    // The same width as the system font shows the whole text, Latin and Japanese, was laid out
    // with the fallback.
    EXPECT_EQ(missing->textWidth(), fallback->textWidth());
    EXPECT_GT(texttest::inkPixels(*missing->rasterized(), 255), 0);
}

// Inside a mask a text field is the shape of its letters: its alpha and
// its colour transform change nothing of what the mask lets through.
TEST(TextField, InAMaskOnlyTheShapeOfItsLettersCounts) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    constexpr int kWidth = 120, kHeight = 60;
    constexpr std::uint32_t kBlue = 0xFF0000FF, kRed = 0xFFFF0000;
    // Red over blue, shown only where the field's letters cover.
    auto masked = [](double alpha, const platform::ColorTransform& ct) {
        auto field = makeField("MW", 40, 0x336699);
        field->setColorTransform(ct);
        if (alpha < 1) field->setAlpha(alpha);
        platform::RenderTarget target(kWidth, kHeight);
        target.clear(kBlue);
        target.pushLayer();
        target.drawBitmap(platform::BitmapData(kWidth, kHeight, true, kRed), platform::Matrix{},
                          platform::ColorTransform{});
        // The field is drawn into the mask layer, so only its coverage decides where the red shows
        // through.
        target.pushMaskLayer();
        platform::renderDisplayObject(*field, target, platform::Matrix{});
        target.popMaskLayer();
        target.popLayer(platform::ColorTransform{}, platform::BlendMode::NORMAL);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(target.getPixel32(x, y));
        return pixels;
    };
    // The baseline with full alpha and no colour transform.
    const std::vector<std::uint32_t> plain = masked(1, {});
    EXPECT_GT(std::count(plain.begin(), plain.end(), kRed), 100) << "the letters let the red through";
    EXPECT_GT(std::count(plain.begin(), plain.end(), kBlue), 100) << "around them the red is masked";

    const struct {
        const char* name;
        double alpha;
        platform::ColorTransform ct;
    } cases[] = {
        {"a quarter of its alpha", 0.25, {}},
        {"an alpha offset", 1, {1, 1, 1, 1, 0, 0, 0, -200}},
        {"an alpha multiplier and offset", 1, {1, 1, 1, 0.5, 0, 0, 0, 20}},
        {"its colour taken away", 1, {0, 0, 0, 1, 0, 0, 0, 0}},
    };
    // Each variant, including an alpha offset of -200 that would nearly erase the letters if alpha
    // counted, must match the baseline pixel for pixel.
    for (const auto& c : cases) EXPECT_EQ(masked(c.alpha, c.ct), plain) << c.name;
}

}  // namespace
