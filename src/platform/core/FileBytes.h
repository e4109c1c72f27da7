#pragma once
#include <cstdint>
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

}  // namespace platform
