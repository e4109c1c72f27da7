#include "platform/assets/AssetManifest.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "platform/assets/Unserializer.h"
#include "platform/core/JsonText.h"

namespace platform {

using nlohmann::ordered_json;

namespace {

std::optional<std::string> optionalText(const ordered_json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return AssetManifest::textOf(*it);
}

// The text form of the "assets" value when the manifest says it is
// serialized. Only a string is a real serialization; anything else goes in
// as the text it prints as. For arrays and objects just the opening bracket
// is needed: decoding stops at that first character anyway, and printing a
// deep structure in full would only waste work.
std::string serializedText(const ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) return "[";
    if (value.is_object()) return "{";
    return value.dump();
}

bool isSerializedForm(const ordered_json& object) {
    auto it = object.find("version");
    return it != object.end() && it->is_number() && it->get<double>() <= 2;
}

}  // namespace

std::string AssetManifest::textOf(const ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        // Whole numbers print without a fraction, like integers.
        if (d > -1e15 && d < 1e15 && d == std::trunc(d)) return std::to_string(static_cast<long long>(d));
    }
    return value.dump();
}

std::optional<AssetManifest> AssetManifest::parse(const std::string& text, const std::string& root) {
    if (text.empty()) return std::nullopt;

    ordered_json data;
    try {
        data = parseJson(text);
    } catch (const ordered_json::exception& e) {
        throw std::runtime_error(std::string("Invalid manifest JSON: ") + e.what());
    }
    if (!data.is_object()) throw std::runtime_error("Manifest is not a JSON object");

    AssetManifest manifest;
    manifest.name = optionalText(data, "name");
    manifest.libraryType = optionalText(data, "libraryType");
    if (auto it = data.find("libraryArgs"); it != data.end() && it->is_array())
        for (const auto& arg : *it) manifest.libraryArgs.push_back(textOf(arg));

    if (auto it = data.find("assets"); it != data.end()) {
        ordered_json list = isSerializedForm(data) ? Unserializer::run(serializedText(*it)) : std::move(*it);
        if (!list.is_array()) throw std::runtime_error("Manifest assets are not a list");
        manifest.assets = std::move(list);
    }

    manifest.rootPath = optionalText(data, "rootPath");
    if (!root.empty()) {
        if (!manifest.rootPath || manifest.rootPath->empty())
            manifest.rootPath = root;
        else
            manifest.rootPath = root + "/" + *manifest.rootPath;
    }
    return manifest;
}

namespace {

std::string withForwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// One pass that turns each "//" into "/" ("///" becomes "//").
std::string mergeSlashes(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') ++i;
    }
    return out;
}

// Rebuilds a "/"-separated path part by part: ".." stays when it is the
// first part or follows another "..", and otherwise removes the part before
// it (nothing when there is none); "." stays only as the first part.
// `climbed` is set when a ".." finds no part of its own to remove: none at
// all, or only the "." the path starts with.
std::string foldParts(const std::string& path, bool& climbed) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (first || (!parts.empty() && parts.back() == "..")) {
                parts.push_back(part);
            } else {
                if (parts.empty() || (parts.size() == 1 && parts.back() == ".")) climbed = true;
                if (!parts.empty()) parts.pop_back();
            }
        } else if (part == ".") {
            if (first) parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string AssetManifest::resolvePath(const std::string& input) {
    std::string path = withForwardSlashes(input);
    std::size_t colon = path.find(':');
    if (path.rfind("http", 0) == 0 && colon != std::string::npos) {
        // "scheme://" keeps its two slashes.
        std::size_t keep = std::min(path.size(), colon + 3);
        path = path.substr(0, keep) + mergeSlashes(path.substr(keep));
    } else {
        path = mergeSlashes(path);
    }

    if (path.find("./") == std::string::npos) return path;
    bool climbed = false;
    return foldParts(path, climbed);
}

bool AssetManifest::staysInside(const std::string& input) {
    std::string path = withForwardSlashes(input);
    if (path.empty()) return true;
    // "/etc", "//host/share", "C:/", "C:x".
    if (path[0] == '/') return false;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    while (path.find("//") != std::string::npos) path = mergeSlashes(path);
    // Resolved under the folder ("./") as the manifest's paths are, where a
    // ".." past the start would silently be dropped.
    bool climbed = false;
    foldParts("./" + path, climbed);
    return !climbed;
}

}  // namespace platform
