#include "shell/ManifestResources.h"

#include <iostream>
#include <optional>

#include "platform/assets/AssetManifest.h"
#include "platform/assets/Assets.h"
#include "platform/text/Font.h"
#include "platform/text/FontRegistry.h"

std::string ManifestResources::rootPath;
std::vector<platform::AssetLibraryPtr> ManifestResources::preloadLibraries;
std::vector<std::string> ManifestResources::preloadLibraryNames;
std::shared_ptr<platform::Font> ManifestResources::stageFont_;

namespace {

// The stage font: the file under the asset root, always named "InkLineFont".
// A file that is missing, unreadable, no font or one that cannot draw still
// gives a font object, just without data, so text that names the font is
// drawn with the system's fonts; one line says so.
std::shared_ptr<platform::Font> makeStageFont() {
    std::string path = ManifestResources::rootPath + ManifestResources::FONT_FILE;
    auto font = platform::Font::fromFile(path, ManifestResources::FONT_NAME);
    if (!font) font = std::make_shared<platform::Font>();
    if (!font->hasData())
        std::cerr << "font " << path << " " << (font->problem.empty() ? "cannot be read" : font->problem)
                  << "; text is drawn with a system font\n";
    font->fontName = ManifestResources::FONT_NAME;
    font->path = path;
    return font;
}

}  // namespace

void ManifestResources::init(const nlohmann::ordered_json& config) {
    preloadLibraries.clear();
    preloadLibraryNames.clear();

    std::optional<std::string> root;
    if (config.is_object()) {
        if (auto it = config.find("rootPath"); it != config.end()) {
            root = platform::AssetManifest::textOf(*it);
            if (root->empty() || root->back() != '/') *root += '/';
        }
    }
    rootPath = root.value_or("./");

    // The font file is read here, once, before any text field exists.
    stageFont_ = makeStageFont();
    platform::FontRegistry::current().registerFont(stageFont_);
    platform::Assets& assets = platform::Assets::current();
    // A manifest font entry naming either class serves this same font, so the
    // file is not read a second time.
    platform::AssetClass fontClass;
    fontClass.font = [font = stageFont_] { return font; };
    fontClass.bytes = [font = stageFont_]() -> std::optional<platform::Bytes> {
        if (!font->hasData()) return std::nullopt;
        return font->data->copy();
    };
    assets.registerClass(FONT_CLASS, fontClass);
    assets.registerClass(OPENFL_FONT_CLASS, fontClass);

    assets.setBundlePath("loading", rootPath + "lib/loading.zip");
    assets.setBundlePath("goodend", rootPath + "lib/goodend.zip");
    assets.setLibraryPath("default", rootPath + "manifest/default.json");

    for (const char* name : {"loading", "default"}) {
        if (auto library = assets.getLibrary(name))
            preloadLibraries.push_back(library);
        else
            preloadLibraryNames.push_back(name);
    }
}
