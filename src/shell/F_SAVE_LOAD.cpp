#include "shell/F_SAVE_LOAD.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/FileBytes.h"

namespace fs = std::filesystem;

const std::string F_SAVE_LOAD::_saveDir = "Save/";
const std::string F_SAVE_LOAD::_saveExp = ".dat";
ssize_t (*F_SAVE_LOAD::writeCall)(int, const void*, std::size_t) = ::write;

namespace {

constexpr std::size_t kRandomLetters = 8;
constexpr std::string_view kTemporaryEnd = ".tmp";

// Letters of the random part of a temporary file's name.
std::string randomSuffix() {
    static std::mt19937_64 generator = [] {
        std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) ^
                             static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (...) {
            // No random device: the clock and the process id still differ.
        }
        return std::mt19937_64(seed);
    }();
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(kRandomLetters, ' ');
    for (char& c : out) c = letters[generator() % (sizeof letters - 1)];
    return out;
}

// Whether `file` is a name that createTemporary gives beside `target` (both
// without folder): target + "." + the random letters + ".tmp".
bool isTemporaryName(const std::string& file, const std::string& target) {
    if (file.size() != target.size() + 1 + kRandomLetters + kTemporaryEnd.size()) return false;
    if (!file.starts_with(target + ".") || !file.ends_with(kTemporaryEnd)) return false;
    for (std::size_t i = target.size() + 1; i < target.size() + 1 + kRandomLetters; ++i)
        if (!std::isalnum(static_cast<unsigned char>(file[i]))) return false;
    return true;
}

// Creates a new temporary file beside `path`: exclusively, so nothing that
// already stands at that name (a file, a link planted there) is opened or
// followed. It stays locked while open, which tells a writer at work from
// one that was stopped. Gives the descriptor, or -1 with errno set.
int createTemporary(const std::string& path, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + "." + randomSuffix() + std::string(kTemporaryEnd);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes every byte and flushes them to the disk. Gives "" or what failed.
std::string writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = F_SAVE_LOAD::writeCall(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        // A write that takes nothing would take nothing the next time too.
        if (n == 0) return "the system wrote no byte";
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return std::strerror(errno);
    return "";
}

// Replaces the file at `path` by `text` through a temporary file renamed over
// it. Gives "" or what failed; on failure the old file is untouched and no
// temporary file is left.
std::string replaceDurably(const std::string& dir, const std::string& path, const std::string& text) {
    std::string temp;
    int fd = createTemporary(path, temp);
    if (fd < 0) return std::strerror(errno);
    std::string failure = writeAll(fd, text);
    // Renamed while still open and locked: closed first, it would look like
    // the file of a writer that stopped to a player starting just then,
    // which removes such files. Its bytes are on the disk already (fsync).
    if (failure.empty() && std::rename(temp.c_str(), path.c_str()) != 0) failure = std::strerror(errno);
    ::close(fd);
    if (!failure.empty()) {
        ::unlink(temp.c_str());
        return failure;
    }
    // Make the rename itself durable.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return "";
}

}  // namespace

std::string F_SAVE_LOAD::Load(const std::string& name) { return Read(name).text; }

F_SAVE_LOAD::SaveFile F_SAVE_LOAD::Read(const std::string& name) {
    const std::string path = _saveDir + name + _saveExp;
    SaveFile file;
    auto unreadable = [&file](std::string why) {
        file.state = SaveFile::State::Unreadable;
        file.why = std::move(why);
        return file;
    };
    // Not blocking, so that a pipe in the file's place is found out, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return file;
        return unreadable(error == ENOENT ? "a link to nothing" : std::strerror(error));
    }
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "a folder";
    else if (!S_ISREG(st.st_mode))
        why = "not a file";
    std::string text;
    char buffer[4096];
    while (why.empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        if (n <= 0) break;
        // Read to the end rather than trusting the size: the file may change under us.
        if (text.size() + static_cast<std::size_t>(n) > kMaxSaveBytes)
            why = "larger than " + std::to_string(kMaxSaveBytes) + " bytes";
        else
            text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!why.empty()) return unreadable(why);
    file.state = SaveFile::State::Read;
    file.text = std::move(text);
    return file;
}

std::string F_SAVE_LOAD::KeepAside(const std::string& name, std::string& why) {
    const std::string path = _saveDir + name + _saveExp;
    constexpr int kMaxKept = 1000;
    for (int n = 0; n < kMaxKept; ++n) {
        std::string aside = path + ".bad";
        if (n > 0) aside += '.' + std::to_string(n);
        // Renamed only where nothing stands, so an earlier file kept aside stays.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot rename without replacing: look first.
            struct stat st {};
            if (::lstat(aside.c_str(), &st) == 0) continue;
            if (std::rename(path.c_str(), aside.c_str()) == 0) return aside;
        }
        why = std::strerror(errno);
        return "";
    }
    why = std::to_string(kMaxKept) + " files are kept aside already";
    return "";
}

void F_SAVE_LOAD::RemoveStaleTemporaries(const std::string& name) {
    const std::string target = name + _saveExp;
    std::error_code ec;
    for (fs::directory_iterator it(_saveDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (!isTemporaryName(file, target)) continue;
        const std::string path = _saveDir + file;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // A writer that still runs holds its lock; one that was stopped holds nothing.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

void F_SAVE_LOAD::Save(const std::string& name, const std::string& text) {
    CheckDir2Make4path(_saveDir);
    const std::string path = _saveDir + name + _saveExp;
    const std::string failure = replaceDurably(_saveDir, path, text);
    if (!failure.empty()) std::cerr << "Cannot write " << path << ": " << failure << std::endl;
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
        std::cerr << "file " << path << " stood where a folder of that name is made; it is kept as " << aside << "\n";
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
    const auto bytes = platform::FileBytes::read(path, platform::FileKind::Picture);
    if (!bytes) {
        const std::string& why = bytes.error();
        std::cerr << "picture " << path << " cannot be read" << (why.empty() ? "" : " (" + why + ")")
                  << "; a grey square stands in for it\n";
        return std::make_shared<platform::BitmapData>(100, 100, true, 0xCCCCCCCC);
    }
    auto decoded = platform::BitmapData::fromBytes(*bytes);
    if (decoded) return *decoded;
    std::cerr << "picture " << path << " shows as nothing: " << decoded.error() << "\n";
    return std::make_shared<platform::BitmapData>(0, 0, true, 0);
}
