#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Expected.h"

namespace platform {

class SharedBytes;

// The entries of a zip archive, read from its local headers alone (the
// central directory is never consulted). Stored and DEFLATE entries, data
// descriptors (with or without their signature, after deflated data or after
// stored data of a size only they give), Zip64 sizes and UTF-8 names are
// accepted; encryption, other compression methods and malformed headers are
// not.
//
// The archive's file is kept open (or its bytes kept), and an entry is read
// and inflated only when it is asked for, so entries nobody asks for cost
// nothing. A file cut short or rewritten since it was opened gives entries
// that cannot be read, each with its own error. An entry that would inflate
// to more than the limit is refused when it is read; so is one whose data is
// damaged.
class AssetBundle {
public:
    using Bytes = std::vector<std::uint8_t>;

    // What one entry may inflate to: room for any picture a bitmap may
    // hold, and far more than any other file of a game.
    static constexpr std::size_t kEntryBytes = std::size_t(64) << 20;
    // What all the entries read from one archive may inflate to together:
    // what is read stays in the library's caches, so a thousand entries
    // within the limit each cannot fill the memory either.
    static constexpr std::size_t kTotalBytes = std::size_t(512) << 20;
    struct Limits {
        std::size_t entryBytes = kEntryBytes;
        std::size_t totalBytes = kTotalBytes;
    };

    // Entry names in archive order, repeats included.
    std::vector<std::string> paths;
    // Where the archive came from, for messages: its file, or "" for bytes.
    std::string source;

    bool contains(const std::string& name) const { return entries_.count(name) != 0; }
    // The entry's uncompressed bytes (a name that occurs twice gives the
    // later entry), inflated now; nothing when there is no such entry.
    // Throws std::runtime_error naming the entry and the archive when it
    // inflates past the limit, takes the entries read past their total, its
    // data is damaged, or the file no longer holds it.
    std::optional<Bytes> read(const std::string& name) const;

    // Walks an archive's headers. Throws std::runtime_error with the reason
    // ("Invalid Zip Data", "Unsupported flags N", "Unsupported compression
    // N", "Invalid extra fields data", or a truncation or size complaint)
    // when the archive cannot be read. A streamed entry (its size only in the
    // descriptor after it) is inflated once to find where it ends, so one
    // beyond the limit refuses the whole archive.
    static AssetBundle fromBytes(std::shared_ptr<const SharedBytes> archive, const Limits& limits);
    static AssetBundle fromBytes(const Bytes& bytes, const Limits& limits);
    static AssetBundle fromBytes(const Bytes& bytes) { return fromBytes(bytes, Limits()); }

    // Opens an archive file (a bundle's limit, FileKind::Bundle) and walks it;
    // nothing when the file cannot be read, with the reason ("" for a file
    // that is not there). Throws like fromBytes when it is read but is no
    // acceptable archive.
    static Expected<AssetBundle> loadFromFile(const std::string& path);

private:
    struct Entry {
        std::size_t offset = 0;      // of the entry's data in the archive
        std::size_t length = 0;      // of the stored or deflated data
        std::uint64_t declared = 0;  // uncompressed size the header gives
        bool deflated = false;
    };
    std::shared_ptr<const SharedBytes> archive_;
    std::map<std::string, Entry> entries_;
    Limits limits_;
    mutable std::size_t inflated_ = 0;  // by the entries read so far
};

}  // namespace platform
