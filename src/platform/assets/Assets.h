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
#include "platform/core/Lifetime.h"

namespace platform {

class Runtime;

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

// The asset system of one game: where libraries live, which are loaded,
// and requests by id. An id is a library name, ":" and the asset id inside
// it; an id without ":" addresses the library "default".
//
// Each runtime has one, made on first use (Runtime::service); game code
// reaches the current runtime's with Assets::current(). Loading runs on the
// loop's thread. Its outcome reaches the future's listeners from that
// runtime's loop (Runtime::post), never inside loadLibrary, except for a
// library that has already finished loading, whose future is complete at
// once. A failed load also writes one line naming the library and the error
// to standard error.
class Assets {
public:
    explicit Assets(Runtime& runtime);
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    // The asset system of Runtime::current().
    static Assets& current();

    Runtime& runtime() const { return runtime_; }

    // Library name to zip bundle path; consulted first.
    void setBundlePath(const std::string& name, const std::string& path) { bundlePaths_[name] = path; }
    const std::map<std::string, std::string>& bundlePaths() const { return bundlePaths_; }
    // Library name to manifest path.
    void setLibraryPath(const std::string& name, const std::string& path) { libraryPaths_[name] = path; }
    const std::map<std::string, std::string>& libraryPaths() const { return libraryPaths_; }

    // Library classes by the name a manifest's "libraryType" gives; the
    // factory gets the manifest's "libraryArgs".
    using LibraryFactory = std::function<AssetLibraryPtr(const std::vector<std::string>& args)>;
    void registerLibraryType(const std::string& className, LibraryFactory factory);
    // A new library of that class; null when no class has that name.
    AssetLibraryPtr createLibrary(const std::string& className, const std::vector<std::string>& args) const;

    // Asset classes by the name a manifest entry's "className" gives.
    void registerClass(const std::string& className, AssetClass cls);
    const AssetClass* findClass(const std::string& className) const;
    // The table itself, shared with the libraries this system makes, which
    // look their entries' classes up in it at each request.
    std::shared_ptr<const AssetClasses> classes() const { return classes_; }

    // The loaded (or loading) library of that name; null when none.
    AssetLibraryPtr getLibrary(const std::string& name) const;
    // Loads the library N: a zip bundle when bundlePaths has N, else the
    // manifest at libraryPaths[N], else the manifest at the path N itself.
    // The library enters the loaded table before its own loading starts.
    LibraryFuture loadLibrary(const std::string& name);
    // Forgets a loaded library (and what was cached from it).
    void unloadLibrary(const std::string& name);

    // Whether the id names an asset answering the type ("" = any type).
    bool exists(const std::string& id, const std::string& type = "") const;

    // Requests; nothing when the library is not loaded or has no asset of
    // that id answering the request.
    // A text's reason is "" when there is none, and the refusal of a file
    // that is there otherwise; see AssetLibrary::getText for `onRefusal`.
    Expected<std::string> getText(const std::string& id, OnRefusal onRefusal = OnRefusal::Say) const;
    std::optional<Bytes> getBytes(const std::string& id) const;
    // Fonts and sounds are kept once made unless useCache is false.
    std::shared_ptr<Font> getFont(const std::string& id, bool useCache = true);
    std::shared_ptr<AudioBuffer> getAudioBuffer(const std::string& id, bool useCache = true);
    BitmapDataPtr getImage(const std::string& id) const;
    // A new movie clip of a symbol; "name:" alone gives the library's root timeline.
    std::shared_ptr<MovieClip> getMovieClip(const std::string& id) const;
    // A request by type text ("TEXT", "BINARY", "FONT", "SOUND", "MUSIC",
    // "IMAGE"); "TEMPLATE" throws "Not sure how to get template: " + id.
    AssetValue getAsset(const std::string& id, const std::string& type);

private:
    struct LoadedLibrary {
        AssetLibraryPtr library;
        LibraryFuture future;
    };
    struct Failure {
        std::string error;   // what the future fails with
        std::string detail;  // the underlying reason, for the log line only
    };

    std::pair<AssetLibraryPtr, std::string> split(const std::string& id) const;
    AssetLibraryPtr openBundle(const std::string& name, const std::string& path, Failure& failure) const;
    AssetLibraryPtr openManifest(const std::string& name, Failure& failure) const;
    void deliverFailure(LibraryFuture future, const std::string& name, const Failure& failure);

    Runtime& runtime_;
    std::map<std::string, std::string> bundlePaths_;
    std::map<std::string, std::string> libraryPaths_;
    std::map<std::string, LibraryFactory> libraryTypes_;
    std::shared_ptr<AssetClasses> classes_ = std::make_shared<AssetClasses>();
    std::map<std::string, LoadedLibrary> loaded_;
    std::map<std::string, std::shared_ptr<Font>> fontCache_;
    std::map<std::string, std::shared_ptr<AudioBuffer>> audioCache_;
    Lifetime lifetime_;
};

}  // namespace platform
