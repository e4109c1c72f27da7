/*
 * Checks that ManifestResources::init takes the asset root from an optional JSON config and from
 * it sets the platform's bundle and library paths, the stage font and the libraries to preload.
 * Each test holds a RuntimeInPlace for the Assets and font registry state and a TempWorkDir for
 * relative files. The last two tests check that a manifest's font entry resolves to the same stage
 * font, and that a library loaded before init is handed over instead of being named again.
 */
#include "shell/ManifestResources.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/TempWorkDir.h"
#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"
#include "platform/text/Font.h"
#include "platform/text/FontRegistry.h"
#include "support/RuntimeInPlace.h"

using nlohmann::ordered_json;
using platform::Assets;

namespace {

class ManifestResourcesTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
    TempWorkDir dir_;
};

// A config and the root path that init must derive from it.
struct RootCase {
    const char* config;  // JSON, "null" for none
    const char* root;
};

class ManifestResourcesRoot : public ManifestResourcesTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(ManifestResourcesRoot, PathsFollowTheAssetRoot) {
    ManifestResources::init(ordered_json::parse(GetParam().config));
    // A missing slash is added and the root defaults to ./ when the config is null, empty or has
    // no rootPath; for example assets becomes assets/.
    std::string root = GetParam().root;
    EXPECT_EQ(ManifestResources::rootPath, root);
    Assets& assets = Assets::current();
    EXPECT_EQ(assets.bundlePaths(), (std::map<std::string, std::string>{{"loading", root + "lib/loading.zip"},
                                                                         {"goodend", root + "lib/goodend.zip"}}));
    EXPECT_EQ(assets.libraryPaths(), (std::map<std::string, std::string>{{"default", root + "manifest/default.json"}}));
    ASSERT_NE(ManifestResources::stageFont(), nullptr);
    EXPECT_EQ(ManifestResources::stageFont()->path, root + "data/inkLine.ttf");
    // The preloader loads these two, in this order; "goodend" comes later.
    EXPECT_EQ(ManifestResources::preloadLibraryNames, (std::vector<std::string>{"loading", "default"}));
    // No library was loaded before init, so none is handed over.
    EXPECT_TRUE(ManifestResources::preloadLibraries.empty());
}

// caseName builds each test's name from its index and config text.
INSTANTIATE_TEST_SUITE_P(Configs, ManifestResourcesRoot,
                         ::testing::Values(RootCase{"null", "./"}, RootCase{"{}", "./"},
                                           RootCase{R"({"width":800})", "./"},
                                           RootCase{R"({"rootPath":"assets"})", "assets/"},
                                           RootCase{R"({"rootPath":"assets/"})", "assets/"},
                                           RootCase{R"({"rootPath":"/opt/game/"})", "/opt/game/"}),
                         [](const auto& info) { return caseName(info.index, info.param.config); });

TEST_F(ManifestResourcesTest, StageFontIsRegisteredByNameEvenWithoutItsFile) {
    ManifestResources::init();
    auto font = ManifestResources::stageFont();
    EXPECT_EQ(font->fontName, "InkLineFont");
    EXPECT_FALSE(font->hasData());  // no data/inkLine.ttf here
    // The registry holds the font under InkLineFont as the same object stageFont returns.
    EXPECT_EQ(platform::FontRegistry::current().byName("InkLineFont"), font);
}

TEST_F(ManifestResourcesTest, StageFontFileIsReadFromTheRoot) {
    const char* system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Skipped where that system font is absent; it is only copied to give a real font file.
    if (!std::filesystem::exists(system)) GTEST_SKIP() << "no font to copy";
    std::filesystem::create_directories("assets/data");
    std::filesystem::copy_file(system, "assets/data/inkLine.ttf");
    ManifestResources::init(ordered_json{{"rootPath", "assets"}});
    EXPECT_TRUE(ManifestResources::stageFont()->hasData());
    EXPECT_EQ(ManifestResources::stageFont()->fontName, "InkLineFont");  // not the file's own family name
}

TEST_F(ManifestResourcesTest, ManifestFontEntryServesTheStageFont) {
    ManifestResources::init();
    // The manifest sits in manifest/, and its rootPath ../ leads back to the work folder, where
    // the font path resolves.
    TempWorkDir::write("manifest/default.json", R"({"rootPath":"../","assets":[
        {"path":"data/inkLine.ttf","type":"FONT","className":"__ASSET__data_inkline_ttf"}]})");
    std::shared_ptr<platform::AssetLibrary> library;
    Assets::current().loadLibrary("default").onComplete([&](const platform::AssetLibraryPtr& l) { library = l; });
    // One runtime update at time 33 lets the load complete and fire onComplete.
    platform::Runtime::current().update(33);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(Assets::current().getFont("data/inkLine.ttf"), ManifestResources::stageFont());
}

TEST_F(ManifestResourcesTest, LibraryAlreadyLoadedIsHandedOverAsIs) {
    // A 22-byte file at lib/loading.zip gives loadLibrary a bundle to open before init runs.
    TempWorkDir::write("lib/loading.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    Assets::current().setBundlePath("loading", "lib/loading.zip");
    Assets::current().loadLibrary("loading");
    auto loading = Assets::current().getLibrary("loading");
    ASSERT_NE(loading, nullptr);

    ManifestResources::init();
    // A library loaded before init goes into preloadLibraries as the same pointer and drops out of
    // preloadLibraryNames, leaving only default to load.
    EXPECT_EQ(ManifestResources::preloadLibraries, (std::vector<platform::AssetLibraryPtr>{loading}));
    EXPECT_EQ(ManifestResources::preloadLibraryNames, (std::vector<std::string>{"default"}));
}

}  // namespace
