#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "platform/render/BitmapData.h"
#include "platform/text/FallbackFaces.h"
#include "platform/text/Font.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/FreeTypeFace.h"
#include "platform/text/GlyphCache.h"
#include "platform/text/SizedFont.h"
#include "platform/text/TextLayout.h"
#include "support/RuntimeInPlace.h"
#include "support/TempWorkDir.h"

using platform::FallbackFaces;
using platform::Font;
using platform::FontRegistry;
using platform::GlyphCache;
using Files = std::vector<FallbackFaces::FontFile>;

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

bool japaneseFontOnThisMachine() { return !FallbackFaces::fontconfigFinder(U'へ').empty(); }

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
    const std::string found = FallbackFaces::fontconfigFinder(U'ひ').front().path;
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
    TempWorkDir dir;
    const std::string notAFont = (dir.path() / "not-a-font.ttf").string();
    TempWorkDir::write(notAFont, "these bytes are no font");
    const NoFallback cases[] = {
        {"fontconfig finds nothing", [](char32_t) { return Files{}; }},
        {"a file that is missing", [](char32_t) { return Files{{"/no/such/dir/font.ttf", 0}}; }},
        {"a file that is no font", [&](char32_t) { return Files{{notAFont, 0}}; }},
        {"a face index the file lacks", [](char32_t) { return Files{{kLatinOnly, 7}}; }},
        {"a font that lacks the character", [](char32_t) { return Files{{kLatinOnly, 0}}; }},
        {"all of these", [&](char32_t) {
             return Files{{"/no/such/dir/font.ttf", 0}, {notAFont, 0}, {kLatinOnly, 7}, {kLatinOnly, 0}};
         }},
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
}

// Small fonts written by the test into a folder of its own: each is a BDF
// font whose family names it.
class FontFolder {
public:
    const std::filesystem::path& dir() const { return dir_.path(); }
    FallbackFaces::FontFile font(const std::string& family, const std::u32string& inked,
                                 const std::u32string& blank = U"") {
        const std::string path = (dir() / (family + ".bdf")).string();
        TempWorkDir::write(path, texttest::bdfFont(family, inked, blank));
        return {path, 0};
    }

private:
    TempWorkDir dir_;
};

std::string familyOf(const std::shared_ptr<platform::FreeTypeFace>& face) { return face ? face->familyName() : "none"; }

TEST(FallbackFaces, AFaceFoundForOneCharacterIsAskedAboutTheNextBeforeItServesIt) {
    testsupport::RuntimeInPlace rt;
    FontFolder folder;
    // "A" and "B" share a block; the font found for "A" lacks "B".
    const auto onlyA = folder.font("OnlyA", U"A"), onlyB = folder.font("OnlyB", U"B");
    std::map<char32_t, int> asked;
    FallbackFaces::current().setFinder([&](char32_t cp) {
        ++asked[cp];
        return cp == U'A' ? Files{onlyA} : cp == U'B' ? Files{onlyB} : Files{};
    });
    FallbackFaces& faces = FallbackFaces::current();
    EXPECT_EQ(familyOf(faces.faceFor(U'A')), "OnlyA");
    EXPECT_EQ(familyOf(faces.faceFor(U'B')), "OnlyB");
    EXPECT_EQ(familyOf(faces.faceFor(U'C')), "none");
    EXPECT_EQ(asked, (std::map<char32_t, int>{{U'A', 1}, {U'B', 1}, {U'C', 1}}));
    // Each block's faces answer for the characters they have, without a
    // look-up.
    EXPECT_EQ(familyOf(faces.faceFor(U'A')), "OnlyA");
    EXPECT_EQ(asked.at(U'A'), 1);
}

TEST(FallbackFaces, TheFirstFontNamedThatOpensDrawsAndHasTheCharacterServes) {
    testsupport::RuntimeInPlace rt;
    FontFolder folder;
    const std::string notAFont = (folder.dir() / "not-a-font.ttf").string();
    TempWorkDir::write(notAFont, "these bytes are no font");
    const Files named = {{(folder.dir() / "gone.ttf").string(), 0},
                         {notAFont, 0},
                         folder.font("BlankLetters", U"", U"AK"),
                         folder.font("OtherLetters", U"B"),
                         folder.font("Serves", U"K"),
                         folder.font("AlsoHasIt", U"K")};
    FallbackFaces::current().setFinder([&](char32_t) { return named; });
    EXPECT_EQ(familyOf(FallbackFaces::current().faceFor(U'K')), "Serves");

    // Through the glyph cache, the character shows in the font that serves.
    FontRegistry::current().registerFont(Font::fromFile(named[3].path, "WalkedFont"));
    const platform::Glyph& k = GlyphCache::current().get("WalkedFont", 8)->glyph(U'K');
    EXPECT_EQ(k.width, 8);
    EXPECT_EQ(ink(k), 28);
}

