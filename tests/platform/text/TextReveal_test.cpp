// A text field whose text grows a character at a time (the story's reveal)
// draws only what each character adds. Whatever it draws that way must be,
// pixel for pixel, what a field drawing the whole text at once shows, and the
// areas it reports as changed must cover every pixel that changed: a
// renderer redraws only those.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "platform/text/Font.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextField.h"
#include "support/RuntimeInPlace.h"

using platform::BitmapData;
using platform::PixelRect;
using platform::TextField;
using platform::TextFieldAutoSize;
using platform::TextFormat;
using platform::TextFormatAlign;

namespace {

constexpr const char* kDejaVuSerifItalic = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf";
constexpr const char* kLatinOnly = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// How a field of a case looks, set up the same way on the field that reveals
// and on each field that draws its text at once.
struct Look {
    const char* fontFile;
    double size = 24;
    std::uint32_t color = 0x203040;
    double width = 300, height = 100;
    double letterSpacing = 0;
    TextFormatAlign align = TextFormatAlign::LEFT;
    bool autoSize = false;
    bool border = false;
    std::optional<std::uint32_t> background = std::nullopt;
};

std::shared_ptr<TextField> fieldWith(const Look& look, const std::string& text = "") {
    // Registered under the file's own name for every field, as the stage
    // font is; a missing file falls back to the system font alike.
    const std::string name = std::string("Reveal ") + look.fontFile;
    if (!platform::FontRegistry::current().byName(name))
        platform::FontRegistry::current().registerFont(platform::Font::fromFile(look.fontFile, name));
    auto f = TextField::create();
    f->setWidth(look.width);
    f->setHeight(look.height);
    TextFormat format(name, look.size, look.color);
    format.letterSpacing = look.letterSpacing;
    format.align = look.align;
    f->setDefaultTextFormat(format);
    if (look.autoSize) f->setAutoSize(TextFieldAutoSize::LEFT);
    f->setBorder(look.border);
    f->setBorderColor(0xAA0000);
    if (look.background) {
        f->setBackground(true);
        f->setBackgroundColor(*look.background);
    }
    f->setText(text);
    return f;
}

std::vector<std::uint32_t> pixelsOf(const BitmapData& b) {
    const std::uint32_t* p = b.pixels();
    return {p, p + static_cast<std::size_t>(b.width()) * b.height()};
}

// The field shows what a field that was given `text` at once shows.
::testing::AssertionResult showsAsDrawnWhole(const TextField& field, const Look& look) {
    auto whole = fieldWith(look, field.text());
    auto got = field.rasterized(), want = whole->rasterized();
    if (got->width() != want->width() || got->height() != want->height())
        return ::testing::AssertionFailure() << "size " << got->width() << "x" << got->height() << " instead of "
                                             << want->width() << "x" << want->height();
    for (int y = 0; y < got->height(); ++y)
        for (int x = 0; x < got->width(); ++x)
            if (got->getPixel32(x, y) != want->getPixel32(x, y))
                return ::testing::AssertionFailure()
                       << std::hex << "pixel (" << std::dec << x << ", " << y << ") is 0x" << std::hex
                       << got->getPixel32(x, y) << " instead of 0x" << want->getPixel32(x, y);
    return ::testing::AssertionSuccess();
}

// Every pixel that differs from `before` lies in an area the picture reports
// as changed since `version`; `damaged` gets the sum of those areas.
::testing::AssertionResult changesAreReported(const BitmapData& now, const std::vector<std::uint32_t>& before,
                                              std::uint64_t version, long long& damaged) {
    std::vector<PixelRect> areas;
    damaged = 0;
    if (!now.changesSince(version, areas)) {
        damaged = static_cast<long long>(now.width()) * now.height();
        return ::testing::AssertionSuccess();  // the whole picture counts as changed
    }
    for (const PixelRect& a : areas) damaged += a.area();
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) {
            if (now.getPixel32(x, y) == before[static_cast<std::size_t>(y) * now.width() + x]) continue;
            bool covered = false;
            for (const PixelRect& a : areas) covered = covered || a.contains({x, y, x + 1, y + 1});
            if (!covered)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") changed unreported";
        }
    return ::testing::AssertionSuccess();
}

