/*
 * Builds asset libraries from a manifest or from a bundle and answers typed requests for their
 * assets. Every getter first checks the id's type with exists, then takes the asset out of the
 * bundle if it is still there, and then looks in order at the type's cache, the registered class
 * named for the id, and the file at its resolved path. The manifest fills the tables `paths`,
 * `types`, `sizes`, `preload` and `classTypes`. load then fills the caches by asking for each
 * preloaded asset through the same getters, reporting progress against bytesTotal.
 */
#include "platform/assets/AssetLibrary.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetManifest.h"
#include "platform/assets/Assets.h"
#include "platform/core/FileBytes.h"
#include "platform/audio/AudioBuffer.h"
#include "platform/text/Font.h"

namespace platform {

using nlohmann::ordered_json;

namespace {

// Size used for an entry whose "size" is missing, null or not a number; it only feeds the progress
// total.
constexpr long long kDefaultSize = 100;

// A JSON null counts as absent, so an entry with "id": null falls back to its "path".
const ordered_json* field(const ordered_json& entry, const char* key) {
    auto it = entry.find(key);
    return it == entry.end() || it->is_null() ? nullptr : &*it;
}

// An entry's id: its "id", else its "path"; none when it has neither.
std::optional<std::string> entryId(const ordered_json& entry) {
    if (const auto* id = field(entry, "id")) return AssetManifest::textOf(*id);
    if (const auto* path = field(entry, "path")) return AssetManifest::textOf(*path);
    return std::nullopt;
}

// Sizes only feed the progress total: fractions are cut, and values beyond
// what a file could hold are clamped so the total cannot overflow.
long long sizeOf(const ordered_json& entry) {
    const auto* size = field(entry, "size");
    if (!size || !size->is_number()) return kDefaultSize;
    if (size->is_number_integer()) {
        // Unsigned values above 2^53 become 2^53 (for example, 2^64-1 gives 9007199254740992), and
        // signed values are held to ±2^53, so adding a handful of sizes with saturatingAdd cannot
        // reach the limits.
        if (size->is_number_unsigned()) return static_cast<long long>(std::min<std::uint64_t>(size->get<std::uint64_t>(), 1ULL << 53));
        return std::clamp<long long>(size->get<long long>(), -(1LL << 53), 1LL << 53);
    }
    // Fractions are cut toward zero (2.9 gives 2, -2.9 gives -2), NaN gives 0, and infinities
    // clamp to the same ±2^53 bound as the integers.
    double d = size->get<double>();
    if (std::isnan(d)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(d), -9007199254740992.0, 9007199254740992.0));
}

// Only booleans and non-zero numbers are true; a string such as "true", an array or null gives
// false.
bool truthy(const ordered_json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return false;
}

// On overflow the result sticks at the end that b pushes toward. For example, max + 1 gives max
// and min + (-1) gives min, so a progress count never wraps negative.
long long saturatingAdd(long long a, long long b) {
    long long r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
    return r;
}

bool isSoundType(const std::string& t) { return t == "SOUND" || t == "MUSIC"; }

// Bytes as text: UTF-8, less one leading byte-order mark (Windows editors
// write one), which would otherwise cling to the first word of the text.
std::string textOfBytes(const Bytes& bytes) {
    static const std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
    // Input shorter than three bytes is never checked for the mark and is copied whole.
    const bool bom = bytes.size() >= 3 && std::equal(kBom, kBom + 3, bytes.begin());
    return std::string(bytes.begin() + (bom ? 3 : 0), bytes.end());
}

// The limit a file is read under follows the type of its asset; any asset
// read as text is a text file.
FileKind fileKindOfType(const std::string& type, bool asText) {
    if (asText) return FileKind::Text;
    if (isSoundType(type)) return FileKind::Sound;
    if (type == "FONT") return FileKind::Font;
    if (type == "IMAGE") return FileKind::Picture;
    if (type == "BINARY") return FileKind::Binary;
    return FileKind::Text;
}

// Null when createLibrary gives null for the manifest's libraryType; classes are attached only to
// a library that exists.
AssetLibraryPtr construct(const AssetManifest& manifest, const Assets& assets) {
    AssetLibraryPtr library = manifest.libraryType ? assets.createLibrary(*manifest.libraryType, manifest.libraryArgs)
                                                   : std::make_shared<AssetLibrary>();
    if (library) library->useClassesOf(assets);
    return library;
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

AssetLibraryPtr AssetLibrary::fromManifest(const AssetManifest& manifest, const Assets& assets) {
    AssetLibraryPtr library = construct(manifest, assets);
    if (library) library->addManifestEntries(manifest);
    return library;
}

AssetLibraryPtr AssetLibrary::fromBundle(std::shared_ptr<const AssetBundle> bundle, const Assets& assets) {
    if (!bundle) return nullptr;
    // A read that throws (damaged or oversized "library.json") is not caught here, so it leaves
    // fromBundle as std::runtime_error.
    std::optional<Bytes> description = bundle->read("library.json");
    if (!description) {
        auto library = std::make_shared<AssetLibrary>();
        library->bundle_ = bundle;
        // Without a description, each archive entry becomes an asset whose id is its entry name,
        // typed "BINARY". Its entry type is nullopt, so takeFromBundle stores it as raw bytes. A
        // name that appears twice is written once.
        for (const auto& name : bundle->paths) {
            library->inBundle_[name] = {{name, std::nullopt}};
            library->types[name] = "BINARY";
        }
        return library;
    }

    std::optional<AssetManifest> manifest;
    // Parse errors give null instead of throwing, like an empty description (parse gives nothing).
    try {
        manifest = AssetManifest::parse(std::string(description->begin(), description->end()));
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!manifest) return nullptr;
    AssetLibraryPtr library = construct(*manifest, assets);
    if (!library) return nullptr;
    library->bundle_ = bundle;

    // Inside a bundle everything comes from the archive by its exact entry
    // name: no root path, no path resolution, no files on disk.
    for (const auto& entry : manifest->assets) {
        if (!entry.is_object()) continue;
        std::optional<std::string> id = entryId(entry);
        if (!id) continue;
        const auto* typeField = field(entry, "type");
        std::optional<std::string> type;
        if (typeField) type = AssetManifest::textOf(*typeField);
        // An entry whose path the archive lacks still gets a type below, so exists answers for it,
        // but no bundle entry will ever fill its caches. Entries that share an id are queued in
        // manifest order.
        if (const auto* path = field(entry, "path")) {
            std::string name = AssetManifest::textOf(*path);
            if (bundle->contains(name)) library->inBundle_[*id].push_back({std::move(name), type});
        }
        library->types[*id] = type.value_or("BINARY");
    }
    // Fonts are known by name once made, so they are made now.
    std::vector<std::string> fonts;
    // Ids are gathered first because takeFromBundle erases from inBundle_, which would invalidate
    // this loop's iterators. An id listed twice as a font is taken once; the second call finds
    // nothing and gives "".
    for (const auto& [id, entries] : library->inBundle_)
        for (const BundleEntry& e : entries)
            if (e.type == "FONT") fonts.push_back(id);
    for (const auto& id : fonts) library->takeFromBundleOrSay(id);
    return library;
}

std::string AssetLibrary::takeFromBundle(const std::string& id) {
    auto it = inBundle_.find(id);
    if (it == inBundle_.end()) return "";
    // The entries are moved out and the id erased before any read, so an entry that fails is never
    // retried and later calls for the id skip the bundle.
    const std::vector<BundleEntry> entries = std::move(it->second);
    inBundle_.erase(it);
    std::string failed;
    for (const BundleEntry& entry : entries) {
        std::optional<Bytes> bytes;
        try {
            bytes = bundle_->read(entry.name);
        } catch (const std::exception& e) {
            // Keeps only the last failure's text; the remaining entries are still read.
            failed = e.what();
        }
        if (!bytes) continue;
        const std::string type = entry.type.value_or("");
        if (!entry.type) {
            // An untyped entry (a bundle without "library.json") is kept as raw bytes. A later
            // entry of the same id and type overwrites an earlier one in its cache.
            cachedBytes[id] = std::move(*bytes);
        } else if (type == "FONT") {
            // A font is cached only when it holds data.
            if (auto font = Font::fromBytes(*bytes); font && font->hasData()) cachedFonts[id] = font;
        } else if (type == "IMAGE") {
            if (auto image = BitmapData::fromBytes(*bytes)) cachedImages[id] = *image;
        } else if (isSoundType(type)) {
            if (auto sound = AudioBuffer::fromBytes(*bytes, id)) cachedAudioBuffers[id] = sound;
        } else if (type == "TEXT") {
            cachedText[id] = textOfBytes(*bytes);
        } else {
            cachedBytes[id] = std::move(*bytes);
        }
    }
    return failed;
}

std::string AssetLibrary::takeFromBundleOrSay(const std::string& id, OnRefusal onRefusal) {
    // Cheap exit for libraries without a bundle, or whose bundle assets have all been taken.
    if (inBundle_.empty()) return "";
    std::string failed = takeFromBundle(id);
    if (!failed.empty() && onRefusal == OnRefusal::Say) std::cerr << failed << std::endl;
    return failed;
}

void AssetLibrary::useClassesOf(const Assets& assets) { classes_ = assets.classes(); }

const AssetClass* AssetLibrary::findClass(const std::string& className) const {
    // Null until useClassesOf runs, so such a library finds no class.
    if (!classes_) return nullptr;
    auto it = classes_->find(className);
    return it == classes_->end() ? nullptr : &it->second;
}

void AssetLibrary::addManifestEntries(const AssetManifest& manifest) {
    std::string base = manifest.rootPath.value_or("");
    // For example, rootPath "assets" and path "img/./a.png" resolve to "assets/img/a.png"; with no
    // rootPath the path is resolved as given.
    if (!base.empty()) base += "/";

    std::vector<std::string> ids;
    for (const auto& entry : manifest.assets) {
        if (!entry.is_object()) continue;
        std::optional<std::string> id = entryId(entry);
        if (!id) continue;
        ids.push_back(*id);

        if (const auto* path = field(entry, "path")) paths[*id] = AssetManifest::resolvePath(base + AssetManifest::textOf(*path));
        // A "pathGroup" that is not an array is ignored and leaves any earlier group in place.
        if (const auto* group = field(entry, "pathGroup"); group && group->is_array()) {
            std::vector<std::string> resolved;
            for (const auto& p : *group) resolved.push_back(AssetManifest::resolvePath(base + AssetManifest::textOf(p)));
            pathGroups[*id] = std::move(resolved);
        }
        sizes[*id] = sizeOf(entry);
        // A later entry without a type leaves the id answering no request.
        if (const auto* type = field(entry, "type"))
            types[*id] = AssetManifest::textOf(*type);
        else
            types.erase(*id);
        // Looked up without `field`, so "preload": null records false; a later entry without the
        // key keeps the earlier flag.
        if (auto it = entry.find("preload"); it != entry.end()) preload[*id] = truthy(*it);
        if (const auto* className = field(entry, "className")) {
            std::string name = AssetManifest::textOf(*className);
            // A class name that is not registered drops an earlier mapping, so the id falls back
            // to its path.
            if (findClass(name))
                classTypes[*id] = name;
            else
                classTypes.erase(*id);
        }
    }

    // Recomputed from this manifest's entries in order, using each id's final size and preload
    // flag.
    bytesTotal = 0;
    for (const auto& id : ids)
        if (auto it = preload.find(id); it != preload.end() && it->second) bytesTotal = saturatingAdd(bytesTotal, sizes[id]);
}

bool AssetLibrary::exists(const std::string& id, const std::string& type) const {
    auto it = types.find(id);
    // An empty type string answers no request.
    if (it == types.end() || it->second.empty()) return false;
    const std::string& assetType = it->second;
    // For example, a "MUSIC" asset answers "SOUND", an "IMAGE" answers "" and "BINARY", a "BINARY"
    // answers "TEXT", and a "TEXT" asset does not answer "IMAGE".
    if (assetType == type) return true;
    if (isSoundType(type) && isSoundType(assetType)) return true;
    if (type.empty() || type == "BINARY") return true;
    return assetType == "BINARY" && type == "TEXT";
}

Expected<Bytes> AssetLibrary::rawBytes(const std::string& id, OnRefusal onRefusal, bool asText) {
    const std::string failed = takeFromBundleOrSay(id, onRefusal);
    if (auto it = cachedBytes.find(id); it != cachedBytes.end()) return it->second;
    if (auto it = cachedText.find(id); it != cachedText.end()) {
        Bytes bytes(it->second.begin(), it->second.end());
        // The converted text is also cached as bytes, so the next call returns it from the first
        // lookup.
        cachedBytes[id] = bytes;
        return bytes;
    }
    if (auto it = classTypes.find(id); it != classTypes.end()) {
        const AssetClass* cls = findClass(it->second);
        std::optional<Bytes> made = cls && cls->bytes ? cls->bytes() : std::nullopt;
        // A class without a bytes maker, or one that gives nothing, reports only the bundle's
        // failure text, which is usually "".
        if (!made) return Unexpected{failed};
        return std::move(*made);
    }
    if (auto it = paths.find(id); it != paths.end()) {
        auto type = types.find(id);
        auto bytes = FileBytes::read(it->second, fileKindOfType(type == types.end() ? "" : type->second, asText));
        // An empty error means the file is not there; that is not said on standard error even
        // under Say.
        if (!bytes && !bytes.error().empty() && onRefusal == OnRefusal::Say)
            FileBytes::sayRefused(it->second, bytes.error());
        return bytes;
    }
    return Unexpected{failed};
}

Expected<std::string> AssetLibrary::getText(const std::string& id, OnRefusal onRefusal) {
    if (!exists(id, "TEXT")) return Unexpected{""};
    return textOf(id, onRefusal);
}

Expected<std::string> AssetLibrary::textOf(const std::string& id, OnRefusal onRefusal) {
    // The bundle is emptied here, so the call inside rawBytes finds nothing and gives "". This
    // call's failure text is therefore preferred when reporting.
    const std::string failed = takeFromBundleOrSay(id, onRefusal);
    if (auto it = cachedText.find(id); it != cachedText.end()) return it->second;
    auto bytes = rawBytes(id, onRefusal, true);
    if (!bytes) return Unexpected{failed.empty() ? bytes.error() : failed};
    return textOfBytes(*bytes);
}

std::optional<Bytes> AssetLibrary::getBytes(const std::string& id) {
    if (!exists(id, "BINARY")) return std::nullopt;
    // The refusal reason is dropped; the caller only sees whether bytes came back.
    return valueIfAny(rawBytes(id));
}

std::shared_ptr<Font> AssetLibrary::getFont(const std::string& id) {
    if (!exists(id, "FONT")) return nullptr;
    takeFromBundleOrSay(id);
    if (auto it = cachedFonts.find(id); it != cachedFonts.end()) return it->second;
    if (auto it = classTypes.find(id); it != classTypes.end()) {
        const AssetClass* cls = findClass(it->second);
        // A class asset never falls through to its path, even when the class makes no font.
        return cls && cls->font ? cls->font() : nullptr;
    }
    auto it = paths.find(id);
    if (it == paths.end()) return nullptr;
    auto font = Font::fromFile(it->second);
    return font && font->hasData() ? font : nullptr;
}

std::shared_ptr<AudioBuffer> AssetLibrary::getAudioBuffer(const std::string& id) {
    if (!exists(id, "SOUND")) return nullptr;
    takeFromBundleOrSay(id);
    if (auto it = cachedAudioBuffers.find(id); it != cachedAudioBuffers.end()) return it->second;
    // Class assets go through rawBytes, which still prefers cached bytes or text over a new
    // instance.
    if (classTypes.count(id)) {
        auto bytes = rawBytes(id);
        return bytes ? AudioBuffer::fromBytes(*bytes, id) : nullptr;
    }
    auto it = paths.find(id);
    return it == paths.end() ? nullptr : AudioBuffer::fromFile(it->second);
}

BitmapDataPtr AssetLibrary::getImage(const std::string& id) {
    if (!exists(id, "IMAGE")) return nullptr;
    takeFromBundleOrSay(id);
    if (auto it = cachedImages.find(id); it != cachedImages.end()) return it->second;
    auto bytes = rawBytes(id);
    if (!bytes) return nullptr;
    // Covers cached bytes, class instances and files alike; undecodable bytes give null.
    return BitmapData::fromBytes(*bytes).value_or(nullptr);
}

std::optional<std::string> AssetLibrary::preloadAsset(const std::string& id, const std::string& type) {
    // A file refused for its size or kind says why.
    auto describe = [&](const char* what, const std::string& why = "") {
        auto it = paths.find(id);
        // Assets without a path, such as bundle or class assets, get a generic text and lose the
        // reason.
        if (it == paths.end()) return std::string("No data for the asset");
        return std::string(what) + " " + inQuotes(it->second) + (why.empty() ? "" : " (" + why + ")");
    };
    if (type == "BINARY") {
        // BINARY and TEXT use Give so the refusal is worded once, in the returned error. The other
        // types go through the public getters, which say a refusal on standard error themselves.
        auto bytes = rawBytes(id, OnRefusal::Give);
        if (!bytes) return describe("Cannot read", bytes.error());
        cachedBytes[id] = std::move(*bytes);
    } else if (type == "TEXT") {
        auto text = textOf(id, OnRefusal::Give);
        if (!text) return describe("Cannot read", text.error());
        cachedText[id] = std::move(*text);
    } else if (type == "FONT") {
        auto font = getFont(id);
        if (!font) return describe("Cannot read font");
        cachedFonts[id] = std::move(font);
    } else if (type == "IMAGE") {
        auto image = getImage(id);
        if (!image) return describe("Cannot read image");
        cachedImages[id] = std::move(image);
    } else if (isSoundType(type)) {
        auto sound = getAudioBuffer(id);
        if (!sound) return describe("Cannot read sound");
        cachedAudioBuffers[id] = std::move(sound);
    }
    return std::nullopt;
}

void AssetLibrary::load(std::function<void(const std::optional<std::string>& error)> done) {
    // Once loaded, later calls report success at once without reading anything.
    if (loaded_) {
        done(std::nullopt);
        return;
    }
    static const char* const kPreloadTypes[] = {"BINARY", "FONT", "IMAGE", "MUSIC", "SOUND", "TEXT"};
    long long bytesLoaded = 0;
    // Walks `preload` in id order, not manifest order. For example, "b" of size 300 and "a" of
    // size 100, with bytesTotal 400, report (100, 400) and then (400, 400).
    for (const auto& [id, wanted] : preload) {
        if (!wanted) continue;
        auto type = types.find(id);
        if (type == types.end()) continue;
        bool known = false;
        // Types outside this list, such as "TEMPLATE", are skipped and add nothing to the
        // progress.
        for (const char* t : kPreloadTypes) known = known || type->second == t;
        if (!known) continue;
        if (auto error = preloadAsset(id, type->second)) {
            // The first failure stops the load with loaded_ still false, so a later load starts
            // over; caches already filled stay filled.
            done("Error loading asset " + inQuotes(id) + (error->empty() ? "" : ": " + *error));
            return;
        }
        bytesLoaded = saturatingAdd(bytesLoaded, sizes[id]);
        reportProgress(bytesLoaded, bytesTotal);
    }
    loaded_ = true;
    done(std::nullopt);
}

}  // namespace platform
