/*
 * Reads whole files into memory under a size limit per kind, and gives read-only bytes that are
 * either held in memory or read on demand from a descriptor kept open. On Unix, openRegular
 * refuses anything but a regular file before and after opening it, and readOpen reads the size it
 * was given and then probes for more. Elsewhere std::filesystem and an ifstream make the same
 * checks, with one extra byte as the probe. The reason string runs through all of it: "" means the
 * file is not there, so FileBytes::read can return it as the Expected's error and readOrSay prints
 * only reasons that are not empty. SharedBytes::ofFile keeps a non-empty file's descriptor for
 * readAt and holds any other bytes in a vector.
 */
#include "platform/core/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/core/LargePages.h"

namespace platform {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The switch has no default, so the last return covers a value outside the enumerators.
const char* nameOf(FileKind kind) {
    switch (kind) {
        case FileKind::Picture:
            return "a picture";
        case FileKind::Text:
            return "a text file";
        case FileKind::Sound:
            return "a sound";
        case FileKind::Font:
            return "a font";
        case FileKind::Bundle:
            return "a bundle";
        case FileKind::Binary:
            return "a binary file";
    }
    return "a file";
}

// The limit is shown in whole MiB: for Text, (16 << 20) >> 20 gives 16, so a 20000000-byte file
// reads "it is 20000000 bytes, more than the 16 MiB a text file may have".
std::string tooLarge(std::uintmax_t size, FileKind kind) {
    return "it is " + std::to_string(size) + " bytes, more than the " + std::to_string(FileBytes::limitOf(kind) >> 20) +
           " MiB " + nameOf(kind) + " may have";
}

std::string holdsMore(std::uintmax_t size) {
    return "it holds more than the " + std::to_string(size) +
           " bytes its size says: it grows while it is read, or it is a file of the system with no real size";
}

#if defined(__unix__)

// Opens a regular file for reading. A pipe, a device or a folder is refused
// before it is opened, so nothing waits on a writer or wakes a device; the
// file opened is checked again, in case it was replaced in between. -1 when
// refused or not there, `why` then saying which ("" for not there).
int openRegular(const std::string& path, struct stat& st, std::string& why) {
    // Cleared first so that a path that is not there leaves "", which read and readOrSay take as
    // plain absence.
    why.clear();
    if (path.empty()) return -1;
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file or a missing folder on the way is absence, with no reason; any other
        // failure, such as no permission, is a refusal.
        if (errno != ENOENT && errno != ENOTDIR) why = std::string("it cannot be looked at (") + std::strerror(errno) + ")";
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a pipe that took the path's place after stat, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return -1;
    }
    // Checks the file actually opened, and leaves its size in st for the caller's limit check.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "it is not a regular file";
        return -1;
    }
    return fd;
}

