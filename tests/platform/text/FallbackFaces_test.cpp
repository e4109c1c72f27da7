#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "TextTestSupport.h"
#include "platform/render/BitmapData.h"
#include "platform/text/FallbackFaces.h"
#include "platform/text/Font.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/GlyphCache.h"
#include "platform/text/TextLayout.h"
#include "support/RuntimeInPlace.h"

using platform::FallbackFaces;
using platform::Font;
using platform::FontRegistry;
using platform::GlyphCache;

namespace {

// A font for Latin letters only: it has no kana.
constexpr const char* kLatinOnly = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// A code point no font has (unassigned), which draws as the font's box.
constexpr char32_t kNowhere = 0x0378;

// A fresh runtime, current while this object lives, whose fallback faces
// use `finder` (null: fontconfig).
class FinderInPlace {
public:
    explicit FinderInPlace(FallbackFaces::Finder finder) { FallbackFaces::current().setFinder(std::move(finder)); }

private:
    testsupport::RuntimeInPlace runtime_;
};

// A Latin-only font registered under a name of its own, so that no glyph an
// earlier test cached for it is found again.
std::string latinOnlyFont(const std::string& name) {
    FontRegistry::current().registerFont(Font::fromFile(kLatinOnly, name));
    return name;
}

int ink(const platform::Glyph& g) {
    int n = 0;
    for (auto c : g.coverage) n += c > 0;
    return n;
}

// The text drawn in black on a transparent bitmap, through the layout that
// text fields use; its count of inked pixels.
int inkOfText(const std::string& text, const std::string& font, double size) {
    platform::TextLayout layout;
    layout.build(text, platform::TextFormat(font, size, 0x000000));
    platform::BitmapData out(400, 80, true, 0);
    layout.draw(out, 400, 0x000000);
    return texttest::inkPixels(out);
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool japaneseFontOnThisMachine() { return FallbackFaces::fontconfigFinder(U'へ').has_value(); }

TEST(FallbackFaces, JapaneseInALatinOnlyFontIsDrawnFromASystemFontThatFontconfigFinds) {
    if (!std::filesystem::exists(kLatinOnly)) GTEST_SKIP() << "DejaVu Sans Mono not installed";
    if (!japaneseFontOnThisMachine()) GTEST_SKIP() << "no Japanese font on this machine";
    FinderInPlace fontconfig(nullptr);
    const std::string font = latinOnlyFont("LatinOnlyStageFont");
    auto sized = GlyphCache::current().get(font, 24);
    ASSERT_NE(sized, nullptr);
    const platform::Glyph& kana = sized->glyph(U'へ');
    const platform::Glyph& box = sized->glyph(kNowhere);
    EXPECT_GT(kana.advance, 0);
    EXPECT_GT(ink(kana), 10);
    EXPECT_NE(kana.coverage, box.coverage) << "the kana is drawn, not the missing-glyph box";

    // A whole line of Japanese shows the same ink as in the font found for
    // it, where a line of boxes would not.
    const std::string line = "ひらがなとカタカナ";
    const std::string found = FallbackFaces::fontconfigFinder(U'ひ')->path;
    FontRegistry::current().registerFont(Font::fromFile(found, "FoundJapaneseFont"));
    const int drawn = inkOfText(line, font, 24);
    const int expected = inkOfText(line, "FoundJapaneseFont", 24);
    EXPECT_GT(drawn, 9 * 20);
    EXPECT_NEAR(drawn, expected, expected / 20);
}

TEST(FallbackFaces, EachMissingCharacterIsLookedUpOnceWhateverTheSizesAndLines) {
    if (!std::filesystem::exists(kLatinOnly)) GTEST_SKIP() << "DejaVu Sans Mono not installed";
    if (!japaneseFontOnThisMachine()) GTEST_SKIP() << "no Japanese font on this machine";
    std::map<char32_t, int> asked;
    FinderInPlace counting([&](char32_t cp) {
        ++asked[cp];
        return FallbackFaces::fontconfigFinder(cp);
    });
    const std::string font = latinOnlyFont("CountedStageFont");
    for (int frame = 0; frame < 3; ++frame)
        for (double size : {20.0, 31.0}) EXPECT_GT(inkOfText("へろー。Hello へろー", font, size), 0);
    for (const auto& [cp, times] : asked) EXPECT_EQ(times, 1) << "U+" << std::hex << static_cast<int>(cp);
    // The font found for the first kana serves the rest of its block.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.count(U'へ'), 1u);
    EXPECT_EQ(asked.count(U'H'), 0u) << "characters the font has are never looked up";
}

// What the finder answers when no usable face comes of it: the text then
// shows the font's own missing-glyph box, and nothing fails.
struct NoFallback {
    const char* what;
    FallbackFaces::Finder finder;
};

TEST(FallbackFaces, WithoutAUsableAnswerTheFontsOwnBoxIsDrawn) {
    if (!std::filesystem::exists(kLatinOnly)) GTEST_SKIP() << "DejaVu Sans Mono not installed";
    const std::string notAFont = (std::filesystem::temp_directory_path() / "not-a-font.ttf").string();
    writeFile(notAFont, "these bytes are no font");
    const NoFallback cases[] = {
        {"fontconfig finds nothing", [](char32_t) { return std::nullopt; }},
        {"a file that is missing",
         [](char32_t) { return FallbackFaces::FontFile{"/no/such/dir/font.ttf", 0}; }},
        {"a file that is no font", [&](char32_t) { return FallbackFaces::FontFile{notAFont, 0}; }},
        {"a face index the file lacks", [](char32_t) { return FallbackFaces::FontFile{kLatinOnly, 7}; }},
        {"a font that lacks the character", [](char32_t) { return FallbackFaces::FontFile{kLatinOnly, 0}; }},
    };
    int n = 0;
    for (const NoFallback& c : cases) {
        SCOPED_TRACE(c.what);
        FinderInPlace finder(c.finder);
        auto sized = GlyphCache::current().get(latinOnlyFont("NoFallbackFont" + std::to_string(n++)), 24);
        ASSERT_NE(sized, nullptr);
        const platform::Glyph& kana = sized->glyph(U'へ');
        const platform::Glyph& box = sized->glyph(kNowhere);
        EXPECT_EQ(kana.coverage, box.coverage);
        EXPECT_EQ(kana.advance, box.advance);
        EXPECT_GT(sized->glyph(U'A').advance, 0);
    }
    std::filesystem::remove(notAFont);
}

// A font of bitmaps alone: one 8-pixel strike with a hollow square for "A".
const char* const kBitmapFont = R"(STARTFONT 2.1
FONT -test-pixel-medium-r-normal--8-80-75-75-c-80-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 8 8 0 -1
STARTPROPERTIES 6
FAMILY_NAME "TestPixel"
PIXEL_SIZE 8
FONT_ASCENT 7
FONT_DESCENT 1
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 1000 0
DWIDTH 8 0
BBX 8 8 0 -1
BITMAP
FF
81
81
81
81
81
81
FF
ENDCHAR
ENDFONT
)";

struct StrikeCase {
    int size;
    int edge;    // glyph width and height
    int border;  // fully inked pixels along each side
    int ascent;
};

TEST(BitmapFonts, AFontOfBitmapsAloneDrawsAtTheSizeAskedFor) {
    testsupport::RuntimeInPlace rt;
    const std::string path = (std::filesystem::temp_directory_path() / "test-pixel.bdf").string();
    writeFile(path, kBitmapFont);
    auto font = Font::fromFile(path, "PixelStageFont");
    std::filesystem::remove(path);
    ASSERT_TRUE(font->hasData()) << "a bitmap font is a usable font";
    FontRegistry::current().registerFont(font);
    EXPECT_EQ(FontRegistry::current().resolve("PixelStageFont"), font);

    // Its own size draws the strike as it is; other sizes scale it.
    for (const StrikeCase& c : {StrikeCase{8, 8, 1, 7}, StrikeCase{16, 16, 2, 14}, StrikeCase{24, 24, 3, 21}}) {
        SCOPED_TRACE(c.size);
        auto sized = GlyphCache::current().get("PixelStageFont", c.size);
        ASSERT_NE(sized, nullptr);
        EXPECT_EQ(sized->ascent(), c.ascent);
        const platform::Glyph& a = sized->glyph(U'A');
        ASSERT_EQ(a.width, c.edge);
        ASSERT_EQ(a.height, c.edge);
        EXPECT_EQ(a.advance, c.edge);
        EXPECT_EQ(a.top, c.ascent);
        auto at = [&](int x, int y) { return a.coverage[static_cast<std::size_t>(y) * a.width + x]; };
        for (int i = 0; i < c.edge; ++i) {
            EXPECT_EQ(at(i, 0), 255);
            EXPECT_EQ(at(0, i), 255);
            EXPECT_EQ(at(c.border - 1, i), 255);
        }
        EXPECT_EQ(at(c.border, c.border), 0);
        EXPECT_EQ(at(c.edge / 2, c.edge / 2), 0);
    }
    // Half the strike's size still shows the square.
    const platform::Glyph& small = GlyphCache::current().get("PixelStageFont", 4)->glyph(U'A');
    EXPECT_EQ(small.width, 4);
    EXPECT_EQ(small.advance, 4);
    EXPECT_GT(ink(small), 0);
    EXPECT_GT(inkOfText("AAA", "PixelStageFont", 16), 3 * 50);
}

}  // namespace
