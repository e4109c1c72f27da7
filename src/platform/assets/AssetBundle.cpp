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

std::runtime_error truncated() { return std::runtime_error("Truncated Zip Data"); }

// What the next entry may inflate to, given what the archive inflated so far.
std::size_t budget(const AssetBundle::Limits& limits, std::size_t used) {
    std::size_t left = limits.totalBytes - std::min(used, limits.totalBytes);
    return std::min(left, limits.entryBytes);
}

// Inflates a raw DEFLATE stream (no zlib or gzip wrapper) until it ends, at
// most `limit` bytes of output. `consumed` receives the compressed length.
Bytes inflateRaw(const std::uint8_t* input, std::size_t length, std::size_t limit, std::size_t& consumed) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw std::runtime_error("Cannot start decompression");
    struct End {
        z_stream& zs;
        ~End() { inflateEnd(&zs); }
    } end{zs};

    zs.next_in = const_cast<Bytes::value_type*>(input);
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(length, UINT_MAX));
    Bytes out;
    while (true) {
        if (out.size() >= limit) throw std::runtime_error("Zip entry too large");
        std::size_t before = out.size();
        out.resize(before + kInflateStep);
        zs.next_out = out.data() + before;
        zs.avail_out = static_cast<uInt>(kInflateStep);
        int rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(before + kInflateStep - zs.avail_out);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // No progress possible: the input ended before the stream did.
        if (rc == Z_BUF_ERROR) throw truncated();
        throw std::runtime_error("Invalid compressed data");
    }
    consumed = zs.total_in;
    out.shrink_to_fit();
    return out;
}

class ZipReader {
public:
    ZipReader(const Bytes& bytes, const AssetBundle::Limits& limits) : b_(bytes), limits_(limits) {}

    struct Entry {
        std::string name;
        Bytes data;
        bool deflated = false;  // still compressed; inflated after all headers are read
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

    // What the entries inflated during reading used up, so the rest can be capped.
    std::size_t inflated() const { return inflated_; }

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
        entry.name.assign(reinterpret_cast<const char*>(b_.data() + pos_), nameLength);
        pos_ += nameLength;
        need(extraLength);
        const bool zip64 = readExtraFields(pos_, extraLength, compressedSize, uncompressedSize);
        pos_ += extraLength;

        if (flags & kFlagDescriptor) {
            if (method == 8) {
                std::size_t consumed = 0;
                entry.data = inflateRaw(b_.data() + pos_, b_.size() - pos_, remainingBudget(), consumed);
                inflated_ += entry.data.size();
                pos_ += consumed;
            } else if (compressedSize == 0) {
                // Written by a tool that could not seek back: the size is
                // only in the descriptor after the data.
                entry.data = takeUntilDescriptor(zip64);
                return entry;
            } else {
                entry.data = take(compressedSize);
            }
            skipDescriptor(zip64);
        } else {
            entry.data = take(compressedSize);
            entry.deflated = method == 8;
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
            std::size_t id = b_[at] | (b_[at + 1] << 8);
            std::size_t size = b_[at + 2] | (b_[at + 3] << 8);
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
            if (b_.size() - at < size) continue;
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
    Bytes takeUntilDescriptor(bool zip64) {
        const std::size_t start = pos_;
        std::uint32_t crc = crc32(0, nullptr, 0);
        std::size_t summed = start;  // the CRC covers [start, summed)
        for (std::size_t at = start; b_.size() - at >= 16; ++at) {
            if (u32At(at) != kDescriptor) continue;
            crc = crc32Over(crc, summed, at);
            summed = at;
            if (std::size_t size = descriptorFits(at, at - start, crc, zip64)) {
                pos_ = at + size;
                return Bytes(b_.begin() + start, b_.begin() + at);
            }
        }
        const std::size_t size = zip64 ? 20 : 12;
        need(size);
        if (std::any_of(b_.begin() + pos_, b_.begin() + pos_ + size, [](std::uint8_t b) { return b != 0; }))
            throw std::runtime_error("Invalid Zip Data");
        pos_ += size;
        return {};
    }

    std::uint32_t crc32Over(std::uint32_t crc, std::size_t from, std::size_t to) const {
        while (from < to) {
            const uInt n = static_cast<uInt>(std::min<std::size_t>(to - from, UINT_MAX));
            crc = static_cast<std::uint32_t>(crc32(crc, b_.data() + from, n));
            from += n;
        }
        return crc;
    }

    std::size_t remainingBudget() const { return budget(limits_, inflated_); }

    void need(std::uint64_t n) const {
        if (b_.size() - pos_ < n) throw truncated();
    }
    std::uint16_t u16() {
        need(2);
        std::uint16_t v = b_[pos_] | (b_[pos_ + 1] << 8);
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
        return std::uint32_t(b_[at]) | (std::uint32_t(b_[at + 1]) << 8) | (std::uint32_t(b_[at + 2]) << 16) |
               (std::uint32_t(b_[at + 3]) << 24);
    }
    std::uint64_t u64At(std::size_t at) const { return u32At(at) | (std::uint64_t(u32At(at + 4)) << 32); }
    Bytes take(std::uint64_t n) {
        need(n);
        Bytes out(b_.begin() + pos_, b_.begin() + pos_ + n);
        pos_ += n;
        return out;
    }

    const Bytes& b_;
    AssetBundle::Limits limits_;
    std::size_t pos_ = 0;
    std::size_t inflated_ = 0;
};

}  // namespace

AssetBundle AssetBundle::fromBytes(const std::vector<std::uint8_t>& bytes, const Limits& limits) {
    ZipReader reader(bytes, limits);
    std::vector<ZipReader::Entry> entries = reader.readEntries();

    AssetBundle bundle;
    std::size_t total = reader.inflated();
    for (auto& entry : entries) {
        if (entry.deflated) {
            std::size_t consumed = 0;
            entry.data = inflateRaw(entry.data.data(), entry.data.size(), budget(limits, total), consumed);
            total += entry.data.size();
        }
        bundle.data[entry.name] = std::move(entry.data);
        bundle.paths.push_back(entry.name);
    }
    return bundle;
}

std::optional<AssetBundle> AssetBundle::loadFromFile(const std::string& path) {
    auto bytes = FileBytes::read(path);
    if (!bytes) return std::nullopt;
    return fromBytes(*bytes);
}

}  // namespace platform
