/*
 * Resolves library names to zip bundles or manifest files, opens them into libraries, and sends
 * asset requests to the library named before the ":" of an id. loadLibrary picks openBundle when
 * bundlePaths_ has the name and openManifest otherwise. It then records the library and its future
 * in loaded_ before the library's own loading starts. Completion reaches the future through
 * runtime_.post, and failures go through deliverFailure, which posts them and also logs them. Font
 * and sound requests pass through per-id caches, which unloadLibrary clears for the unloaded
 * library's ids.
 */
#include "platform/assets/Assets.h"

#include <iostream>
#include <stdexcept>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetManifest.h"
#include "platform/core/FileBytes.h"
#include "platform/core/Runtime.h"

namespace platform {

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

std::string directoryOf(const std::string& path) {
    // Takes the text before the last "/" or "\", so "libs/ui/library.json" gives "libs/ui"; a name
    // with neither separator gives "".
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string noLibraryCalled(const std::string& name) { return "There is no asset library with an ID of " + inQuotes(name); }

// Why a library's file gave nothing: its reason, when it was refused.
std::string cannotRead(const std::string& path, const std::string& why) {
    // With a reason this reads like cannot read "ui.zip": reason; an empty reason drops the colon.
    return "cannot read " + inQuotes(path) + (why.empty() ? "" : ": " + why);
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A bundle without "library.json" at its top loads as a plain library of
// bytes, with no animation. That is nearly always a bundle zipped from its
// folder ("loading/library.json") or with "./" names, so one line says so.
void warnNoManifestAtTop(const std::string& name, const std::string& path, const AssetBundle& bundle) {
    std::cerr << "Asset bundle " << inQuotes(name) << " (" << path
              << ") has no library.json at its top, so it loads with no animation";
    for (const std::string& entry : bundle.paths) {
        // Only the first nested manifest found is named, for example "loading/library.json"; a
        // bundle with none gets the warning without the hint.
        if (endsWith(entry, "/library.json")) {
            std::cerr << " (it holds " << inQuotes(entry) << ": zip the folder's contents, not the folder)";
            break;
        }
    }
    std::cerr << std::endl;
}

}  // namespace

Assets::Assets(Runtime& runtime) : runtime_(runtime) {}

Assets& Assets::current() { return Runtime::current().service<Assets>(); }

AssetLibraryPtr Assets::openBundle(const std::string& name, const std::string& path, Failure& failure) const {
    std::shared_ptr<AssetBundle> bundle;
    try {
        auto read = AssetBundle::loadFromFile(path);
        if (!read) {
            // A file that cannot be read fails with the same message as an unknown name; the
            // read's own reason goes only into the log detail.
            failure = {noLibraryCalled(name), cannotRead(path, read.error())};
            return nullptr;
        }
        bundle = std::make_shared<AssetBundle>(std::move(*read));
    } catch (const std::exception& e) {
        failure = {"Cannot load bundle for library " + inQuotes(name), path + ": " + e.what()};
        return nullptr;
    }
    // Only a warning: the bundle still goes on to AssetLibrary::fromBundle and loads as a plain
    // library.
    if (!bundle->contains("library.json")) warnNoManifestAtTop(name, path, *bundle);
    AssetLibraryPtr library;
    try {
        library = AssetLibrary::fromBundle(bundle, *this);
    } catch (const std::exception& e) {
        failure = {"Cannot load bundle for library " + inQuotes(name), e.what()};
        return nullptr;
    }
    // fromBundle gave null without throwing; the null library is still returned, with the failure
    // filled in.
    if (!library) failure = {"Cannot open library " + inQuotes(name), "its library.json is unusable or names an unknown type"};
    return library;
}

AssetLibraryPtr Assets::openManifest(const std::string& name, Failure& failure) const {
    std::string path;
    std::string folder;
    // A libraryPaths_ entry wins. Otherwise a name ending ".bundle" is taken as a folder, so
    // "ui.bundle" reads "ui.bundle/library.json" with folder "ui.bundle". Any other name is itself
    // the manifest path.
    if (auto it = libraryPaths_.find(name); it != libraryPaths_.end()) {
        path = it->second;
        folder = directoryOf(path);
    } else if (endsWith(name, ".bundle")) {
        folder = name;
        path = name + "/library.json";
    } else {
        path = name;
        folder = directoryOf(name);
    }

    auto bytes = FileBytes::read(path, FileKind::Text);
    if (!bytes) {
        failure = {noLibraryCalled(name), cannotRead(path, bytes.error())};
        return nullptr;
    }
    std::optional<AssetManifest> manifest;
    try {
        // The folder goes to parse as the root, so the manifest's file paths are taken relative to
        // where the manifest lies.
        manifest = AssetManifest::parse(std::string(bytes->begin(), bytes->end()), folder);
    } catch (const std::exception& e) {
        failure = {"Cannot parse asset manifest for library " + inQuotes(name), e.what()};
        return nullptr;
    }
    // parse returns nothing only for empty text; that case is reported apart from a syntax error,
    // which throws above.
    if (!manifest) {
        failure = {"Cannot parse asset manifest for library " + inQuotes(name), inQuotes(path) + " is empty"};
        return nullptr;
    }
    AssetLibraryPtr library = AssetLibrary::fromManifest(*manifest, *this);
    // fromManifest gave null; the message names the requested type, or "" when the manifest gave
    // none.
    if (!library) failure = {"Cannot open library " + inQuotes(name), "no library type " + inQuotes(manifest->libraryType.value_or(""))};
    return library;
}

// The failure goes out from the loop like any outcome. It is also written to
// standard error: without that line a missing or broken library leaves the
// game waiting on its loading screen with no clue why.
void Assets::deliverFailure(LibraryFuture future, const std::string& name, const Failure& failure) {
    // Posting means error listeners never run inside loadLibrary, even for a failure found at
    // once. The lambda captures copies of the name and failure because the caller's may be
    // temporaries.
    runtime_.post([future, name, failure]() mutable {
        std::cerr << "Asset library " << inQuotes(name) << " failed to load: " << failure.error;
        if (!failure.detail.empty()) std::cerr << " (" << failure.detail << ")";
        std::cerr << std::endl;
        future.fail(failure.error);
    });
}

void Assets::registerLibraryType(const std::string& className, LibraryFactory factory) {
    // Registering a name again replaces the earlier factory.
    libraryTypes_[className] = std::move(factory);
}

AssetLibraryPtr Assets::createLibrary(const std::string& className, const std::vector<std::string>& args) const {
    auto it = libraryTypes_.find(className);
    // A name registered with an empty factory counts as unknown.
    if (it == libraryTypes_.end() || !it->second) return nullptr;
    return it->second(args);
}

// classes_ is the table shared with libraries already made, so they can find a class registered
// after they were created.
void Assets::registerClass(const std::string& className, AssetClass cls) { (*classes_)[className] = std::move(cls); }

const AssetClass* Assets::findClass(const std::string& className) const {
    auto it = classes_->find(className);
    return it == classes_->end() ? nullptr : &it->second;
}

AssetLibraryPtr Assets::getLibrary(const std::string& name) const {
    auto it = loaded_.find(name);
    return it == loaded_.end() ? nullptr : it->second.library;
}

LibraryFuture Assets::loadLibrary(const std::string& name) {
    // Asking again returns the same future, pending or settled. A name that failed to open never
    // entered loaded_, so a later call retries. One whose own loading failed stays and keeps its
    // failed future.
    if (auto it = loaded_.find(name); it != loaded_.end()) return it->second.future;

    LibraryFuture future;
    Failure failure;
    auto bundle = bundlePaths_.find(name);
    AssetLibraryPtr library =
        bundle != bundlePaths_.end() ? openBundle(name, bundle->second, failure) : openManifest(name, failure);
    if (!library) {
        deliverFailure(future, name, failure);
        return future;
    }

    // Entered before load() so a done callback called synchronously inside load() finds the entry,
    // and getLibrary sees the library while it loads.
    loaded_[name] = {library, future};
    // Holds a runtime handle rather than runtime_, and posts only when the handle still yields a
    // loop.
    library->progressListener = [runtime = Runtime::Handle(runtime_), future](long long loaded, long long total) {
        if (Runtime* loop = runtime.get())
            loop->post([future, loaded, total]() mutable { future.progress(loaded, total); });
    };
    // `done` holds neither the library nor the future strongly: a library may
    // keep it after calling it, and the future ends up holding the library.
    std::weak_ptr<AssetLibrary> weak = library;
    // A library whose own loading throws fails like any other bad library:
    // the program goes on.
    try {
        // A library may keep `done` and call it after this asset system is gone.
        library->load([this, alive = lifetime_.watch(), name, weak](const std::optional<std::string>& error) {
            // Three checks: the asset system still exists (lifetime_), the library is still alive,
            // and the name still maps to this very library. The third fails after an unload, or
            // after a reload that replaced the entry.
            AssetLibraryPtr loaded = weak.lock();
            if (!alive || !loaded) return;
            auto entry = loaded_.find(name);
            if (entry == loaded_.end() || entry->second.library != loaded) return;  // unloaded meanwhile
            // Cleared so no progress is posted after the outcome; this also drops the future copy
            // the listener captured.
            loaded->progressListener = nullptr;
            LibraryFuture future = entry->second.future;
            if (error) {
                deliverFailure(future, name, {*error, ""});
                return;
            }
            // Completion is posted even when done runs inside load(), so complete listeners never
            // run within loadLibrary.
            runtime_.post([future, loaded]() mutable { future.complete(loaded); });
        });
    } catch (const std::exception& e) {
        // The entry stays in loaded_, so later loadLibrary calls get this failed future.
        deliverFailure(future, name, {e.what(), ""});
    }
    return future;
}

void Assets::unloadLibrary(const std::string& name) {
    // A load still running then finds no entry when it finishes, and its future gets no outcome
    // from it.
    loaded_.erase(name);
    auto belongs = [&](const std::string& id) {
        std::size_t colon = id.find(':');
        // Ids with no colon belong to "default"; "ui:logo" has its colon at 2, and its first two
        // characters "ui" match name "ui".
        return colon == std::string::npos ? name == "default" : id.compare(0, colon, name) == 0;
    };
    std::erase_if(fontCache_, [&](const auto& e) { return belongs(e.first); });
    std::erase_if(audioCache_, [&](const auto& e) { return belongs(e.first); });
}

std::pair<AssetLibraryPtr, std::string> Assets::split(const std::string& id) const {
    std::size_t colon = id.find(':');
    // Splits at the first colon only: "ui:a:b" asks library "ui" for "a:b", and "logo" asks
    // "default" for "logo".
    if (colon == std::string::npos) return {getLibrary("default"), id};
    return {getLibrary(id.substr(0, colon)), id.substr(colon + 1)};
}

bool Assets::exists(const std::string& id, const std::string& type) const {
    auto [library, symbol] = split(id);
    return library && library->exists(symbol, type);
}

Expected<std::string> Assets::getText(const std::string& id, OnRefusal onRefusal) const {
    auto [library, symbol] = split(id);
    // A library that is not loaded gives the empty reason, the same as an asset that is not there.
    if (!library) return Unexpected{""};
    return library->getText(symbol, onRefusal);
}

std::optional<Bytes> Assets::getBytes(const std::string& id) const {
    auto [library, symbol] = split(id);
    return library ? library->getBytes(symbol) : std::nullopt;
}

namespace {

// Looks in `cache` first when asked to, and keeps what `fetch` made there.
template <typename T, typename Fetch>
std::shared_ptr<T> throughCache(std::map<std::string, std::shared_ptr<T>>& cache, const std::string& id, bool useCache,
                                Fetch fetch) {
    // With useCache false the cache is neither read nor written. A null result is never stored, so
    // a missing asset is looked up again on each request.
    if (useCache)
        if (auto it = cache.find(id); it != cache.end()) return it->second;
    std::shared_ptr<T> made = fetch();
    if (useCache && made) cache[id] = made;
    return made;
}

}  // namespace

std::shared_ptr<Font> Assets::getFont(const std::string& id, bool useCache) {
    return throughCache(fontCache_, id, useCache, [&]() -> std::shared_ptr<Font> {
        auto [library, symbol] = split(id);
        return library ? library->getFont(symbol) : nullptr;
    });
}

std::shared_ptr<AudioBuffer> Assets::getAudioBuffer(const std::string& id, bool useCache) {
    return throughCache(audioCache_, id, useCache, [&]() -> std::shared_ptr<AudioBuffer> {
        auto [library, symbol] = split(id);
        return library ? library->getAudioBuffer(symbol) : nullptr;
    });
}

// Images and movie clips are not cached; each call goes to the library.
BitmapDataPtr Assets::getImage(const std::string& id) const {
    auto [library, symbol] = split(id);
    return library ? library->getImage(symbol) : nullptr;
}

std::shared_ptr<MovieClip> Assets::getMovieClip(const std::string& id) const {
    auto [library, symbol] = split(id);
    return library ? library->getMovieClip(symbol) : nullptr;
}

AssetValue Assets::getAsset(const std::string& id, const std::string& type) {
    // Throws before any lookup. An unknown type and a missing asset both fall through to the empty
    // monostate.
    if (type == "TEMPLATE") throw std::runtime_error("Not sure how to get template: " + id);
    if (type == "TEXT") {
        if (auto text = getText(id)) return *text;
    } else if (type == "BINARY") {
        if (auto bytes = getBytes(id)) return *bytes;
    } else if (type == "FONT") {
        if (auto font = getFont(id)) return font;
    } else if (type == "SOUND" || type == "MUSIC") {
        if (auto sound = getAudioBuffer(id)) return sound;
    } else if (type == "IMAGE") {
        if (auto image = getImage(id)) return image;
    }
    return std::monostate{};
}

}  // namespace platform
