#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// The description of an asset library: its class, constructor arguments,
// asset entries and the folder its files lie in. Read from "manifest/*.json"
// files and from the "library.json" entry of bundles.
class AssetManifest {
public:
    std::optional<std::string> name;
    std::optional<std::string> libraryType;
    std::vector<std::string> libraryArgs;
    nlohmann::ordered_json assets = nlohmann::ordered_json::array();  // the entries, each an object
    int version = 2;  // the file's own "version" only chooses how "assets" is written
    std::optional<std::string> rootPath;

    // Parses a manifest text; `root` is the folder holding the manifest (empty
    // inside a bundle). Returns nothing for an empty text. Throws
    // std::runtime_error with the reason when the text is not a JSON object
    // or its "assets" is not (or does not decode to) a list.
    static std::optional<AssetManifest> parse(const std::string& text, const std::string& root = "");

    // Normalizes a file path: backslashes become "/", doubled slashes are
    // merged (keeping a URL's "scheme://"), and "." and ".." parts fold away
    // when the path contains "./".
    static std::string resolvePath(const std::string& path);

    // Whether a path taken from a game's data, relative to the game folder,
    // stays inside that folder: it is not absolute (a leading slash or
    // backslash, or a drive letter) and, resolved under the folder as the
    // manifest's paths are, no ".." climbs above it. Only the text is
    // looked at: a link inside the folder is followed wherever it points.
    static bool staysInside(const std::string& path);

    // A JSON value as text: strings as they are, anything else in its JSON form.
    static std::string textOf(const nlohmann::ordered_json& value);
};

}  // namespace platform
