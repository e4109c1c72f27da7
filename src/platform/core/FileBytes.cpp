#include "platform/core/FileBytes.h"

#include <filesystem>
#include <fstream>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

std::shared_ptr<const SharedBytes> SharedBytes::of(std::vector<std::uint8_t> bytes) {
    std::shared_ptr<SharedBytes> b(new SharedBytes());
    b->held_ = std::move(bytes);
    b->data_ = b->held_.data();
    b->size_ = b->held_.size();
    return b;
}

std::shared_ptr<const SharedBytes> SharedBytes::ofFile(const std::string& path) {
#if defined(__unix__)
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* mapping = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uintmax_t>(st.st_size) <= kMaxFileBytes)
        mapping = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapping != MAP_FAILED) {
        std::shared_ptr<SharedBytes> b(new SharedBytes());
        b->mapping_ = mapping;
        b->data_ = static_cast<const std::uint8_t*>(mapping);
        b->size_ = static_cast<std::size_t>(st.st_size);
        return b;
    }
#endif
    auto bytes = FileBytes::read(path);
    return bytes ? of(std::move(*bytes)) : nullptr;
}

SharedBytes::~SharedBytes() {
#if defined(__unix__)
    if (mapping_) ::munmap(mapping_, size_);
#endif
}

}  // namespace platform
