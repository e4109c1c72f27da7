#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetLibrary.h"

namespace platform {
class Font;
}

// Where the game's asset libraries and stage font live. `init` runs once at
// start-up, before the window opens: it settles the asset root, registers the
// stage font, tells the asset system the path of each library and lists the
// libraries the preloader must load before the game is built.
class ManifestResources {
public:
    // Asset root put in front of every library path and the font path; ends in "/".
    static std::string rootPath;
    // Libraries already known to the asset system when init ran, handed to
    // the preloader as they are.
    static std::vector<platform::AssetLibraryPtr> preloadLibraries;
    // Names of the libraries the preloader must load, in order.
    static std::vector<std::string> preloadLibraryNames;

    // The class names a manifest's font entry may give in "className".
    static constexpr const char* FONT_CLASS = "__ASSET__data_inkline_ttf";
    static constexpr const char* OPENFL_FONT_CLASS = "__ASSET__OPENFL__data_inkline_ttf";
    static constexpr const char* FONT_NAME = "InkLineFont";
    static constexpr const char* FONT_FILE = "data/inkLine.ttf";

    // `config` is null or an object; only its "rootPath" is read.
    static void init(const nlohmann::ordered_json& config = nullptr);

    // The stage font as registered by init (null before init).
    static std::shared_ptr<platform::Font> stageFont() { return stageFont_; }

private:
    static std::shared_ptr<platform::Font> stageFont_;
};
