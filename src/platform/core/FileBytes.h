#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Expected.h"

namespace platform {

// What a file is read as. Each kind has a size limit far above any real
// game's file of that kind, so that no file (a sparse file of a gigabyte, a
// file of the system that never ends) can fill the memory or hold the
// player up while it is read.
enum class FileKind { Picture, Text, Sound, Font, Bundle, Binary };

// Whole-file reads, bounded, for every service that loads a file.
class FileBytes {
public:
    static constexpr std::uintmax_t kPictureBytes = std::uintmax_t(64) << 20;
    static constexpr std::uintmax_t kTextBytes = std::uintmax_t(16) << 20;
    static constexpr std::uintmax_t kSoundBytes = std::uintmax_t(64) << 20;
    static constexpr std::uintmax_t kFontBytes = std::uintmax_t(256) << 20;
    static constexpr std::uintmax_t kBundleBytes = std::uintmax_t(256) << 20;
    // Bytes of no known kind (an asset of type "BINARY" asked for as bytes):
    // as much as one entry of a bundle may inflate to.
    static constexpr std::uintmax_t kBinaryBytes = std::uintmax_t(64) << 20;
    static std::uintmax_t limitOf(FileKind kind);

    // The file's bytes. Nothing when the file is not there, or when it is
    // refused: it is not a regular file (a folder, a device, a pipe), it
    // cannot be opened, its size passes the limit of its kind (looked at
    // before anything is read), or it holds more than its size says (it
    // grows while read, or it is a file of the system with no real size, such
    // as those under /proc). The reason is then "" for a file that is not
    // there and a few words on the refusal otherwise ("it is a folder",
    // "it is 1000 MB, larger than ...").
    static Expected<std::vector<std::uint8_t>> read(const std::string& path, FileKind kind);
    // As read, and a file that is there but refused is named, with the
    // reason, in one line on standard error.
    static std::optional<std::vector<std::uint8_t>> readOrSay(const std::string& path, FileKind kind);
    // The line readOrSay writes for a refused file.
    static void sayRefused(const std::string& path, const std::string& why);
};

// Read-only bytes that several users share: bytes held in memory, or a file
// kept open and read where its bytes are asked for (a font of several
// megabytes whose text needs a few hundred glyphs, a bundle whose entries are
// read one by one). A file is never mapped into memory: one cut short or
// rewritten while the player runs then gives reads that come up short, not a
// fault that ends the process.
class SharedBytes {
public:
    static std::shared_ptr<const SharedBytes> of(std::vector<std::uint8_t> bytes);
    // The file opened, under the same rules (and with the same reasons) as
    // FileBytes::read; where the system cannot keep it open, its bytes read
    // into memory. A value given is never null.
    static Expected<std::shared_ptr<const SharedBytes>> ofFile(const std::string& path,
                                                                FileKind kind = FileKind::Font);

    SharedBytes(const SharedBytes&) = delete;
    SharedBytes& operator=(const SharedBytes&) = delete;
    ~SharedBytes();

    // The bytes in place when they are held in memory; null for a file.
    const std::uint8_t* data() const { return data_; }
    // The size they had when they were opened.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Copies up to `n` bytes from `offset` into `into` and gives how many it
    // copied: fewer than asked only past the end, or where the file has been
    // cut short (or cannot be read) since it was opened.
    std::size_t readAt(std::size_t offset, std::uint8_t* into, std::size_t n) const;
    // All the bytes, copied; nothing when the file no longer holds them all.
    std::optional<std::vector<std::uint8_t>> copy() const;

private:
    SharedBytes() = default;
    std::vector<std::uint8_t> held_;
    int fd_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
