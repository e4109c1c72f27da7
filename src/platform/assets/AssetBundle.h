#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The entries of a zip archive, read from its local headers alone (the
// central directory is never consulted). Stored and DEFLATE entries, data
// descriptors (with or without their signature, after deflated data or after
// stored data of a size only they give), Zip64 sizes and UTF-8 names are
// accepted; encryption, other compression methods and malformed headers are
// not.
class AssetBundle {
public:
    // Entry name to uncompressed bytes; a name that occurs twice keeps the later data.
    std::map<std::string, std::vector<std::uint8_t>> data;
    // Entry names in archive order, repeats included.
    std::vector<std::string> paths;

    // Upper bounds on what one archive may inflate to, so a hostile archive
    // cannot exhaust memory.
    struct Limits {
        std::size_t entryBytes = std::size_t(256) << 20;
        std::size_t totalBytes = std::size_t(512) << 20;
    };

    // Builds a bundle from archive bytes. Throws std::runtime_error with the
    // reason ("Invalid Zip Data", "Unsupported flags N", "Unsupported
    // compression N", "Invalid extra fields data", or a truncation or size
    // complaint) when the archive cannot be read.
    static AssetBundle fromBytes(const std::vector<std::uint8_t>& bytes, const Limits& limits);
    static AssetBundle fromBytes(const std::vector<std::uint8_t>& bytes) { return fromBytes(bytes, Limits()); }

    // Reads a whole archive file; nothing when the file cannot be read.
    // Throws like fromBytes when it is read but is no acceptable archive.
    static std::optional<AssetBundle> loadFromFile(const std::string& path);
};

}  // namespace platform
