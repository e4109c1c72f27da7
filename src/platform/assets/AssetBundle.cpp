#include "platform/assets/AssetBundle.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include <zlib.h>

#include "platform/core/FileBytes.h"

namespace platform {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr std::uint32_t kCentralHeader = 0x02014B50;
constexpr std::uint32_t kEndRecord = 0x06054B50;
constexpr std::uint32_t kDescriptor = 0x08074B50;

constexpr std::uint16_t kZip64Extra = 0x0001;
// A header size that stands for the 8-byte size in the Zip64 extra field.
constexpr std::uint64_t kSizeInZip64 = 0xFFFFFFFF;

constexpr std::uint16_t kFlagDescriptor = 0x0008;
// Compression options (0x0002, 0x0004), data descriptor (0x0008) and UTF-8 name (0x0800).
constexpr std::uint16_t kAllowedFlags = 0x0002 | 0x0004 | kFlagDescriptor | 0x0800;

constexpr std::size_t kInflateStep = 65536;
// How much compressed input is handed to the inflater at a time.
constexpr std::size_t kInflateInput = 65536;

std::runtime_error truncated() { return std::runtime_error("Truncated Zip Data"); }

std::string sizeText(std::size_t bytes) {
    if (bytes % (std::size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// How an inflation ended badly.
enum class InflateFault { None, TooLarge, Truncated, Damaged };

// What reading an archive's file says once the file no longer holds the
// bytes it held when it was opened.
struct CutShort : std::runtime_error {
    CutShort() : std::runtime_error("the file was cut short or cannot be read since it was opened") {}
};

// An archive's bytes by position: in place when the archive is held in
// memory, else read from its file a window at a time. A file cut short since
// it was opened no longer holds what its size promised: that throws.
class ArchiveBytes {
public:
    explicit ArchiveBytes(const SharedBytes& archive) : archive_(archive), held_(archive.data()) {}

    std::size_t size() const { return archive_.size(); }

    // The `n` bytes at `at`, which the caller has found inside the archive;
    // valid until the next call.
    const std::uint8_t* at(std::size_t at, std::size_t n) {
        if (held_) return held_ + at;
        if (at >= windowAt_ && n <= window_.size() && at - windowAt_ <= window_.size() - n)
            return window_.data() + (at - windowAt_);
        const std::size_t length = std::min(std::max(n, kWindow), size() - at);
        window_.resize(length);
        windowAt_ = at;
        window_.resize(archive_.readAt(at, window_.data(), length));
        if (window_.size() < n) throw CutShort();
        return window_.data();
    }

private:
    static constexpr std::size_t kWindow = 65536;
    const SharedBytes& archive_;
    const std::uint8_t* held_;
    Bytes window_;
    std::size_t windowAt_ = 0;
};

// Inflates a raw DEFLATE stream (no zlib or gzip wrapper) of the `length`
// bytes at `from` until it ends, at most `limit` bytes of output, into `out`
// (with room reserved for `expect` bytes), or, without `out`, only to learn
// where the stream ends and what it inflates to. `consumed` receives the
// compressed length, `produced` the inflated one.
InflateFault inflateRaw(ArchiveBytes& input, std::size_t from, std::size_t length, std::size_t limit, Bytes* out,
                        std::uint64_t expect, std::size_t& consumed, std::size_t& produced) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw std::runtime_error("Cannot start decompression");
    struct End {
        z_stream& zs;
        ~End() { inflateEnd(&zs); }
    } end{zs};

    std::size_t given = 0;  // of the input handed to the stream so far
    // Room for what the header says, and never for more than the limit and
    // one step: an entry that passes the limit is refused the step after.
    Bytes scratch;
    const std::size_t most = limit + kInflateStep;
    if (!out)
        scratch.resize(kInflateStep);
    else
        out->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expect, limit)) + kInflateStep);
    produced = 0;
    while (true) {
        if (produced > limit) return InflateFault::TooLarge;
        if (zs.avail_in == 0 && given < length) {
            const std::size_t piece = std::min<std::size_t>(length - given, kInflateInput);
            zs.next_in = const_cast<Bytes::value_type*>(input.at(from + given, piece));
            zs.avail_in = static_cast<uInt>(piece);
            given += piece;
        }
        Bytes::value_type* at = scratch.data();
        if (out) {
            const std::size_t needed = produced + kInflateStep;
            if (needed > out->capacity()) out->reserve(std::min(std::max(out->capacity() * 2, needed), most));
            out->resize(needed);
            at = out->data() + produced;
        }
        zs.next_out = at;
        zs.avail_out = static_cast<uInt>(kInflateStep);
        int rc = inflate(&zs, Z_NO_FLUSH);
        produced += kInflateStep - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // No progress possible: the input ended before the stream did.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && given < length) continue;
        if (rc == Z_BUF_ERROR) return InflateFault::Truncated;
        return InflateFault::Damaged;
    }
    if (produced > limit) return InflateFault::TooLarge;
    consumed = zs.total_in;
    if (out) {
        out->resize(produced);
        if (out->capacity() - produced > kInflateStep) out->shrink_to_fit();
    }
    return InflateFault::None;
}

