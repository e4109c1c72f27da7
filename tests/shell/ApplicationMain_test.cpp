/*
 * Tests the shell's startup: start hands the game a display container and then sends resize and,
 * in full screen, a full-screen event; the metadata and window attributes it fills in; and the
 * preloading of asset libraries behind a progress display. StartTest logs through a document
 * callback that adds stage listeners, so the log shows what start sent after the document was
 * built. PreloadTest writes an empty manifest into a temporary directory and points the libraries
 * at it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/app/FullScreenEvent.h"
#include "platform/app/Harness.h"
#include "platform/app/System.h"
#include "platform/assets/Assets.h"
#include "platform/display/MovieClip.h"
#include "shell/ApplicationMain.h"
#include "shell/ManifestResources.h"
#include "support/TempWorkDir.h"

namespace {

using namespace platform;

// Stands in for the game: records the container it was given and, through
// stage listeners, what start sends after it.
class StartTest : public testing::Test {
protected:
    // Listeners are added inside the callback, so only events dispatched after the document is
    // built reach the log.
    void start() {
        ApplicationMain::start(h.stage(), [this](DisplayObjectContainer& current) {
            container = &current;
            log.push_back("document");
            auto& stage = *current.stage();
            stage.addEventListener(EventType::RESIZE, ListenerKey{this, "resize"}, [this](Event& e) {
                // Resize must arrive neither bubbling nor cancelable; any other flags log a
                // different entry, so the comparison fails visibly.
                log.push_back(e.bubbles || e.cancelable ? "resize (bubbling or cancelable)" : "resize");
            });
            stage.addEventListener(EventType::FULL_SCREEN, ListenerKey{this, "fullScreen"}, [this](Event& e) {
                // The cast yields null when the event is not a FullScreenEvent, which also logs
                // the wrong entry.
                auto* f = dynamic_cast<FullScreenEvent*>(&e);
                log.push_back(f && f->fullScreen && f->interactive && !e.bubbles ? "fullScreen" : "fullScreen (wrong)");
            });
        });
    }

    Harness h;
    // Set by the document callback; it stays null until start calls it.
    DisplayObjectContainer* container = nullptr;
    std::vector<std::string> log;
};

TEST_F(StartTest, BuildsTheDocumentThenSendsResize) {
    start();
    EXPECT_EQ(log, (std::vector<std::string>{"document", "resize"}));
}

TEST_F(StartTest, InFullScreenSendsFullScreenAfterResize) {
    // Full screen is set before start, because start only sends the full-screen event when the
    // stage is already in full screen.
    h.stage().fullScreen = true;
    start();
    EXPECT_EQ(log, (std::vector<std::string>{"document", "resize", "fullScreen"}));
}

TEST_F(StartTest, EmptyStageGetsAMovieClip) {
    start();
    // An empty stage gets a new MovieClip as its only child, and that clip becomes the document's
    // container.
    ASSERT_EQ(h.stage().numChildren(), 1);
    EXPECT_EQ(container, h.stage().getChildAt(0));
    EXPECT_NE(dynamic_cast<MovieClip*>(container), nullptr);
}

TEST_F(StartTest, FirstChildThatIsAContainerIsUsed) {
    auto first = Sprite::create();
    h.stage().addChild(first);
    start();
    // An existing container is reused as it is, and nothing is added beside it.
    EXPECT_EQ(container, first.get());
    EXPECT_EQ(h.stage().numChildren(), 1);
}

TEST_F(StartTest, FirstChildThatIsNotAContainerGetsAMovieClipBesideIt) {
    auto picture = Bitmap::create(std::make_shared<BitmapData>(4, 4));
    h.stage().addChild(picture);
    start();
    // A Bitmap cannot hold children, so a MovieClip is added after it at index 1 and the Bitmap
    // stays first.
    ASSERT_EQ(h.stage().numChildren(), 2);
    EXPECT_EQ(h.stage().getChildAt(0), picture.get());
    EXPECT_EQ(container, h.stage().getChildAt(1));
    EXPECT_NE(dynamic_cast<MovieClip*>(container), nullptr);
}

TEST(ApplicationMainSettings, MetadataInOrder) {
    Harness h;
    ApplicationMain::fillMeta(h.application());
    // Copied into a vector so that order and contents are compared at once; the expected entries
    // are in alphabetical key order.
    std::vector<std::pair<std::string, std::string>> meta(h.application().meta.begin(), h.application().meta.end());
    EXPECT_EQ(meta, (std::vector<std::pair<std::string, std::string>>{{"build", "539"},
                                                                      {"company", "Selvarin"},
                                                                      {"file", "9mado"},
                                                                      {"name", "9mado"},
                                                                      {"packageName", "com.moruna.9mado"},
                                                                      {"version", "2.0.0"}}));
}

class WindowSettings : public testing::Test {
protected:
    // The arguments are held statically by System, so they are reset here to keep one test's
    // command line out of the next.
    void TearDown() override { System::setArguments(std::vector<std::string>{}); }
};

TEST_F(WindowSettings, StartValues) {
    System::setArguments(std::vector<std::string>{});
    WindowAttributes a = ApplicationMain::windowAttributes();
    EXPECT_FALSE(a.allowHighDPI);
    EXPECT_FALSE(a.alwaysOnTop);
    EXPECT_FALSE(a.borderless);
    EXPECT_EQ(a.frameRate, 30);
    EXPECT_FALSE(a.fullscreen);
    EXPECT_EQ(a.height, 600);
    EXPECT_FALSE(a.hidden);
    EXPECT_FALSE(a.maximized);
    EXPECT_FALSE(a.minimized);
    EXPECT_EQ(a.parameters, nlohmann::ordered_json::object());
    EXPECT_TRUE(a.resizable);
    EXPECT_EQ(a.title, "9mado");
    EXPECT_EQ(a.width, 800);
    EXPECT_FALSE(a.x.has_value());
    EXPECT_FALSE(a.y.has_value());

    EXPECT_EQ(a.context.antialiasing, 0);
    EXPECT_EQ(a.context.background, 0xFFFFFF);
    EXPECT_EQ(a.context.colorDepth, 32);
    EXPECT_TRUE(a.context.depth);
    EXPECT_TRUE(a.context.hardware);
    EXPECT_TRUE(a.context.stencil);
    EXPECT_FALSE(a.context.type.has_value());
    EXPECT_FALSE(a.context.vsync);
}

TEST_F(WindowSettings, CommandLineComesAfterTheConfiguration) {
    System::setArguments({"--window-width=1024", "--window-height=768", "--window-title=Other", "level=3"});
    // The width from the configuration is overridden by the argument, resizable keeps the
    // configuration's false, and the bare level=3 becomes a string parameter.
    auto config = nlohmann::ordered_json::parse(R"({"width": 640, "resizable": false, "rootPath": "assets"})");
    WindowAttributes a = ApplicationMain::windowAttributes(config);
    EXPECT_EQ(a.width, 1024);
    EXPECT_EQ(a.height, 768);
    EXPECT_FALSE(a.resizable);
    EXPECT_EQ(a.title, "9mado");
    EXPECT_EQ(a.parameters, nlohmann::ordered_json::parse(R"({"level": "3"})"));
}

// The preloading path with real (tiny) libraries on disk.
class PreloadTest : public testing::Test {
protected:
    void SetUp() override {
        TempWorkDir::write(dir / "empty.json", R"({"assets": []})");
        // Cleared so that libraries loaded by an earlier test do not count; the names match the
        // library paths each test sets.
        ManifestResources::preloadLibraries.clear();
        ManifestResources::preloadLibraryNames = {"loading", "default"};
    }
    ApplicationMain::Preloading preload() {
        // Each call of the document callback is counted, so a second start would show up as
        // documents equal to 2.
        return ApplicationMain::preload(h.runtime(), h.window().stagePtr(), [this](DisplayObjectContainer& current) {
            ++documents;
            container = &current;
        });
    }
    bool preloaderShown() const {
        // The preloader counts as shown while any stage child is a DefaultPreloader.
        for (auto& child : h.stage().children())
            if (dynamic_cast<DefaultPreloader*>(child.get())) return true;
        return false;
    }

    Harness h;
    TempWorkDir folder;
    const std::filesystem::path& dir = folder.path();
    int documents = 0;
    DisplayObjectContainer* container = nullptr;
};

TEST_F(PreloadTest, ShowsProgressThenStartsWithTheDisplayGone) {
    Assets::current().setLibraryPath("loading", (dir / "empty.json").string());
    Assets::current().setLibraryPath("default", (dir / "empty.json").string());
    auto preloading = preload();
    EXPECT_TRUE(preloaderShown());
    EXPECT_EQ(h.pixel(400, 300), DefaultPreloader::TRACK_COLOR) << "the bar sits in the middle of the stage";
    EXPECT_EQ(documents, 0) << "loads complete from the loop, never inside the request";

    // Advancing the loop lets both empty manifests finish loading, which builds the document and
    // removes the preloader.
    h.advance(200);
    EXPECT_EQ(documents, 1);
    EXPECT_FALSE(preloaderShown());
    // The stage held only the progress display, so the game gets a clip of its own.
    EXPECT_NE(dynamic_cast<MovieClip*>(container), nullptr);
    EXPECT_NE(Assets::current().getLibrary("loading"), nullptr);
    EXPECT_NE(Assets::current().getLibrary("default"), nullptr);
}

TEST_F(PreloadTest, AFailedLibraryLeavesThePreloaderUp) {
    Assets::current().setLibraryPath("loading", (dir / "empty.json").string());
    // missing.json does not exist, so the default library fails and the document is never built,
    // even after 1000 of advancing.
    Assets::current().setLibraryPath("default", (dir / "missing.json").string());
    auto preloading = preload();
    h.advance(1000);
    EXPECT_EQ(documents, 0);
    EXPECT_TRUE(preloaderShown());
}

}  // namespace
