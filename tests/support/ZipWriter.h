#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

// A small zip writer for test archives: local entries in the layouts that
// ordinary tools write, and the few faults the reader must refuse.
namespace zip_test {

using Bytes = std::vector<std::uint8_t>;

// Raw DEFLATE (no zlib wrapper), as zip archives hold it.
inline Bytes deflateRaw(const Bytes& input) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&zs, static_cast<uLong>(input.size())));
    zs.next_in = const_cast<Bytef*>(input.data());
    zs.avail_in = static_cast<uInt>(input.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// One local entry of a hand-built zip archive.
struct ZipEntry {
    // A deflated entry of `count` bytes of one value (zeros by default),
    // made without holding them: a two-hundredth of the size it inflates to.
    static ZipEntry zeros(std::string name, std::uint64_t count, std::uint8_t value = 0) {
        ZipEntry e(std::move(name), {}, 8);
        const Bytes chunk(1 << 20, value);
        z_stream zs{};
        deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        Bytes out(1 << 16);
        uLong crc = crc32(0, nullptr, 0);
        for (std::uint64_t left = count;;) {
            const auto n = static_cast<uInt>(std::min<std::uint64_t>(left, chunk.size()));
            left -= n;
            crc = crc32(crc, chunk.data(), n);
            zs.next_in = const_cast<Bytef*>(chunk.data());
            zs.avail_in = n;
            const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
            int rc;
            do {
                zs.next_out = out.data();
                zs.avail_out = static_cast<uInt>(out.size());
                rc = deflate(&zs, flush);
                e.deflated.insert(e.deflated.end(), out.data(), out.data() + (out.size() - zs.avail_out));
            } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
            if (left == 0) break;
        }
        deflateEnd(&zs);
        e.predeflated = true;
        e.inflatedSize = count;
        e.inflatedCrc = static_cast<std::uint32_t>(crc);
        return e;
    }
    bool predeflated = false;  // `deflated` holds the data; `content` is unused
    Bytes deflated;
    std::uint64_t inflatedSize = 0;
    std::uint32_t inflatedCrc = 0;

    std::string name;
    Bytes content;
    std::uint16_t method = 0;  // 0 stored, 8 deflated, anything else written as stored bytes
    std::uint16_t flags = 0;   // 0x0008 writes a data descriptor after the data
    bool descriptorSignature = true;
    Bytes extra;
    bool overrideSize = false;  // write `compressedSize` instead of the real one
    std::uint32_t compressedSize = 0;
    // Zip64: both header sizes 0xFFFFFFFF, the real ones (zeros when a
    // descriptor follows) in an extra record 1, and descriptor sizes 8 bytes wide.
    bool zip64 = false;

    ZipEntry(std::string n, Bytes c, std::uint16_t m = 0, std::uint16_t f = 0)
        : name(std::move(n)), content(std::move(c)), method(m), flags(f) {}
    ZipEntry& withoutDescriptorSignature() {
        descriptorSignature = false;
        return *this;
    }
    ZipEntry& withExtra(Bytes e) {
        extra = std::move(e);
        return *this;
    }
    ZipEntry& claimingSize(std::uint32_t size) {
        overrideSize = true;
        compressedSize = size;
        return *this;
    }
    ZipEntry& asZip64() {
        zip64 = true;
        return *this;
    }
};

// The layouts that ordinary tools write, for one entry.
enum class ToolLayout {
    Plain,             // sizes in the header (a zip written to a file)
    Streamed,          // deflated, sizes in a descriptor (Info-ZIP or Python to a pipe)
    StreamedStored,    // stored, size 0 in the header, the real one in a descriptor (Python to a pipe)
    Zip64,             // sizes in the Zip64 extra field (Info-ZIP from standard input, zip -fz)
    Zip64Streamed,     // deflated, Zip64 header, 8-byte descriptor sizes (zip -fz to a pipe, bsdtar's zip64)
    Zip64StreamedStored,  // stored, Zip64 header with zero sizes, 8-byte descriptor (Python's force_zip64 to a pipe)
};

inline ZipEntry toolEntry(ToolLayout layout, std::string name, Bytes content) {
    switch (layout) {
        case ToolLayout::Plain: return ZipEntry(std::move(name), std::move(content), 8);
        case ToolLayout::Streamed: return ZipEntry(std::move(name), std::move(content), 8, 0x0008);
        case ToolLayout::StreamedStored: return ZipEntry(std::move(name), std::move(content), 0, 0x0008).claimingSize(0);
        case ToolLayout::Zip64: return ZipEntry(std::move(name), std::move(content), 8).asZip64();
        case ToolLayout::Zip64Streamed: return ZipEntry(std::move(name), std::move(content), 8, 0x0008).asZip64();
        case ToolLayout::Zip64StreamedStored: return ZipEntry(std::move(name), std::move(content), 0, 0x0008).asZip64();
    }
    return ZipEntry(std::move(name), std::move(content));
}

class ZipWriter {
public:
    ZipWriter& add(const ZipEntry& e) {
        Bytes data = e.predeflated ? e.deflated : e.method == 8 ? deflateRaw(e.content) : e.content;
        std::uint32_t crc = e.predeflated ? e.inflatedCrc : crc32(0, e.content.data(), static_cast<uInt>(e.content.size()));
        const std::uint64_t contentSize = e.predeflated ? e.inflatedSize : e.content.size();
        bool descriptor = e.flags & 0x0008;
        std::uint32_t size = e.overrideSize ? e.compressedSize : descriptor ? 0 : std::uint32_t(data.size());
        if (e.method == 0 && descriptor && !e.overrideSize) size = std::uint32_t(data.size());
        Bytes extra = e.extra;
        if (e.zip64) {
            // Both sizes, uncompressed first, as a local header must give them.
            put(extra, 0x0001, 2);
            put(extra, 16, 2);
            put(extra, descriptor ? 0 : contentSize, 8);
            put(extra, descriptor ? 0 : data.size(), 8);
        }
        u32(0x04034B50);
        u16(e.zip64 ? 45 : 20);
        u16(e.flags);
        u16(e.method);
        u16(0);
        u16(0);
        u32(descriptor ? 0 : crc);
        u32(e.zip64 ? 0xFFFFFFFF : size);
        u32(e.zip64 ? 0xFFFFFFFF : descriptor ? 0 : std::uint32_t(contentSize));
        u16(std::uint16_t(e.name.size()));
        u16(std::uint16_t(extra.size()));
        out_.insert(out_.end(), e.name.begin(), e.name.end());
        out_.insert(out_.end(), extra.begin(), extra.end());
        out_.insert(out_.end(), data.begin(), data.end());
        if (descriptor) {
            if (e.descriptorSignature) u32(0x08074B50);
            u32(crc);
            const int width = e.zip64 ? 8 : 4;
            put(out_, data.size(), width);
            put(out_, contentSize, width);
        }
        return *this;
    }

    ZipWriter& raw(const Bytes& b) {
        out_.insert(out_.end(), b.begin(), b.end());
        return *this;
    }

    // Ends the entry list. The central directory is never read back, so a
    // bare header signature stands in for it here.
    Bytes finish(bool withCentralDirectory = true) {
        Bytes out;
        out.reserve(out_.size() + 26);  // the end records' room, made once
        out.assign(out_.begin(), out_.end());
        if (withCentralDirectory) put(out, 0x02014B50, 4);
        put(out, 0x06054B50, 4);
        out.insert(out.end(), 18, 0);
        return out;
    }

private:
    // `value` little-endian in `width` bytes.
    static void put(Bytes& to, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) to.push_back(std::uint8_t(value >> (8 * i)));
    }
    void u16(std::uint16_t v) { put(out_, v, 2); }
    void u32(std::uint32_t v) { put(out_, v, 4); }
    Bytes out_;
};

}  // namespace zip_test
