#pragma once
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/app/Application.h"
#include "platform/app/LibraryPreloader.h"
#include "platform/app/Preloader.h"
#include "platform/app/WindowAttributes.h"
#include "platform/display/Stage.h"

// Start-up: registers the application, opens the window with its settings,
// preloads the libraries the game needs first, builds the document object
// when they are in, and runs the loop until the window closes.
class ApplicationMain {
public:
    // The program's entry once the process is set up, on the runtime its
    // entry owns. Does not return.
    static void main(platform::Runtime& runtime);

    // Builds and runs the application on `runtime`, then ends the process
    // with the loop's result. `config` (null or an object) overrides window
    // and context attributes by name and gives the asset root ("rootPath").
    [[noreturn]] static void create(platform::Runtime& runtime, const nlohmann::ordered_json& config = nullptr);

    // What start builds in the container it chose. The game's document
    // object unless a test hands something else in its place.
    using DocumentFactory = std::function<void(platform::DisplayObjectContainer& current)>;

    // Called once the preloader is done: builds the document object (or,
    // when `build` is given, what it builds) in the stage's first child (in
    // a new empty movie clip added to the stage when there is none or it
    // cannot hold children), then sends "resize" so the game fits the
    // window, and "fullScreen" after it in full screen. With the environment
    // variable NINE_TRACE_SCENES set (not "0"), the game's scenes are
    // written to standard error as they change ("scene TITLE").
    static void start(platform::Stage& stage, const DocumentFactory& build = nullptr);

    // The preloading of the libraries listed by ManifestResources (after
    // registering the library types their bundles name): the stock
    // progress display on the stage follows the loads; when all are in it is
    // removed and start(stage, build) runs. A failed load leaves the
    // display up. The returned objects must live until then.
    struct Preloading {
        std::unique_ptr<platform::LibraryPreloader> libraries;
        std::unique_ptr<platform::Preloader> preloader;
    };
    static Preloading preload(platform::Runtime& runtime, const std::shared_ptr<platform::Stage>& stage,
                              DocumentFactory build = nullptr);

    // The application's description, in order.
    static void fillMeta(platform::Application& app);
    // The window settings: the start values, then `config` (null or an
    // object), then the command line's window options.
    static platform::WindowAttributes windowAttributes(const nlohmann::ordered_json& config = nullptr);
};