class ZipReader {
public:
    ZipReader(ArchiveBytes& bytes, std::size_t entryLimit) : b_(bytes), n_(bytes.size()), entryLimit_(entryLimit) {}

    struct Entry {
        std::string name;
        std::size_t offset = 0;
        std::size_t length = 0;
        std::uint64_t declared = 0;
        bool deflated = false;
    };

    std::vector<Entry> readEntries() {
        std::vector<Entry> entries;
        while (true) {
            std::uint32_t signature = u32();
            if (signature == kCentralHeader || signature == kEndRecord) break;
            if (signature != kLocalHeader) throw std::runtime_error("Invalid Zip Data");
            entries.push_back(readEntry());
        }
        return entries;
    }

private:
    Entry readEntry() {
        u16();  // version needed
        std::uint16_t flags = u16();
        if (flags & ~kAllowedFlags) throw std::runtime_error("Unsupported flags " + std::to_string(flags));
        std::uint16_t method = u16();
        if (method != 0 && method != 8)
            throw std::runtime_error("Unsupported compression " + std::to_string(method));
        u16();  // modification time
        u16();  // modification date
        u32();  // CRC-32, not verified
        std::uint64_t compressedSize = u32();
        std::uint64_t uncompressedSize = u32();
        std::uint16_t nameLength = u16();
        std::uint16_t extraLength = u16();

        Entry entry;
        need(nameLength);
        entry.name.assign(reinterpret_cast<const char*>(b_.at(pos_, nameLength)), nameLength);
        pos_ += nameLength;
        need(extraLength);
        const bool zip64 = readExtraFields(pos_, extraLength, compressedSize, uncompressedSize);
        pos_ += extraLength;
        entry.declared = uncompressedSize;
        entry.deflated = method == 8;

        if (flags & kFlagDescriptor) {
            if (method == 8) {
                // Only inflating the stream finds where it ends; what it
                // inflates to is thrown away and made again when read.
                std::size_t consumed = 0, produced = 0;
                switch (inflateRaw(b_, pos_, n_ - pos_, entryLimit_, nullptr, 0, consumed, produced)) {
                    case InflateFault::None:
                        break;
                    case InflateFault::TooLarge:
                        throw std::runtime_error("Zip entry \"" + entry.name + "\" inflates to more than " +
                                                 sizeText(entryLimit_));
                    case InflateFault::Truncated:
                        throw truncated();
                    case InflateFault::Damaged:
                        throw std::runtime_error("Invalid compressed data");
                }
                entry.offset = pos_;
                entry.length = consumed;
                entry.declared = produced;
                pos_ += consumed;
            } else if (compressedSize == 0) {
                // Written by a tool that could not seek back: the size is
                // only in the descriptor after the data.
                entry.offset = pos_;
                entry.length = lengthUntilDescriptor(zip64);
                entry.declared = entry.length;
                return entry;
            } else {
                take(entry, compressedSize);
            }
            skipDescriptor(zip64);
        } else {
            take(entry, compressedSize);
        }
        return entry;
    }

