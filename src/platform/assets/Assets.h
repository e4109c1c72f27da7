#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/assets/AssetLibrary.h"
#include "platform/assets/LibraryFuture.h"

namespace platform {

// A class that a manifest entry names in "className": its new instance is
// the asset. A font class makes fonts; a data class makes bytes (served to
// bytes, text and sound requests). Either may be missing.
struct AssetClass {
    std::function<std::shared_ptr<Font>()> font;
    std::function<std::optional<Bytes>()> bytes;
};

// What a request by type yields: nothing, text, bytes, a font, a sound or a picture.
using AssetValue =
    std::variant<std::monostate, std::string, Bytes, std::shared_ptr<Font>, std::shared_ptr<AudioBuffer>, BitmapDataPtr>;

// The asset system: where libraries live, which are loaded, and requests by
// id. An id is a library name, ":" and the asset id inside it; an id without
// ":" addresses the library "default".
//
// Loading runs on the loop's thread. Its outcome reaches the future's
// listeners from the loop (Runtime::post), never inside loadLibrary, except
// for a library that has already finished loading, whose future is complete
// at once. A failed load also writes one line naming the library and the
// error to standard error.
class Assets {
public:
    // Library name to zip bundle path; consulted first.
    static std::map<std::string, std::string> bundlePaths;
    // Library name to manifest path.
    static std::map<std::string, std::string> libraryPaths;

    // Library classes by the name a manifest's "libraryType" gives; the
    // factory gets the manifest's "libraryArgs". Kept across reset().
    using LibraryFactory = std::function<AssetLibraryPtr(const std::vector<std::string>& args)>;
    static void registerLibraryType(const std::string& className, LibraryFactory factory);
    // A new library of that class; null when no class has that name.
    static AssetLibraryPtr createLibrary(const std::string& className, const std::vector<std::string>& args);

    // Asset classes by the name a manifest entry's "className" gives.
    static void registerClass(const std::string& className, AssetClass cls);
    static const AssetClass* findClass(const std::string& className);

    // The loaded (or loading) library of that name; null when none.
    static AssetLibraryPtr getLibrary(const std::string& name);
    // Loads the library N: a zip bundle when bundlePaths has N, else the
    // manifest at libraryPaths[N], else the manifest at the path N itself.
    // The library enters the loaded table before its own loading starts.
    static LibraryFuture loadLibrary(const std::string& name);
    // Forgets a loaded library (and what was cached from it).
    static void unloadLibrary(const std::string& name);

    // Whether the id names an asset answering the type ("" = any type).
    static bool exists(const std::string& id, const std::string& type = "");

    // Requests; nothing when the library is not loaded or has no asset of
    // that id answering the request.
    static std::optional<std::string> getText(const std::string& id);
    static std::optional<Bytes> getBytes(const std::string& id);
    // Fonts and sounds are kept once made unless useCache is false.
    static std::shared_ptr<Font> getFont(const std::string& id, bool useCache = true);
    static std::shared_ptr<AudioBuffer> getAudioBuffer(const std::string& id, bool useCache = true);
    static BitmapDataPtr getImage(const std::string& id);
    // A new movie clip of a symbol; "name:" alone gives the library's root timeline.
    static std::shared_ptr<MovieClip> getMovieClip(const std::string& id);
    // A request by type text ("TEXT", "BINARY", "FONT", "SOUND", "MUSIC",
    // "IMAGE"); "TEMPLATE" throws "Not sure how to get template: " + id.
    static AssetValue getAsset(const std::string& id, const std::string& type);

    // For tests: unloads every library and clears the paths, the asset
    // classes and the caches. Library types stay registered.
    static void reset();

private:
    static std::pair<AssetLibraryPtr, std::string> split(const std::string& id);
};

}  // namespace platform
