#include "F_SAVE_LOAD.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/FileBytes.h"

namespace fs = std::filesystem;

const std::string F_SAVE_LOAD::_saveDir = "Save/";
const std::string F_SAVE_LOAD::_saveExp = ".dat";

namespace {

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
    auto bytes = platform::FileBytes::read(path);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

// Writes all bytes to a new file and flushes them to the disk.
bool writeDurably(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

std::string F_SAVE_LOAD::Load(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(_saveDir + name + _saveExp, bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
}

void F_SAVE_LOAD::Save(const std::string& name, const std::string& text) {
    CheckDir2Make4path(_saveDir);
    const std::string path = _saveDir + name + _saveExp;
    const std::string temp = path + ".tmp";
    if (!writeDurably(temp, text)) {
        ::unlink(temp.c_str());
        return;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    // Make the rename itself durable.
    int dir = ::open(_saveDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void F_SAVE_LOAD::CheckDir2Make4path(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = path.find('/', start)) != std::string::npos; start = at + 1)
        parts.push_back(path.substr(start, at - start));
    parts.push_back(path.substr(start));
    std::size_t count = parts.size();
    if (path.empty() || path.back() != '/') --count;  // the last part names a file
    std::string prefix;
    for (std::size_t i = 0; i < count; ++i) {
        CheckDir2Make(prefix + parts[i]);
        prefix += parts[i] + "/";
    }
}

void F_SAVE_LOAD::CheckDir2Make(const std::string& path) {
    // "" names the working directory, which is there.
    if (path.empty()) return;
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (fs::exists(st) && fs::is_directory(fs::status(path, ec))) return;
    if (fs::exists(st)) {
        const std::string aside = path + "_";
        if (fs::exists(fs::symlink_status(aside, ec)))
            throw std::runtime_error("cannot create folder " + path + ": a file of that name is in the way and " +
                                     aside + " already exists");
        if (std::rename(path.c_str(), aside.c_str()) != 0)
            throw std::runtime_error("cannot move " + path + " aside to " + aside + ": " + std::strerror(errno));
    }
    if (!fs::create_directory(path, ec) && !fs::is_directory(path))
        throw std::runtime_error("cannot create folder " + path + ": " + ec.message());
}

bool F_SAVE_LOAD::CheckFile(const std::string& path) {
    // A link counts by what it points at, so a dangling one is a missing
    // file and gets the caller's placeholder.
    std::error_code ec;
    return fs::exists(path, ec);
}

platform::BitmapDataPtr F_SAVE_LOAD::getImage(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes)) {
        std::cerr << "picture " << path << " cannot be read; a grey square stands in for it\n";
        return std::make_shared<platform::BitmapData>(100, 100, true, 0xCCCCCCCC);
    }
    std::string why;
    platform::BitmapDataPtr decoded = platform::BitmapData::fromBytes(bytes, &why);
    if (decoded) return decoded;
    std::cerr << "picture " << path << " shows as nothing: " << why << "\n";
    return std::make_shared<platform::BitmapData>(0, 0, true, 0);
}