struct RevealCase {
    const char* name;
    Look look;
    std::vector<std::string> steps;  // the texts the field is given in turn
    // Each step only adds glyphs at the end, so only their boxes may change.
    bool onlyAppends = true;
};

void PrintTo(const RevealCase& c, std::ostream* os) { *os << c.name; }

class TextReveal : public ::testing::TestWithParam<RevealCase> {
protected:
    testsupport::RuntimeInPlace rt_;
};

TEST_P(TextReveal, EachStepShowsWhatTheWholeTextDrawnAtOnceShows) {
    REQUIRE_SYSTEM_FONT();
    const RevealCase& c = GetParam();
    auto field = fieldWith(c.look);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i) + ": \"" + c.steps[i] + "\"");
        auto before = field->rasterized();
        const std::vector<std::uint32_t> old = pixelsOf(*before);
        const std::uint64_t version = before->version();
        field->setText(c.steps[i]);
        ASSERT_TRUE(showsAsDrawnWhole(*field, c.look));
        auto now = field->rasterized();
        if (now != before) continue;  // a new picture: all of it is new
        long long damaged = 0;
        ASSERT_TRUE(changesAreReported(*now, old, version, damaged));
        if (c.onlyAppends) {
            // A character's box, however it overhangs, is well within a
            // square of twice the size on a side (a byte counts as a
            // character here, which only widens the bound).
            const long long added = static_cast<long long>(c.steps[i].size() - (i ? c.steps[i - 1].size() : 0));
            EXPECT_LE(damaged, added * static_cast<long long>(4 * c.look.size * c.look.size));
        }
    }
}

