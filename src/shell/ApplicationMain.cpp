/*
 * Starts the game. main registers the entry point and calls create, which sets up resources,
 * metadata and the window, starts the preload, runs the loop, then ends the process. preload
 * chains three callbacks: library progress feeds the progress display, finished loads start the
 * display, and the finished display calls start. start builds the document object on the stage and
 * then sends resize.
 */
#include "shell/ApplicationMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/anim/AnimateLibrary.h"
#include "platform/app/DefaultPreloader.h"
#include "platform/app/FullScreenEvent.h"
#include "platform/app/LibraryPreloader.h"
#include "platform/app/Preloader.h"
#include "platform/app/System.h"
#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"
#include "platform/display/MovieClip.h"
#include "shell/DocumentClass.h"
#include "shell/ManifestResources.h"

namespace {

const char* sceneName(STAGE_F scene) {
    static const char* const names[] = {"LOADING", "LOADING_OK", "OPENING", "TITLE", "EVENT", "ENDING", "END"};
    // Indexed by the enum's value, so the names must follow STAGE_F's order.
    return names[static_cast<int>(scene)];
}

// With NINE_TRACE_SCENES set (to anything but "" or "0"), every scene the
// game enters is written to standard error as a line "scene <NAME>": the
// only way to follow a run whose window nobody sees (a headless smoke run).
void traceScenesWhenAsked(const std::shared_ptr<DocumentClass>& document) {
    const char* wanted = std::getenv("NINE_TRACE_SCENES");
    if (!wanted || !*wanted || std::strcmp(wanted, "0") == 0) return;
    // A weak pointer keeps the hook from holding the document alive; once the document is gone,
    // the hook does nothing.
    std::weak_ptr<DocumentClass> watched = document;
    // The last scene seen is shared storage because the hook is copied into the runtime and must
    // keep one value across frames.
    auto last = std::make_shared<std::optional<STAGE_F>>();
    auto report = [watched, last](double) {
        auto game = watched.lock();
        // Only a change is written; an empty scene is remembered but not printed.
        if (!game || game->stageF == *last) return;
        *last = game->stageF;
        if (*last) {
            std::fprintf(stderr, "scene %s\n", sceneName(**last));
            std::fflush(stderr);
        }
    };
    // Called once now so the starting scene is reported before the first frame.
    report(0);
    platform::Runtime::current().addUpdateHook(report);
}

}  // namespace

void ApplicationMain::main(platform::Runtime& runtime) {
    // Registered so the runtime can create the application again through this entry, then created
    // right away.
    platform::System::registerEntryPoint(runtime, "9mado", [](platform::Runtime& on) { create(on); });
    create(runtime);
}

void ApplicationMain::fillMeta(platform::Application& app) {
    app.meta["build"] = "539";
    app.meta["company"] = "Selvarin";
    app.meta["file"] = "9mado";
    app.meta["name"] = "9mado";
    app.meta["packageName"] = "com.moruna.9mado";
    app.meta["version"] = "2.0.0";
}

platform::WindowAttributes ApplicationMain::windowAttributes(const nlohmann::ordered_json& config) {
    platform::WindowAttributes a;
    a.allowHighDPI = false;
    a.alwaysOnTop = false;
    a.borderless = false;
    a.frameRate = platform::kDefaultFrameRate;
    a.fullscreen = false;
    a.height = platform::WindowAttributes::kDefaultHeight;
    a.hidden = false;
    a.maximized = false;
    a.minimized = false;
    a.parameters = nlohmann::ordered_json::object();
    a.resizable = true;
    a.title = "9mado";
    a.width = platform::WindowAttributes::kDefaultWidth;
    a.x.reset();
    a.y.reset();

    platform::ContextAttributes& c = a.context;
    c.antialiasing = 0;
    c.background = 0xFFFFFF;
    c.colorDepth = 32;
    c.depth = true;
    c.hardware = true;
    c.stencil = true;
    c.type.reset();
    c.vsync = false;

    // The config overrides the start values, and the command line, read last, overrides both.
    if (!config.is_null()) a.applyConfig(config);
    platform::System::parseArguments(a);
    return a;
}

void ApplicationMain::create(platform::Runtime& runtime, const nlohmann::ordered_json& config) {
    // Everything made here lives until the process ends, which it does
    // straight from the loop's end.
    auto app = std::make_unique<platform::Application>(runtime);
    ManifestResources::init(config);
    fillMeta(*app);
    platform::WindowAttributes attributes = windowAttributes(config);
    platform::Window& window = app->createWindow(attributes);

    // Held until the process ends, because the preload callbacks point at the display and loader
    // it owns.
    Preloading preloading = preload(runtime, window.stagePtr());

    int code = app->exec();
    // exec returns only when the loop ends, and its code becomes the process's exit code.
    platform::System::exit(code);
}

ApplicationMain::Preloading ApplicationMain::preload(platform::Runtime& runtime,
                                                     const std::shared_ptr<platform::Stage>& stage,
                                                     DocumentFactory build) {
    // The bundles name the animation library as their type, so the asset
    // system must know it before the first bundle is opened.
    platform::AnimateLibrary::registerType(runtime.service<platform::Assets>());

    Preloading p;
    auto display = platform::DefaultPreloader::create();
    p.preloader = std::make_unique<platform::Preloader>(display, *stage);
    p.libraries = std::make_unique<platform::LibraryPreloader>(runtime);

    platform::Preloader* shown = p.preloader.get();
    p.libraries->onProgress = [shown](long long loaded, long long total) {
        shown->update(static_cast<double>(loaded), static_cast<double>(total));
    };
    p.libraries->onComplete = [shown] { shown->start(); };
    // The stage is captured by shared pointer so start still has it when the display finishes.
    shown->onComplete = [stage, build = std::move(build)] { start(*stage, build); };

    for (const auto& library : ManifestResources::preloadLibraries) p.libraries->addLibrary(library);
    for (const auto& name : ManifestResources::preloadLibraryNames) p.libraries->addLibraryName(name);
    p.libraries->load();
    return p;
}

void ApplicationMain::start(platform::Stage& stage, const DocumentFactory& build) {
    // No uncaught-error handling exists on the stage, so errors raised while
    // the game is built travel on to the caller.
    auto* current = dynamic_cast<platform::DisplayObjectContainer*>(stage.getChildAt(0));
    // A first child that is missing or cannot hold children is replaced by a new empty clip added
    // to the stage.
    if (!current) {
        auto clip = platform::MovieClip::create();
        stage.addChild(clip);
        current = clip.get();
    }

    // A given factory takes the document object's place, and then no scene tracing is set up.
    if (build) build(*current);
    else traceScenesWhenAsked(createDocumentClass(*current));

    // Sent after building so the new game can size itself to the window.
    platform::Event resize(platform::EventType::RESIZE, false, false);
    stage.dispatchEvent(resize);
    if (stage.fullScreen) {
        platform::FullScreenEvent fullScreen(platform::EventType::FULL_SCREEN, false, false, true, true);
        stage.dispatchEvent(fullScreen);
    }
}
