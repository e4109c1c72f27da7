#include "platform/core/FileBytes.h"

#include <filesystem>
#include <fstream>

namespace platform {

namespace {
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(1) << 30;
}

std::optional<std::vector<std::uint8_t>> FileBytes::read(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) return std::nullopt;

    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    // Read to the end rather than trusting the size: the file may change under us.
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileBytes) return std::nullopt;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace platform