    // Checks that the extra field is a list of (2-byte id, 2-byte length,
    // data) records filling it exactly. A Zip64 record (id 1) holds the real
    // sizes of a header that says 0xFFFFFFFF: both, uncompressed first, or
    // only the one that is 0xFFFFFFFF. Returns whether there is one, since
    // it also makes the sizes of a data descriptor 8 bytes wide.
    bool readExtraFields(std::size_t at, std::size_t length, std::uint64_t& compressedSize,
                         std::uint64_t& uncompressedSize) const {
        bool zip64 = false;
        while (length > 0) {
            if (length < 4) throw std::runtime_error("Invalid extra fields data");
            const std::uint8_t* record = b_.at(at, 4);
            std::size_t id = record[0] | (record[1] << 8);
            std::size_t size = record[2] | (record[3] << 8);
            if (length - 4 < size) throw std::runtime_error("Invalid extra fields data");
            if (id == kZip64Extra) {
                zip64 = true;
                const std::size_t data = at + 4;
                if (size >= 16) {
                    if (uncompressedSize == kSizeInZip64) uncompressedSize = u64At(data);
                    if (compressedSize == kSizeInZip64) compressedSize = u64At(data + 8);
                } else if (size >= 8) {
                    if (uncompressedSize == kSizeInZip64)
                        uncompressedSize = u64At(data);
                    else if (compressedSize == kSizeInZip64)
                        compressedSize = u64At(data);
                }
            }
            at += 4 + size;
            length -= 4 + size;
        }
        return zip64;
    }

    // The data descriptor after an entry's data: an optional signature, the
    // CRC, then both sizes, 8 bytes wide after a Zip64 header.
    void skipDescriptor(bool zip64) {
        std::uint32_t crc = u32();
        if (crc == kDescriptor) u32();  // the signature is optional; the CRC follows it
        need(zip64 ? 16 : 8);
        pos_ += zip64 ? 16 : 8;
    }

    // The length of the descriptor at `at` (signature included) when it
    // declares a stored entry of `length` bytes with checksum `crc`; 0 when it
    // does not. The width its header implies is tried first.
    std::size_t descriptorFits(std::size_t at, std::uint64_t length, std::uint32_t crc, bool zip64) const {
        if (u32At(at + 4) != crc) return 0;
        for (bool wide : {zip64, !zip64}) {
            const std::size_t size = wide ? 24 : 16;
            if (n_ - at < size) continue;
            const std::uint64_t compressed = wide ? u64At(at + 8) : u32At(at + 8);
            const std::uint64_t uncompressed = wide ? u64At(at + 16) : u32At(at + 12);
            if (compressed == length && uncompressed == length) return size;
        }
        return 0;
    }

    // The data of a stored entry whose size is known only from the descriptor
    // that follows it: the first descriptor signature whose declared size
    // and CRC fit the bytes before it ends the data. Without one, only an
    // empty entry, its descriptor (all zeros) following at once without a
    // signature, is read; anything else is refused, so that each byte is
    // searched once.
    std::size_t lengthUntilDescriptor(bool zip64) {
        const std::size_t start = pos_;
        std::uint32_t crc = crc32(0, nullptr, 0);
        std::size_t summed = start;  // the CRC covers [start, summed)
        for (std::size_t at = start; n_ - at >= 16; ++at) {
            if (u32At(at) != kDescriptor) continue;
            crc = crc32Over(crc, summed, at);
            summed = at;
            if (std::size_t size = descriptorFits(at, at - start, crc, zip64)) {
                pos_ = at + size;
                return at - start;
            }
        }
        const std::size_t size = zip64 ? 20 : 12;
        need(size);
        const std::uint8_t* descriptor = b_.at(pos_, size);
        if (std::any_of(descriptor, descriptor + size, [](std::uint8_t b) { return b != 0; }))
            throw std::runtime_error("Invalid Zip Data");
        pos_ += size;
        return 0;
    }

    std::uint32_t crc32Over(std::uint32_t crc, std::size_t from, std::size_t to) const {
        while (from < to) {
            const uInt n = static_cast<uInt>(std::min<std::size_t>(to - from, kInflateInput));
            crc = static_cast<std::uint32_t>(crc32(crc, b_.at(from, n), n));
            from += n;
        }
        return crc;
    }