// Reads an open file of `size` bytes, then tries for more: a file that
// gives more than its size says is refused. The try asks for a whole page,
// as some files of the system take nothing smaller.
std::optional<Bytes> readOpen(int fd, std::uintmax_t size, std::string& why) {
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    // The hint is given after reserve, so it covers the buffer that resize then fills without
    // reallocating.
    adviseLargePages(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    auto readSome = [&](std::uint8_t* into, std::size_t room) {
        ssize_t n;
        // A read cut off by a signal is retried rather than taken as an error.
        do n = ::read(fd, into, room);
        while (n < 0 && errno == EINTR);
        if (n < 0) why = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return n;
    };
    while (got < bytes.size()) {
        const ssize_t n = readSome(bytes.data() + got, bytes.size() - got);
        if (n < 0) return std::nullopt;
        // A file that shrank since stat ends early; the bytes are cut to what was read at the end.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The probe runs only when the stated size was read in full.
    if (got == bytes.size()) {
        std::uint8_t more[4096];
        const ssize_t n = readSome(more, sizeof more);
        if (n < 0) return std::nullopt;
        if (n > 0) {
            why = holdsMore(size);
            return std::nullopt;
        }
    }
    bytes.resize(got);
    return bytes;
}

std::optional<Bytes> readFile(const std::string& path, FileKind kind, std::string& why) {
    struct stat st {};
    const int fd = openRegular(path, st, why);
    if (fd < 0) return std::nullopt;
    std::optional<Bytes> bytes;
    // The limit is checked before any byte is read.
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > FileBytes::limitOf(kind))
        why = tooLarge(size, kind);
    else
        bytes = readOpen(fd, size, why);
    ::close(fd);
    return bytes;
}

#else

std::optional<Bytes> readFile(const std::string& path, FileKind kind, std::string& why) {
    why.clear();
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return std::nullopt;
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = std::filesystem::is_directory(path, ec) ? "it is a folder" : "it is not a regular file";
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        why = "its size cannot be read (" + ec.message() + ")";
        return std::nullopt;
    }
    if (size > FileBytes::limitOf(kind)) {
        why = tooLarge(size, kind);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "it cannot be opened";
        return std::nullopt;
    }
    // One byte more than the size, so a buffer read full shows that the file holds more: for a
    // size of 10, a gcount of 11 is refused.
    Bytes bytes(static_cast<std::size_t>(size) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // bad(), not fail(): a read that reaches the end first sets failbit, and that is the expected
    // case here.
    if (in.bad()) {
        why = "it cannot be read";
        return std::nullopt;
    }
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > size) {
        why = holdsMore(size);
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

#endif

}  // namespace

std::uintmax_t FileBytes::limitOf(FileKind kind) {
    switch (kind) {
        case FileKind::Picture:
            return kPictureBytes;
        case FileKind::Text:
            return kTextBytes;
        case FileKind::Sound:
            return kSoundBytes;
        case FileKind::Font:
            return kFontBytes;
        case FileKind::Bundle:
            return kBundleBytes;
        case FileKind::Binary:
            return kBinaryBytes;
    }
    return kTextBytes;
}

Expected<Bytes> FileBytes::read(const std::string& path, FileKind kind) {
    std::string why;
    std::optional<Bytes> bytes = readFile(path, kind, why);
    if (!bytes) return Unexpected{std::move(why)};
    return std::move(*bytes);
}

std::optional<Bytes> FileBytes::readOrSay(const std::string& path, FileKind kind) {
    Expected<Bytes> bytes = read(path, kind);
    if (!bytes) {
        // A file that is not there is passed over in silence.
        if (!bytes.error().empty()) sayRefused(path, bytes.error());
        return std::nullopt;
    }
    return std::move(*bytes);
}

void FileBytes::sayRefused(const std::string& path, const std::string& why) {
    std::cerr << path << " is not read: " << why << std::endl;
}

std::shared_ptr<const SharedBytes> SharedBytes::of(std::vector<std::uint8_t> bytes) {
    std::shared_ptr<SharedBytes> b(new SharedBytes());
    b->held_ = std::move(bytes);
    // data_ points into held_, which is never changed afterwards, so the pointer stays valid for
    // the object's life.
    b->data_ = b->held_.data();
    b->size_ = b->held_.size();
    return b;
}

Expected<std::shared_ptr<const SharedBytes>> SharedBytes::ofFile(const std::string& path, FileKind kind) {
    std::string why;
    std::optional<Bytes> bytes;
#if defined(__unix__)
    struct stat st {};
    const int fd = openRegular(path, st, why);
    // A file that is not there gives an empty reason here too.
    if (fd < 0) return Unexpected{std::move(why)};
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > FileBytes::limitOf(kind)) {
        why = tooLarge(size, kind);
    } else if (size > 0) {
        // Kept open, and read where asked; the descriptor stays with the file
        // opened even when another takes its name.
        std::shared_ptr<SharedBytes> b(new SharedBytes());
        // The descriptor now belongs to the object and is closed by its destructor; data_ stays
        // null, so readAt reads through pread.
        b->fd_ = fd;
        b->size_ = static_cast<std::size_t>(size);
        return std::shared_ptr<const SharedBytes>(std::move(b));
    } else {
        // A file that says it is empty is read: one under /proc says so and
        // is then refused for holding more.
        bytes = readOpen(fd, size, why);
    }
    ::close(fd);
#else
    if (auto read = FileBytes::read(path, kind))
        bytes = std::move(*read);
    else
        why = read.error();
#endif
    if (!bytes) return Unexpected{std::move(why)};
    return of(std::move(*bytes));
}

std::size_t SharedBytes::readAt(std::size_t offset, std::uint8_t* into, std::size_t n) const {
    if (offset >= size_ || n == 0) return 0;
    // The count is clamped to what remains: a size of 100, an offset of 90 and an n of 32 copy 10
    // bytes.
    n = std::min(n, size_ - offset);
    if (data_) {
        std::memcpy(into, data_ + offset, n);
        return n;
    }
    std::size_t got = 0;
#if defined(__unix__)
    while (got < n) {
        // pread leaves the descriptor's own offset unchanged, so users who share the object need
        // no seek between their reads.
        const ssize_t r = ::pread(fd_, into + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        // A return of 0 means the file was cut short after it was opened; the count comes back
        // smaller than asked.
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
#endif
    return got;
}

std::optional<Bytes> SharedBytes::copy() const {
    if (data_) return Bytes(data_, data_ + size_);
    Bytes bytes(size_);
    // A short read means the file lost bytes since it was opened.
    if (readAt(0, bytes.data(), size_) != size_) return std::nullopt;
    return bytes;
}

SharedBytes::~SharedBytes() {
#if defined(__unix__)
    if (fd_ >= 0) ::close(fd_);
#endif
}

}  // namespace platform
