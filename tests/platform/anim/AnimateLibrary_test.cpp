/*
 * Tests how an AnimateLibrary is made, loaded and turned into symbols and images. create takes the
 * data file's name and an optional instance name. load reads the data file from cachedText or,
 * when it is not bundled, from disk under rootPath, then parses the JSON symbol list and reports
 * through a callback that these tests check right after the call. The load helper from the test
 * support feeds JSON text in and hands back the library with any error. A failed load leaves no
 * root clip. A bitmap with an alpha picture is merged with it once during load, and the mask is
 * then dropped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/AnimTestData.h"
#include "support/RuntimeInPlace.h"
#include "support/TempWorkDir.h"

using namespace animtest;

// With one argument the instance name falls back to the data file's name, so both fields read
// "data.json".
TEST(AnimateLibraryLoad, ArgumentsNameTheDataFileAndTheInstance) {
    auto both = platform::AnimateLibrary::create({"data.json", "uuid-1"});
    EXPECT_EQ(both->id, "data.json");
    EXPECT_EQ(both->instanceID, "uuid-1");
    auto idOnly = platform::AnimateLibrary::create({"data.json"});
    EXPECT_EQ(idOnly->instanceID, "data.json");
}

// Each text breaks the load at a different stage: JSON syntax, number range, nesting depth, or the
// shape of symbols, frames and button states.
TEST(AnimateLibraryLoad, UnusableDataFilesFailTheLoad) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"symbols\": [", },
        {"a number too large", R"({"frameRate": 1e999, "symbols": []})"},
        {"nested too deep", "{\"symbols\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}"},
        {"not an object", "[1, 2]"},
        {"symbols not an array", R"({"symbols": {"0": {}}})"},
        {"sprite without frames", R"({"symbols": [{"type": 5, "id": 1}]})"},
        {"frames not an array", R"({"symbols": [{"type": 5, "id": 1, "frames": {}}]})"},
        {"objects not an array", R"({"symbols": [{"type": 5, "id": 1, "frames": [{"objects": 3}]}]})"},
        {"button without a hit state",
         R"({"symbols": [{"type": 1, "id": 1, "upState": {"frames": []}, "overState": {"frames": []},
             "downState": {"frames": []}}]})"},
    };
    for (const auto& c : cases) {
        Loaded l = load(c.text);
        ASSERT_TRUE(l.error) << c.what;
        // Every message must quote the name of the data file the helper loads.
        EXPECT_NE(l.error->find("\"anim.json\""), std::string::npos) << *l.error;
        // A failed load leaves no half-built state: the library is not loaded, not preloading and
        // has no root clip.
        EXPECT_FALSE(l.library->isLoaded()) << c.what;
        EXPECT_FALSE(l.library->preloading) << c.what;
        EXPECT_FALSE(l.library->getMovieClip("")) << c.what;
    }
}

TEST(AnimateLibraryLoad, SymbolTypesAreReadLeniently) {
    testsupport::RuntimeInPlace rt;  // the class names go in its table
    // These eight entries give five symbols, with ids 1, 2, 5, 6 and 7; the unknown type 7, the
    // negative type and the null entry are skipped without failing the load.
    J symbols = J::array({
        {{"id", 1}, {"path", "a.png"}, {"className", "Pic"}},  // no type: a bitmap
        {{"type", "4"}, {"id", 2}, {"path", "b.png"}},         // a text type: a bitmap too
        {{"type", 7}, {"id", 3}},                              // unknown: no symbol
        {{"type", -1}, {"id", 4}},
        nullptr,
        {{"type", 3}, {"id", 5}, {"name", "Sans"}, {"glyphs", J::array({J::array({8, 0, 0, 7, 20, 0})})}},
        {{"type", 2}, {"id", 6}, {"text", "Hi"}, {"fontHeight", 240}, {"rect", {0, 0, 2000, 400}}},
        sprite(7, emptyFrames(2)),
    });
    // The root is at position 7, which holds the sprite with id 7, and the frame rate is 12.
    Loaded l = load(data(symbols, 7, 12));
    ASSERT_FALSE(l.error) << *l.error;
    const auto& lib = *l.library;
    EXPECT_EQ(lib.frameRate, 12);
    EXPECT_EQ(lib.symbols->size(), 5u);
    EXPECT_EQ(lib.bitmapSymbols.size(), 2u);
    EXPECT_EQ(lib.bitmapClassNames.at("Pic"), "a.png");
    EXPECT_FALSE(lib.symbolById(3));
    const auto* font = dynamic_cast<const platform::FontSymbol*>(lib.symbolById(5));
    ASSERT_TRUE(font);
    ASSERT_EQ(font->glyphs.size(), 1u);
    ASSERT_EQ(font->glyphs[0].size(), 2u);
    // The glyph's coordinate 20 is in twips; at 20 twips a pixel it reads as 1.0.
    EXPECT_EQ(font->glyphs[0][1].v[0], 1.0);  // twips to pixels
    const auto* textSym = dynamic_cast<const platform::DynamicTextSymbol*>(lib.symbolById(6));
    ASSERT_TRUE(textSym);
    // A fontHeight of 240 and a rect width of 2000 twips become 12 and 100 pixels.
    EXPECT_EQ(textSym->fontHeight, 12);
    EXPECT_EQ(textSym->rect.width, 100);
    EXPECT_TRUE(lib.root);
    EXPECT_FALSE(lib.preloading);
}

TEST(AnimateLibraryLoad, ADataFileOutsideTheBundleIsReadFromDisk) {
    TempWorkDir folder;
    const std::filesystem::path& dir = folder.path();
    TempWorkDir::write(dir / "movie.json", data(J::array({sprite(1, emptyFrames(3))})).dump());

    // No bundled text holds movie.json, so load falls back to reading it from rootPath.
    auto onDisk = platform::AnimateLibrary::create({"movie.json"});
    onDisk->rootPath = dir.string();
    // The error is seeded with a value, so the check below proves that the callback ran and
    // cleared it.
    std::optional<std::string> error = "not called";
    onDisk->load([&](const std::optional<std::string>& e) { error = e; });
    EXPECT_FALSE(error);
    EXPECT_TRUE(onDisk->getMovieClip(""));

    auto missing = platform::AnimateLibrary::create({"absent.json"});
    missing->rootPath = dir.string();
    // The error is reset to empty here, so a missing file must set an error itself for the check
    // to pass.
    error.reset();
    missing->load([&](const std::optional<std::string>& e) { error = e; });
    EXPECT_TRUE(error);
    EXPECT_FALSE(missing->getMovieClip(""));

    // Assets with a file of their own come in with a data file read from
    // disk; one that cannot be read fails the library's load.
    TempWorkDir::write(dir / "note.txt", "hello");
    auto withFiles = platform::AnimateLibrary::create({"movie.json"});
    withFiles->rootPath = dir.string();
    withFiles->paths["note"] = (dir / "note.txt").string();
    withFiles->types["note"] = "TEXT";
    error = "not called";
    withFiles->load([&](const std::optional<std::string>& e) { error = e; });
    EXPECT_FALSE(error) << *error;
    // An asset with its own path is preloaded during load, and its text is stored in cachedText
    // under the asset's name.
    EXPECT_TRUE(withFiles->preload.at("note"));
    EXPECT_EQ(withFiles->cachedText.at("note"), "hello");

    auto brokenFile = platform::AnimateLibrary::create({"movie.json"});
    brokenFile->rootPath = dir.string();
    brokenFile->paths["gone"] = (dir / "gone.txt").string();
    brokenFile->types["gone"] = "TEXT";
    error.reset();
    brokenFile->load([&](const std::optional<std::string>& e) { error = e; });
    ASSERT_TRUE(error);
    // rfind at position 0 checks that the message begins with the asset's name.
    EXPECT_EQ(error->rfind("Error loading asset \"gone\"", 0), 0u) << *error;

    // With no arguments there is no data file to read, so load reports an error.
    auto noId = platform::AnimateLibrary::create({});
    error.reset();
    noId->load([&](const std::optional<std::string>& e) { error = e; });
    EXPECT_TRUE(error);
}

TEST(AnimateLibraryImages, AlphaPictureIsMergedOnceAndDropped) {
    J symbols = J::array({{{"type", 0}, {"id", 2}, {"path", "c.png"}, {"alpha", "m.png"}},
                          sprite(1, J::array({frame(J::array({create(1, 2, 1)}))}))});
    auto lib = platform::AnimateLibrary::create(std::vector<std::string>{"anim.json"});
    lib->types = {{"anim.json", "TEXT"}, {"c.png", "IMAGE"}, {"m.png", "IMAGE"}};
    lib->cachedText["anim.json"] = data(symbols, 1).dump();
    auto colour = std::make_shared<platform::BitmapData>(2, 1, false, 0xFF102030);
    // The 1x1 mask is smaller than the 2x1 picture, so the second pixel keeps its full alpha.
    auto mask = std::make_shared<platform::BitmapData>(1, 1, false, 0xFF808080);  // covers the first pixel only
    lib->cachedImages = {{"c.png", colour}, {"m.png", mask}};
    lib->load([](const std::optional<std::string>&) {});

    auto clip = lib->getMovieClip("");
    ASSERT_TRUE(clip);
    auto* bitmap = dynamic_cast<platform::Bitmap*>(clip->getChildAt(0));
    ASSERT_TRUE(bitmap && bitmap->bitmapData);
    // The mask's 0x80 becomes the first pixel's alpha, and the colour 0x102030 is kept.
    EXPECT_EQ(bitmap->bitmapData->getPixel32(0, 0), 0x80102030u);
    EXPECT_EQ(bitmap->bitmapData->getPixel32(1, 0), 0xFF102030u);
    // alphaCheck marks c.png as merged, and the mask is taken out of the cache so it is never
    // merged a second time.
    EXPECT_TRUE(lib->alphaCheck["c.png"]);
    EXPECT_FALSE(lib->cachedImages.count("m.png"));
    EXPECT_EQ(lib->getImage("c.png"), bitmap->bitmapData);  // merged once, then served as is
}

TEST(AnimateLibraryImages, AlphaIsMergedInPlaceOnlyIntoAPictureNobodyElseHolds) {
    // A decoded picture can take 64 MiB: one that only the library holds
    // takes the mask's alpha itself; one held elsewhere stays as it was.
    J symbols = J::array({{{"type", 0}, {"id", 2}, {"path", "c.png"}, {"alpha", "m.png"}},
                          sprite(1, J::array({frame(J::array({create(1, 2, 1)}))}))});
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere ? "held elsewhere" : "held by the library alone");
        auto lib = platform::AnimateLibrary::create(std::vector<std::string>{"anim.json"});
        lib->types = {{"anim.json", "TEXT"}, {"c.png", "IMAGE"}, {"m.png", "IMAGE"}};
        lib->cachedText["anim.json"] = data(symbols, 1).dump();
        auto colour = std::make_shared<platform::BitmapData>(2, 1, true, 0xC0102030);
        const platform::BitmapData* decoded = colour.get();
        lib->cachedImages = {{"c.png", colour},
                             {"m.png", std::make_shared<platform::BitmapData>(1, 1, false, 0xFF808080)}};
        // Dropping the test's own pointer leaves the library as the only holder of the decoded
        // picture.
        if (!heldElsewhere) colour.reset();
        lib->load([](const std::optional<std::string>&) {});

        auto merged = lib->getImage("c.png");
        ASSERT_TRUE(merged);
        // Getting the same object back means the mask was merged in place; a picture held
        // elsewhere comes back as a new object instead.
        EXPECT_EQ(merged.get() == decoded, !heldElsewhere);
        // The mask's 0x80 replaces the picture's 0xC0 alpha rather than scaling it, since 0xC0
        // times 0x80/0xFF would give 0x60.
        EXPECT_EQ(merged->getPixel32(0, 0), 0x80102030u);
        EXPECT_EQ(merged->getPixel32(1, 0), 0xC0102030u);
        if (heldElsewhere) {
            // The outside holder's picture keeps its original 0xC0 alpha.
            EXPECT_EQ(colour->getPixel32(0, 0), 0xC0102030u);
        }
    }
}