    void need(std::uint64_t n) const {
        if (n_ - pos_ < n) throw truncated();
    }
    std::uint16_t u16() {
        need(2);
        const std::uint8_t* b = b_.at(pos_, 2);
        std::uint16_t v = b[0] | (b[1] << 8);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = u32At(pos_);
        pos_ += 4;
        return v;
    }
    // Little-endian values at a position the caller has checked.
    std::uint32_t u32At(std::size_t at) const {
        const std::uint8_t* b = b_.at(at, 4);
        return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
               (std::uint32_t(b[3]) << 24);
    }
    std::uint64_t u64At(std::size_t at) const { return u32At(at) | (std::uint64_t(u32At(at + 4)) << 32); }
    void take(Entry& entry, std::uint64_t n) {
        need(n);
        entry.offset = pos_;
        entry.length = static_cast<std::size_t>(n);
        pos_ += static_cast<std::size_t>(n);
    }

    ArchiveBytes& b_;
    std::size_t n_;
    std::size_t entryLimit_;
    std::size_t pos_ = 0;
};

}  // namespace

AssetBundle AssetBundle::fromBytes(std::shared_ptr<const SharedBytes> archive, const Limits& limits) {
    AssetBundle bundle;
    bundle.archive_ = archive ? std::move(archive) : SharedBytes::of({});
    bundle.limits_ = limits;
    ArchiveBytes bytes(*bundle.archive_);
    ZipReader reader(bytes, limits.entryBytes);
    for (ZipReader::Entry& entry : reader.readEntries()) {
        bundle.entries_[entry.name] = {entry.offset, entry.length, entry.declared, entry.deflated};
        bundle.paths.push_back(std::move(entry.name));
    }
    return bundle;
}

AssetBundle AssetBundle::fromBytes(const Bytes& bytes, const Limits& limits) {
    return fromBytes(SharedBytes::of(bytes), limits);
}

std::optional<AssetBundle::Bytes> AssetBundle::read(const std::string& name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    const Entry& entry = it->second;
    const std::string what = "Zip entry \"" + name + "\"" + (source.empty() ? "" : " of " + source);
    const std::string tooLarge = what + " is larger than " + sizeText(limits_.entryBytes) + "; it is not read";
    const std::string unreadable = what + " cannot be read: " + CutShort().what();
    const std::size_t room = limits_.totalBytes - std::min(inflated_, limits_.totalBytes);
    const std::size_t most = std::min(limits_.entryBytes, room);
    auto counted = [&](Bytes bytes) {
        inflated_ += bytes.size();
        return bytes;
    };
    auto refuse = [&]() -> std::runtime_error {
        if (most < limits_.entryBytes)
            return std::runtime_error(what + " would take the entries read from the archive past " +
                                      sizeText(limits_.totalBytes) + " in all; it is not read");
        return std::runtime_error(tooLarge);
    };
    if (!entry.deflated) {
        if (entry.length > most) throw refuse();
        Bytes stored(entry.length);
        if (archive_->readAt(entry.offset, stored.data(), entry.length) != entry.length)
            throw std::runtime_error(unreadable);
        return counted(std::move(stored));
    }
    Bytes out;
    std::size_t consumed = 0, produced = 0;
    ArchiveBytes bytes(*archive_);
    InflateFault fault;
    try {
        fault = inflateRaw(bytes, entry.offset, entry.length, most, &out, entry.declared, consumed, produced);
    } catch (const CutShort&) {
        throw std::runtime_error(unreadable);
    }
    switch (fault) {
        case InflateFault::None:
            return counted(std::move(out));
        case InflateFault::TooLarge:
            throw refuse();
        case InflateFault::Truncated:
            throw std::runtime_error(what + " is cut short; it is not read");
        case InflateFault::Damaged:
            break;
    }
    throw std::runtime_error(what + " is damaged; it is not read");
}

Expected<AssetBundle> AssetBundle::loadFromFile(const std::string& path) {
    auto bytes = SharedBytes::ofFile(path, FileKind::Bundle);
    if (!bytes) return Unexpected{bytes.error()};
    AssetBundle bundle = fromBytes(std::move(*bytes), Limits());
    bundle.source = path;
    return bundle;
}

}  // namespace platform
