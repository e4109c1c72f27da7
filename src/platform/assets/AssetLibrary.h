#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Expected.h"
#include "platform/render/BitmapData.h"

namespace platform {

class AudioBuffer;
class Font;
class MovieClip;
class AssetBundle;
class AssetManifest;
class Assets;
struct AssetClass;

using Bytes = std::vector<std::uint8_t>;
// Asset classes by name (see Assets::registerClass).
using AssetClasses = std::map<std::string, AssetClass>;

// Whether a call that gives a reason for a refused file also says it on
// standard error in one line (Say), or leaves the wording to its caller (Give).
enum class OnRefusal { Say, Give };

// A named collection of assets, each known by an id with a type text
// ("TEXT", "BINARY", "SOUND", "MUSIC", "FONT", "IMAGE", "TEMPLATE"). Built
// from a manifest or a bundle; subclasses (the animation library) add symbols.
//
// A request finds an asset when the asset's type equals the requested one,
// when both are "SOUND" or "MUSIC", when any type is asked for (bytes
// requests ask for any), or when a "BINARY" asset is asked for as text.
// Assets that are not cached are read from their file at each request, so an
// edited file is seen at once.
class AssetLibrary {
public:
    virtual ~AssetLibrary() = default;

    // The library a manifest describes: its "libraryType" class (registered
    // with `assets`) or a plain library, filled from the entries, whose
    // classes are those of `assets`. Null when the type names no registered
    // class.
    static std::shared_ptr<AssetLibrary> fromManifest(const AssetManifest& manifest, const Assets& assets);
    // The library a bundle holds: described by its "library.json" entry, or a
    // plain library of byte assets, one per entry, when it has none. Null when
    // "library.json" cannot be parsed or names no class registered with `assets`.
    // The library keeps the bundle and takes each asset out of it (into the
    // cache of its type) when the asset is first asked for; fonts are taken
    // at once, so that text finds them by name. An entry the bundle refuses
    // to read (too large, damaged) leaves its asset without data, and says
    // so in one line on standard error naming the bundle and the entry.
    // Throws std::runtime_error when "library.json" itself cannot be read.
    static std::shared_ptr<AssetLibrary> fromBundle(std::shared_ptr<const AssetBundle> bundle, const Assets& assets);

    // The asset classes that manifest entries may name: those registered
    // with `assets`, now and later. A library without them knows no class.
    void useClassesOf(const Assets& assets);

    // Adds the manifest's entries to the tables (later entries of the same id
    // replace what they give) and recomputes bytesTotal.
    void addManifestEntries(const AssetManifest& manifest);

    // Tables keyed by asset id, filled from the manifest.
    std::map<std::string, std::string> paths;
    std::map<std::string, std::vector<std::string>> pathGroups;
    std::map<std::string, std::string> types;
    std::map<std::string, long long> sizes;
    std::map<std::string, bool> preload;
    std::map<std::string, std::string> classTypes;  // id to registered class name
    long long bytesTotal = 0;

    std::map<std::string, std::string> cachedText;
    std::map<std::string, Bytes> cachedBytes;
    std::map<std::string, std::shared_ptr<Font>> cachedFonts;
    std::map<std::string, BitmapDataPtr> cachedImages;
    std::map<std::string, std::shared_ptr<AudioBuffer>> cachedAudioBuffers;

    // Whether the asset answers a request of `type` (empty: any type).
    bool exists(const std::string& id, const std::string& type = "") const;

    // Requests; absent / null when the asset does not answer the type or has no data.
    // The text's reason is "" then, and the refusal of a file that is there
    // (or of a bundle entry that cannot be read) otherwise; that refusal is
    // also said on standard error in one line naming the file unless the
    // caller words it itself (OnRefusal::Give).
    virtual Expected<std::string> getText(const std::string& id, OnRefusal onRefusal = OnRefusal::Say);
    virtual std::optional<Bytes> getBytes(const std::string& id);
    virtual std::shared_ptr<Font> getFont(const std::string& id);
    virtual std::shared_ptr<AudioBuffer> getAudioBuffer(const std::string& id);
    virtual BitmapDataPtr getImage(const std::string& id);

    // A new movie clip of a symbol ("" names the root timeline); null when
    // this library has no animation or the symbol is unknown.
    virtual std::shared_ptr<MovieClip> getMovieClip(const std::string& symbol) { return nullptr; }

    // Loads what the library must hold before use (preloaded assets, an
    // animation's data file). `done` gets an empty text on success or the
    // error text; it may run later from the loop or at once.
    virtual void load(std::function<void(const std::optional<std::string>& error)> done);
    bool isLoaded() const { return loaded_; }

    // Told (loaded bytes, bytesTotal) as preloaded assets arrive; set by the
    // asset system for the length of a load.
    std::function<void(long long loaded, long long total)> progressListener;

protected:
    void reportProgress(long long loaded, long long total) {
        if (progressListener) progressListener(loaded, total);
    }

    // The asset's bytes without a type check: cached bytes, else cached text,
    // else a new instance of its class, else its file read now. A file that
    // is there but refused (FileBytes), or a bundle entry that cannot be
    // read, gives nothing with the reason, said on standard error in one
    // line naming it as `onRefusal` asks. A file is read under the limit of
    // its asset's type, or of a text file when `asText`.
    Expected<Bytes> rawBytes(const std::string& id, OnRefusal onRefusal = OnRefusal::Say, bool asText = false);

    // The asset's text: cached text, else its bytes as UTF-8 less a leading
    // byte-order mark; no type check. The reason as for rawBytes.
    Expected<std::string> textOf(const std::string& id, OnRefusal onRefusal);

    // Takes an asset that is still in the library's bundle into its caches.
    // Gives why an entry of it could not be read ("" when nothing went
    // wrong or the asset is not in the bundle); it is not tried again.
    std::string takeFromBundle(const std::string& id);

    bool loaded_ = false;

private:
    // Assets of the bundle not yet asked for: id to the entries (name, and
    // type when the manifest gives one) that fill its caches, in manifest order.
    struct BundleEntry {
        std::string name;
        std::optional<std::string> type;
    };
    std::shared_ptr<const AssetBundle> bundle_;
    std::map<std::string, std::vector<BundleEntry>> inBundle_;
    // takeFromBundle, with what went wrong said on standard error when
    // `onRefusal` asks; gives it.
    std::string takeFromBundleOrSay(const std::string& id, OnRefusal onRefusal = OnRefusal::Say);

    const AssetClass* findClass(const std::string& className) const;
    std::shared_ptr<const AssetClasses> classes_;
    // Loads one preloaded asset into its cache; the error text on failure.
    std::optional<std::string> preloadAsset(const std::string& id, const std::string& type);
};

using AssetLibraryPtr = std::shared_ptr<AssetLibrary>;

}  // namespace platform
