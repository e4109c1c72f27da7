#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/anim/AnimateSymbols.h"
#include "platform/anim/PictureBudget.h"
#include "platform/anim/ShapeDrawing.h"
#include "platform/assets/AssetLibrary.h"

namespace platform {

class AnimateClassTable;
class Assets;

// An animation library: the symbols of a timeline animation tool's export
// (bitmaps, shapes, fonts, texts, buttons, sprites with timelines) read from
// one JSON data file, usually held by the library's own bundle. Hands out
// movie clips of the root timeline ("") and of sprites by class name.
// Made by create() only: its clips hold it through shared pointers.
class AnimateLibrary : public AssetLibrary, public std::enable_shared_from_this<AnimateLibrary> {
    struct Key {
        explicit Key() = default;
    };

public:
    // The class name bundles give in "libraryType".
    static constexpr const char* CLASS_NAME = "swf.exporters.animate.AnimateLibrary";

    // libraryArgs: the data file's asset id, then the instance name (the id when absent).
    AnimateLibrary(Key, const std::vector<std::string>& libraryArgs);
    static std::shared_ptr<AnimateLibrary> create(const std::vector<std::string>& libraryArgs) {
        return std::make_shared<AnimateLibrary>(Key{}, libraryArgs);
    }
    ~AnimateLibrary() override;

    std::string id;          // asset id of the data file
    std::string instanceID;  // the instance name, else the id
    std::string rootPath;    // folder of a data file that is not in the bundle
    double frameRate = 0;
    std::shared_ptr<SpriteSymbol> root;
    std::optional<std::map<int, AnimateSymbolPtr>> symbols;  // absent until the data file is read
    std::map<std::string, AnimateSymbolPtr> symbolsByClassName;
    std::vector<std::shared_ptr<BitmapSymbol>> bitmapSymbols;
    std::map<std::string, std::string> bitmapClassNames;  // class name to image id
    std::map<std::string, bool> alphaCheck;               // image ids whose alpha has been merged
    bool preloading = false;

    // Reads the data file (from the bundle's cached text or bytes, else from
    // disk), builds the symbols, then runs the base loading. A data file that
    // cannot be read or used fails the load with its reason.
    void load(std::function<void(const std::optional<std::string>& error)> done) override;

    // Builds the symbols from the data file's text (load() calls it).
    // Throws AnimateDataError and then leaves the library as it was.
    void readData(const std::string& text);

    // "" gives a new clip of the root timeline; another name the sprite of
    // that class name. Null until the library has loaded, or when there is
    // no such sprite.
    std::shared_ptr<MovieClip> getMovieClip(const std::string& symbol) override;

    // The picture of an image id; the first request merges the alpha picture
    // that a bitmap symbol names into it.
    BitmapDataPtr getImage(const std::string& id) override;

    const AnimateSymbol* symbolById(int symbolId) const;
    // The picture of a bitmap symbol (null when it has none).
    BitmapDataPtr bitmapOf(const BitmapSymbol& symbol);
    // The drawing of a shape or a static text symbol (null for other
    // kinds), made on first use and shared by every instance.
    std::shared_ptr<ShapeDrawing> drawingOf(const AnimateSymbol& symbol);
    // The same drawing with every fill and pen opaque, whatever its
    // colours and alphas: its shape, as a mask uses it.
    std::shared_ptr<ShapeDrawing> outlineOf(const AnimateSymbol& symbol);

    // The library that registered a symbol class name in the current
    // runtime (null when none).
    static AnimateLibrary* forClassName(const std::string& className);

    // Registers this class with an asset system under CLASS_NAME, so that
    // its bundles can name it. Safe to call more than once.
    static void registerType(Assets& assets);

private:
    void mergeAlpha(const std::string& imageId);
    // The table this library's class names go in: the current runtime's,
    // taken when the first name is registered and kept while it lasts.
    std::shared_ptr<AnimateClassTable> classTable();

    std::shared_ptr<ShapeDrawing> drawingOf(const AnimateSymbol& symbol, bool outline);

    // By symbol, and whether it is the outline.
    std::map<std::pair<const AnimateSymbol*, bool>, std::shared_ptr<ShapeDrawing>> drawings_;
    // What the pictures of all those drawings may hold together.
    std::shared_ptr<PictureBudget> pictureBudget_ = std::make_shared<PictureBudget>();
    std::weak_ptr<AnimateClassTable> classTable_;  // held weakly: a library may outlive its runtime
    std::vector<std::string> registeredClassNames_;
};

}  // namespace platform
