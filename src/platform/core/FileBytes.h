#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Whole-file reads, bounded, for every service that loads a file.
class FileBytes {
public:
    // The file's bytes, or nothing when it is not a readable regular file (or
    // is larger than any asset we would load: 1 GiB).
    static std::optional<std::vector<std::uint8_t>> read(const std::string& path);
};

// Read-only bytes that several users share: bytes held in memory, or a file
// mapped into memory, whose pages are read in only where they are used (a
// font of several megabytes whose text needs a few hundred glyphs).
class SharedBytes {
public:
    static std::shared_ptr<const SharedBytes> of(std::vector<std::uint8_t> bytes);
    // The file mapped, under the same rules as FileBytes::read; where the
    // system cannot map it, its bytes read into memory.
    static std::shared_ptr<const SharedBytes> ofFile(const std::string& path);

    SharedBytes(const SharedBytes&) = delete;
    SharedBytes& operator=(const SharedBytes&) = delete;
    ~SharedBytes();

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    SharedBytes() = default;
    std::vector<std::uint8_t> held_;
    void* mapping_ = nullptr;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