// Steps of a reveal: the text one character longer each time.
std::vector<std::string> prefixes(std::initializer_list<const char*> characters) {
    std::vector<std::string> out;
    std::string text;
    for (const char* c : characters) out.push_back(text += c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextReveal,
    ::testing::Values(
        // Pairs that a kerning font draws closer together.
        RevealCase{"kerning_pairs", {.fontFile = texttest::kDejaVu}, prefixes({"A", "V", "A", "T", "o", "Y", "e", "."})},
        // Italic f and j reach past their advance on both sides.
        RevealCase{"overhanging_italic", {.fontFile = kDejaVuSerifItalic, .size = 32}, prefixes({"f", "f", "j", "f", "/", "f", "f"})},
        // Glyphs drawn over each other: what is blended over what matters.
        RevealCase{"overlapping_glyphs_on_a_background",
                   {.fontFile = texttest::kDejaVu, .size = 28, .color = 0x3366CC, .letterSpacing = -9, .background = 0xEEDD99},
                   prefixes({"W", "W", "M", "A", "V", "@"})},
        // Kana the Latin-only font lacks come from a system font.
        RevealCase{"fallback_glyphs", {.fontFile = kLatinOnly}, prefixes({"A", "b", "へ", "ろ", "ー", "x", "。"})},
        // Every character of the game's text is one code unit of UTF-16.
        RevealCase{"line_feeds",
                   {.fontFile = texttest::kVlGothic, .size = 20, .width = 680, .height = 130},
                   // The last step completes the line at once, as a click does.
                   prefixes({"窓", "の", "\n", "春", "\n", "\n", "夏", "g", "\n", "j", "く\n秋\n冬の雪"})},
        // Glyphs that cross the box's edges and its border, at the right and
        // at the bottom, on a box of fractional size.
        RevealCase{"clipped_at_the_box_and_its_border",
                   {.fontFile = texttest::kDejaVu, .width = 62.5, .height = 33.5, .border = true, .background = 0xFFFFFF},
                   prefixes({"W", "W", "W", "g", "\n", "j", "W", "\n", "W"})},
        RevealCase{"clipped_at_the_box",
                   {.fontFile = texttest::kDejaVu, .width = 40.5, .height = 20.5},
                   prefixes({"j", "W", "W", "\n", "W"})},
        // What a longer text moves or resizes is drawn anew.
        RevealCase{"centred_lines_move",
                   {.fontFile = texttest::kDejaVu, .width = 200, .height = 60, .align = TextFormatAlign::CENTER},
                   prefixes({"a", "b", "c", "\n", "d"}),
                   false},
        RevealCase{"right_aligned_lines_move",
                   {.fontFile = texttest::kDejaVu, .width = 200, .height = 60, .align = TextFormatAlign::RIGHT},
                   prefixes({"a", "b", "\n", "c"}),
                   false},
        RevealCase{"auto_sized_box_grows",
                   {.fontFile = texttest::kDejaVu, .width = 10, .height = 10, .autoSize = true, .border = true},
                   prefixes({"a", "b", "\n", "c"}),
                   false},
        // Bytes that read differently once more bytes follow.
        RevealCase{"carriage_return_then_line_feed", {.fontFile = texttest::kDejaVu}, prefixes({"a", "\r", "\n", "b", "\r", "c"}),
                   false},
        RevealCase{"half_a_surrogate_pair_then_the_pair",
                   {.fontFile = texttest::kDejaVu},
                   {"A", "A\xED\xA0\xBD", "A\xED\xA0\xBD\xED\xB8\x80", "A\xF0\x9F\x98\x80", "A\xF0\x9F\x98\x80" "b"},
                   false},
        RevealCase{"a_character_cut_short", {.fontFile = texttest::kVlGothic}, {"a", "a\xE3", "a\xE3\x81", "a\xE3\x81\x82", "a\xE3\x81\x82x"},
                   false},
        // Whole texts replaced, shortened or cleared.
        RevealCase{"other_texts", {.fontFile = texttest::kDejaVu}, {"abc", "abd", "ab", "", "x\ny", "xy"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Changes between two characters of a reveal: the next character's picture
// shows them as a field drawn whole does.
TEST(TextRevealBetweenSteps, FormatColourBoxAndFontChangesShowInTheNextStep) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    const Look look{.fontFile = texttest::kDejaVu, .color = 0x000000, .width = 200, .height = 60};
    auto field = fieldWith(look, "ab");
    field->rasterized();

    TextFormat red;
    red.color = 0xCC0000;
    field->setTextFormat(red);  // the text held turns red, the default stays black
    field->rasterized();
    field->setText("abc");  // new text takes the default format again
    EXPECT_TRUE(showsAsDrawnWhole(*field, look));

    Look blue = look;
    blue.color = 0x0000CC;
    field->setTextColor(0x0000CC);
    field->rasterized();
    field->setText("abcd");
    EXPECT_TRUE(showsAsDrawnWhole(*field, blue));

    Look narrow = blue;
    narrow.width = 50;
    field->setWidth(50);
    field->setText("abcde");
    EXPECT_TRUE(showsAsDrawnWhole(*field, narrow));

    Look larger = narrow;
    larger.size = 30;
    field->setDefaultTextFormat(TextFormat(std::nullopt, 30));
    field->rasterized();
    field->setText("abcdef");
    EXPECT_TRUE(showsAsDrawnWhole(*field, larger));
}

TEST(TextRevealBetweenSteps, AFontRegisteredMidwayServesTheNextStepAsItServesAWholeDrawing) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    // The name stands for no font yet: the system font draws it.
    auto field = TextField::create();
    field->setDefaultTextFormat(TextFormat("LateFont", 24, 0x000000));
    field->setText("Ag");
    field->rasterized();
    platform::FontRegistry::current().registerFont(platform::Font::fromFile(kDejaVuSerifItalic, "LateFont"));
    field->setText("Agf");
    auto whole = TextField::create();
    whole->setDefaultTextFormat(TextFormat("LateFont", 24, 0x000000));
    whole->setText("Agf");
    EXPECT_EQ(pixelsOf(*field->rasterized()), pixelsOf(*whole->rasterized()));
}

}  // namespace
