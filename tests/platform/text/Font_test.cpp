/*
 * Tests how fonts are read from files or bytes, how one that cannot be read or cannot draw is
 * refused with a short problem text, and how the registry turns a name into a registered font, a
 * live unregistered one or the system fallback. Tests that touch the registry or glyph cache first
 * set up a RuntimeInPlace, because both are reached through current() and each runtime is expected
 * to hold its own. Damage is made by cutting real font bytes short or by writing small bitmap
 * fonts. Tests that need an installed font skip when its file is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

using platform::Font;
using platform::FontRegistry;

namespace {

// Lets tests skip, rather than fail, on machines without the font files.
bool exists(const char* path) { return std::filesystem::exists(path); }

TEST(Font, FileWithoutNameTakesTheFamilyNameStoredInIt) {
    if (!exists(texttest::kVlGothic)) GTEST_SKIP() << "VL Gothic not installed";
    // Gives the test its own runtime, so fonts registered here do not reach other tests.
    testsupport::RuntimeInPlace rt;
    auto unnamed = Font::fromFile(texttest::kVlGothic);
    EXPECT_TRUE(unnamed->hasData());
    // With no name given, the name comes from the data inside the font, not from the file name.
    EXPECT_EQ(unnamed->fontName, "VL Gothic");
    EXPECT_EQ(unnamed->path, texttest::kVlGothic);

    auto named = Font::fromFile(texttest::kVlGothic, "InkLineFont");
    EXPECT_EQ(named->fontName, "InkLineFont");
}

TEST(Font, UnreadableSourcesGiveAFontWithoutData) {
    struct Case {
        const char* what;
        std::shared_ptr<Font> font;
    };
    TempWorkDir folder;
    const std::string dir = folder.path().string();
    // Every case still yields a font object carrying the requested name; only the problem text
    // tells the causes apart.
    Case cases[] = {
        {"missing file", Font::fromFile("/no/such/dir/inkLine.ttf", "InkLineFont")},
        {"a folder", Font::fromFile(dir, "InkLineFont")},
        {"bytes that are no font", Font::fromBytes({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}, "InkLineFont")},
        {"no bytes", Font::fromBytes({}, "InkLineFont")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.font, nullptr);
        EXPECT_FALSE(c.font->hasData());
        EXPECT_EQ(c.font->fontName, "InkLineFont");
    }
    // The path is kept even when reading failed.
    EXPECT_EQ(cases[1].font->path, dir);
    // The empty-bytes case gets its problem text checked in the damaged-font test below, where it
    // reads "is empty".
    EXPECT_EQ(cases[0].font->problem, "cannot be read");
    EXPECT_EQ(cases[1].font->problem, "cannot be read (it is a folder)");
    EXPECT_EQ(cases[2].font->problem, "is no font");
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    // Binary mode keeps the font bytes unchanged.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, double fraction) {
    // Keeps the first floor(size × fraction) bytes; for example 1,000,000 bytes at 0.02 keeps
    // 20,000.
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
    return bytes;
}

// Bitmap font source as bytes, so it can go through fromBytes like a real file.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The text drawn in black through the layout that text fields use; its
// count of inked pixels.
int inkOfText(const std::string& text, const std::string& font) {
    platform::TextLayout layout;
    layout.build(text, platform::TextFormat(font, 24, 0x000000));
    // A transparent 400 by 40 canvas; anything drawn past its edges is not counted, which both
    // sides of a comparison share.
    platform::BitmapData out(400, 40, true, 0);
    layout.draw(out, 400, 0x000000);
    return texttest::inkPixels(out);
}

// A font whose file was cut short ends inside its glyph table: FreeType
// opens it and maps every character, but every outline is empty. Such a
// font is refused like a missing one, and says why.
TEST(Font, AFontThatCannotDrawIsRefusedAndItsTextComesFromTheSystem) {
    if (!exists(texttest::kVlGothic)) GTEST_SKIP() << "VL Gothic not installed";
    testsupport::RuntimeInPlace rt;
    const auto whole = fileBytes(texttest::kVlGothic);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* problem;  // "" for a usable font
    };
    // Cuts at 90 % and 50 % still let FreeType open the face, so the refusal must come from
    // drawing; at 2 % the face itself fails to open. One blank letter among inked ones is enough
    // to refuse, while a font whose only glyphs are spaces is accepted.
    const Case cases[] = {
        {"the whole file", whole, ""},
        {"cut to 90 %", cut(whole, 0.9), "draws no letters"},
        {"cut to 50 %", cut(whole, 0.5), "draws no letters"},
        {"cut to 2 %", cut(whole, 0.02), "is no font"},
        {"a bitmap font whose letters are blank", bytesOf(texttest::bdfFont("Blank", U"", U"Ae")), "draws no letters"},
        {"a bitmap font of one blank letter among others", bytesOf(texttest::bdfFont("OneBlank", U"Ae", U"H")),
         "draws no letters"},
        {"a bitmap font with spaces and no letters", bytesOf(texttest::bdfFont("Spaces", U"-", U" ")), ""},
        {"no bytes", {}, "is empty"},
    };
    // Latin and Japanese together, so both kinds of glyph go through the fallback.
    const std::string line = "Hello 春はあけぼの";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "DamagedStageFont";
        // A fresh name per case, DamagedStageFont0, DamagedStageFont1 and so on, so an earlier
        // case's registration cannot answer for a later one.
        name += std::to_string(n++);
        auto font = Font::fromBytes(c.bytes, name);
        // A font has data exactly when no problem is expected.
        EXPECT_EQ(font->hasData(), std::string(c.problem).empty());
        EXPECT_NE(font->problem.find(c.problem), std::string::npos) << font->problem;
        // Only refused fonts go on to be registered and drawn.
        if (font->hasData()) continue;
        FontRegistry::current().registerFont(font);
        EXPECT_EQ(FontRegistry::current().resolve(name), Font::systemFallback());
        // A refused font, even though registered, draws exactly what a name never registered
        // draws.
        EXPECT_EQ(inkOfText(line, name), inkOfText(line, "NeverRegisteredFont"));
    }
    // Keeps the equality above from passing with no ink on either side.
    EXPECT_GT(inkOfText(line, "NeverRegisteredFont"), 500);
}

// A font file cut short while the game runs (copied over in place) leaves
// the glyphs not read yet without ink, and a face opened on it afterwards is
// refused; the process goes on.
TEST(Font, AFontFileCutShortWhileInUseDrawsNoMoreButGoesOn) {
    if (!exists(texttest::kVlGothic)) GTEST_SKIP() << "VL Gothic not installed";
    testsupport::RuntimeInPlace rt;
    TempWorkDir dir;
    // The copy, not the installed font, is what gets cut short.
    TempWorkDir::write("stage.ttf", fileBytes(texttest::kVlGothic));
    auto font = Font::fromFile("stage.ttf", "CutWhileInUse");
    ASSERT_TRUE(font->hasData());
    FontRegistry::current().registerFont(font);
    // Drawing before the cut loads some glyphs while the file is whole.
    EXPECT_GT(inkOfText("Hello", "CutWhileInUse"), 100);
    std::filesystem::resize_file("stage.ttf", 4096);
    // The result is ignored; the call only has to return after the file shrank.
    inkOfText("\u6625\u306F\u3042\u3051\u307C\u306E world", "CutWhileInUse");
    auto face = platform::FreeTypeFace::open(font->data);
    EXPECT_FALSE(face);
    // A face opened after the cut is refused with the same text as bytes cut to 2 %.
    EXPECT_EQ(face.error(), "is no font");
}

// Refusing fonts that cannot draw must not refuse sound ones: every font
// this machine has opens.
TEST(Font, EveryFontOfThisMachineOpens) {
    const auto fonts = platform::FallbackFaces::fontconfigDefault();
    for (const auto& file : fonts) {
        // Each file is opened at its face index, so every face in a collection file is tried.
        auto face = platform::FreeTypeFace::openFile(file.path, file.index);
        EXPECT_TRUE(face) << file.path << " " << face.error();
    }
}

TEST(Font, RegistryFindsTheLatestFontOfAName) {
    testsupport::RuntimeInPlace rt;
    // Fonts without data still register by name.
    auto first = Font::fromBytes({}, "RegistryTestFont");
    auto second = Font::fromBytes({}, "RegistryTestFont");
    FontRegistry::current().registerFont(first);
    FontRegistry::current().registerFont(second);
    FontRegistry::current().registerFont(nullptr);  // ignored
    // The later registration of a name wins, yet enumerateFonts still lists both.
    EXPECT_EQ(FontRegistry::current().byName("RegistryTestFont"), second);
    EXPECT_EQ(FontRegistry::current().byName("NoSuchRegisteredFont"), nullptr);
    auto all = FontRegistry::current().enumerateFonts();
    EXPECT_NE(std::find(all.begin(), all.end(), first), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), second), all.end());
}

TEST(Font, MissingOrEmptyFontResolvesToTheSystemFallback) {
    REQUIRE_SYSTEM_FONT();
    testsupport::RuntimeInPlace rt;
    // What start-up registers when the stage font file is missing.
    FontRegistry::current().registerFont(Font::fromFile("/no/such/dir/inkLine.ttf", "MissingStageFont"));
    EXPECT_EQ(FontRegistry::current().resolve("MissingStageFont"), Font::systemFallback());
    EXPECT_EQ(FontRegistry::current().resolve("NeverRegisteredFont"), Font::systemFallback());

    // A file that opens resolves to itself rather than to the fallback.
    auto real = Font::fromFile(Font::systemFallback()->path, "UsableStageFont");
    FontRegistry::current().registerFont(real);
    EXPECT_EQ(FontRegistry::current().resolve("UsableStageFont"), real);
}

TEST(Font, AnUnregisteredFontReadFromDataIsFoundByNameWhileInUse) {
    if (!exists(texttest::kDejaVu)) GTEST_SKIP() << "DejaVu not installed";
    testsupport::RuntimeInPlace rt;
    // An asset library's font file without a class is never registered.
    auto asset = Font::fromFile(texttest::kDejaVu, "AssetOnlyFont");
    EXPECT_EQ(FontRegistry::current().resolve("AssetOnlyFont"), asset);
    // Once the last holder lets go, the name is no longer found, so the registry does not keep
    // such a font alive.
    asset.reset();
    EXPECT_EQ(FontRegistry::current().resolve("AssetOnlyFont"), Font::systemFallback());
}

TEST(Font, EachRuntimeHasARegistryOfItsOwn) {
    if (!exists(texttest::kDejaVu)) GTEST_SKIP() << "DejaVu not installed";
    testsupport::RuntimeInPlace outer;
    auto registered = Font::fromFile(texttest::kDejaVu, "OuterFont");
    FontRegistry::current().registerFont(registered);
    auto asset = Font::fromFile(texttest::kDejaVu, "OuterAssetFont");
    {
        testsupport::RuntimeInPlace inner;
        // Neither the outer runtime's registered font nor its live asset font is visible inside
        // the inner runtime; both come back after it ends.
        EXPECT_EQ(FontRegistry::current().byName("OuterFont"), nullptr);
        EXPECT_EQ(FontRegistry::current().resolve("OuterAssetFont"), Font::systemFallback());
    }
    EXPECT_EQ(FontRegistry::current().resolve("OuterFont"), registered);
    EXPECT_EQ(FontRegistry::current().resolve("OuterAssetFont"), asset);
}

TEST(Font, SystemFallbackPrefersVlGothic) {
    if (!exists(texttest::kVlGothic)) GTEST_SKIP() << "VL Gothic not installed";
    EXPECT_EQ(Font::systemFallback()->path, texttest::kVlGothic);
}

TEST(GlyphCache, GlyphsTheChosenFontLacksComeFromTheFallback) {
    if (!exists(texttest::kVlGothic) || !exists(texttest::kDejaVu)) GTEST_SKIP() << "needs VL Gothic and DejaVu";
    testsupport::RuntimeInPlace rt;
    FontRegistry::current().registerFont(Font::fromFile(texttest::kDejaVu, "LatinOnlyFont"));
    auto sized = platform::GlyphCache::current().get("LatinOnlyFont", 24);
    ASSERT_NE(sized, nullptr);
    // The Latin-only font lacks this glyph, so both its advance and its ink must come from the
    // fallback.
    const platform::Glyph& hiragana = sized->glyph(U'へ');
    EXPECT_GT(hiragana.advance, 0);
    int ink = 0;
    // Counts coverage entries with any ink.
    for (auto c : hiragana.coverage) ink += c > 0;
    EXPECT_GT(ink, 10);
    // One size of one font is made once.
    EXPECT_EQ(platform::GlyphCache::current().get("LatinOnlyFont", 24), sized);
    // Another size is a separate entry.
    EXPECT_NE(platform::GlyphCache::current().get("LatinOnlyFont", 25), sized);
}

}  // namespace
