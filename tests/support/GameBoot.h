#pragma once
// Starting a game in the headless harness, for tests, fuzz targets and the
// soak alike: no test framework here, so a fuzz target or a plain program
// can use it; callers check what it gives with their own means.
//
// Two ways in, by what the working directory holds:
// - a small game folder a test wrote (layout, script, boards, a text
//   manifest): loadDefault, then startDocument, as start-up does once the
//   preloader is done;
// - a whole game folder (the sample game, or another): startProgram, which
//   preloads through ApplicationMain as the program does, and waits for the
//   loaded stage.
#include <memory>

#include "platform/app/Harness.h"
#include "platform/assets/Assets.h"
#include "platform/assets/LibraryFuture.h"
#include "platform/core/Event.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MovieClip.h"
#include "shell/ApplicationMain.h"
#include "shell/DocumentClass.h"
#include "shell/ManifestResources.h"

namespace game_boot {

// Loads the library "default" from manifest/default.json, as the preloader
// does, running up to `updates` updates of the loop until it completes or
// fails; with `withEnding`, "goodend" is named too, from
// manifest/goodend.json, for games that reach their ending. The future says
// how the load went.
inline platform::LibraryFuture loadDefault(platform::Harness& harness, int updates = 10, bool withEnding = true) {
    platform::Assets& assets = platform::Assets::current();
    assets.setLibraryPath("default", "manifest/default.json");
    if (withEnding) assets.setLibraryPath("goodend", "manifest/goodend.json");
    auto loaded = assets.loadLibrary("default");
    for (int i = 0; i < updates && !loaded.isComplete() && !loaded.isError(); ++i) harness.advance(0);
    return loaded;
}

// The document object built in a container on the stage, as start-up does.
struct Document {
    std::shared_ptr<platform::MovieClip> container;
    std::shared_ptr<DocumentClass> game;
};

// Builds the document object in a fresh container on the stage. With
// `resized`, the stage then announces its size, as a window does when it
// opens. An error the game throws while it is built escapes.
inline Document startDocument(platform::Harness& harness, bool resized = false) {
    Document document;
    document.container = platform::MovieClip::create();
    harness.stage().addChild(document.container);
    document.game = createDocumentClass(*document.container);
    if (resized) {
        platform::Event resize(platform::EventType::RESIZE);
        harness.stage().dispatchEvent(resize);
    }
    return document;
}

// The document object that the program's start put in the container it
// chose (the stage's first child); null until it is there.
inline std::shared_ptr<DocumentClass> findDocument(platform::Harness& harness) {
    auto& top = harness.stage().children();
    if (top.empty()) return nullptr;
    auto* container = dynamic_cast<platform::DisplayObjectContainer*>(top.front().get());
    if (!container) return nullptr;
    std::shared_ptr<DocumentClass> found;
    for (auto& child : container->children())
        if (auto document = std::dynamic_pointer_cast<DocumentClass>(child)) found = document;
    return found;
}

// Starts the game folder of the working directory as the program does (the
// asset root, preloading of "loading" and "default", the document object
// built by ApplicationMain::start) and advances the clock 100 ms at a time,
// at most `updates` times, until the stage has loaded. `preloading` keeps the
// preloader alive, as the program does, for as long as the run lasts; `game`
// gets the document as soon as it is built, so it is there even when an
// error the game throws later escapes. Whether the stage loaded.
inline bool startProgram(platform::Harness& harness, ApplicationMain::Preloading& preloading,
                         std::shared_ptr<DocumentClass>& game, int updates) {
    auto loaded = [&] {
        if (!game) game = findDocument(harness);
        return game && game->stageF == STAGE_F::LOADING_OK;
    };
    ManifestResources::init();
    preloading = ApplicationMain::preload(harness.runtime(), harness.window().stagePtr());
    for (int i = 0; i < updates && !loaded(); ++i) harness.advance(100);
    return loaded();
}

}  // namespace game_boot