// A fontconfig configuration of its own, over fonts the test writes, whose
// first choice for a character is a link whose target has gone, as when
// fontconfig's cache or an alternatives link outlives a removed font.
TEST(FallbackFaces, FontconfigsChoicesAreWalkedPastAFontThatIsGone) {
    testsupport::RuntimeInPlace rt;
    FontFolder folder;
    const auto fonts = folder.dir() / "fonts", targets = folder.dir() / "targets";
    std::filesystem::create_directories(fonts);
    std::filesystem::create_directories(targets);
    for (const char* family : {"FirstKana", "SecondKana"}) {
        std::filesystem::rename(folder.font(family, U"A\u3078").path, targets / (std::string(family) + ".bdf"));
        std::filesystem::create_symlink(targets / (std::string(family) + ".bdf"), fonts / (std::string(family) + ".bdf"));
    }
    const std::string config = (folder.dir() / "fonts.conf").string();
    TempWorkDir::write(config, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts.string() + "</dir><cachedir>" +
                                   (folder.dir() / "cache").string() + "</cachedir></fontconfig>\n");

    const Files before = FallbackFaces::fontconfigFinderOf(config)(U'\u3078');
    ASSERT_EQ(before.size(), 2u);
    // The first choice's target goes; the cache written above still lists it.
    std::filesystem::remove(std::filesystem::read_symlink(before[0].path));
    const FallbackFaces::Finder stale = FallbackFaces::fontconfigFinderOf(config);
    ASSERT_EQ(stale(U'\u3078').size(), 2u);
    EXPECT_EQ(stale(U'\u3078')[0].path, before[0].path);
    EXPECT_TRUE(stale(U'\u3099').empty());

    FallbackFaces::current().setFinder(stale);
    const std::string second = before[1].path.find("First") != std::string::npos ? "FirstKana" : "SecondKana";
    EXPECT_EQ(familyOf(FallbackFaces::current().faceFor(U'\u3078')), second);
    EXPECT_EQ(familyOf(FallbackFaces::current().faceFor(U'\u3099')), "none");
}

struct StrikeCase {
    int size;
    int edge;    // glyph width and height
    int border;  // fully inked pixels along each side
    int ascent;
};

TEST(BitmapFonts, AFontOfBitmapsAloneDrawsAtTheSizeAskedFor) {
    testsupport::RuntimeInPlace rt;
    TempWorkDir dir;
    const std::string path = (dir.path() / "test-pixel.bdf").string();
    TempWorkDir::write(path, texttest::bdfFont("TestPixel", U"A"));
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

// Glyphs of a damaged or hostile font: one whose size is given but whose
// pixels are not (FreeType hands it over without a buffer), and one two
// hundred pixels wide in an 8-pixel font, and one of no width. Neither draws,
// both keep their advance, and nothing is read out of bounds or allocated
// out of proportion.
TEST(BitmapFonts, GlyphsWithoutPixelsOrFarBeyondTheirSizeDrawNothing) {
    testsupport::RuntimeInPlace rt;
    std::string bdf = texttest::bdfFont("OddPixel", U"A-W|");
    const std::string hollow = "BBX 8 8 0 -1\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\n";
    auto glyphOf = [&](const char* encoding) { return bdf.find(hollow, bdf.find(encoding)); };
    bdf.replace(glyphOf("ENCODING 45\n"), hollow.size(), "BBX 1 1\n");
    std::string huge = "BBX 200 200 0 -1\nBITMAP\n";
    for (int row = 0; row < 200; ++row) huge += std::string(50, 'F') + "\n";
    bdf.replace(glyphOf("ENCODING 87\n"), hollow.size(), huge);
    bdf.replace(glyphOf("ENCODING 124\n"), hollow.size(), "BBX 0 8 0 -1\nBITMAP\n");
    auto font = Font::fromBytes({bdf.begin(), bdf.end()}, "OddPixelFont");
    ASSERT_TRUE(font->hasData()) << font->problem;
    FontRegistry::current().registerFont(font);
    for (int size : {8, 24}) {
        SCOPED_TRACE(size);
        auto sized = GlyphCache::current().get("OddPixelFont", size);
        ASSERT_NE(sized, nullptr);
        EXPECT_GT(ink(sized->glyph(U'A')), 0);
        for (char32_t c : {U'-', U'W', U'|'}) {
            const platform::Glyph& g = sized->glyph(c);
            EXPECT_EQ(ink(g), 0);
            EXPECT_LE(g.coverage.size(), 64u * 64u);
            EXPECT_EQ(g.coverage.size(), static_cast<std::size_t>(g.width) * g.height);
            EXPECT_EQ(g.advance, size);
        }
        EXPECT_GT(inkOfText("-W|A|W-", "OddPixelFont", size), 0);
    }
}

}  // namespace
