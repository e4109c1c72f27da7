#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"

namespace assets_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A fresh temporary folder that is also the working directory, since asset
// paths are relative to it.
class TempDir {
public:
    TempDir() {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "assets-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    ~TempDir() {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    static void write(const std::string& path, const std::string& content) { write(path, bytesOf(content)); }
    static void write(const std::string& path, const Bytes& content) {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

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
    std::string name;
    Bytes content;
    std::uint16_t method = 0;  // 0 stored, 8 deflated, anything else written as stored bytes
    std::uint16_t flags = 0;   // 0x0008 writes a data descriptor after the data
    bool descriptorSignature = true;
    Bytes extra;
    bool overrideSize = false;  // write `compressedSize` instead of the real one
    std::uint32_t compressedSize = 0;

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
};

class ZipWriter {
public:
    ZipWriter& add(const ZipEntry& e) {
        Bytes data = e.method == 8 ? deflateRaw(e.content) : e.content;
        std::uint32_t crc = crc32(0, e.content.data(), static_cast<uInt>(e.content.size()));
        bool descriptor = e.flags & 0x0008;
        std::uint32_t size = e.overrideSize ? e.compressedSize : descriptor ? 0 : std::uint32_t(data.size());
        if (e.method == 0 && descriptor && !e.overrideSize) size = std::uint32_t(data.size());
        u32(0x04034B50);
        u16(20);
        u16(e.flags);
        u16(e.method);
        u16(0);
        u16(0);
        u32(descriptor ? 0 : crc);
        u32(size);
        u32(descriptor ? 0 : std::uint32_t(e.content.size()));
        u16(std::uint16_t(e.name.size()));
        u16(std::uint16_t(e.extra.size()));
        out_.insert(out_.end(), e.name.begin(), e.name.end());
        out_.insert(out_.end(), e.extra.begin(), e.extra.end());
        out_.insert(out_.end(), data.begin(), data.end());
        if (descriptor) {
            if (e.descriptorSignature) u32(0x08074B50);
            u32(crc);
            u32(std::uint32_t(data.size()));
            u32(std::uint32_t(e.content.size()));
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
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
        };
        if (withCentralDirectory) put32(0x02014B50);
        put32(0x06054B50);
        out.insert(out.end(), 18, 0);
        return out;
    }

private:
    void u16(std::uint16_t v) {
        out_.push_back(std::uint8_t(v));
        out_.push_back(std::uint8_t(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(std::uint8_t(v >> (8 * i)));
    }
    Bytes out_;
};

// Clean slate for the asset system and the loop between tests.
class AssetsFixture : public ::testing::Test {
protected:
    AssetsFixture() { clear(); }
    ~AssetsFixture() override { clear(); }
    static void clear() {
        platform::Assets::reset();
        platform::Runtime::instance().reset();
    }
    // One update of the loop, delivering posted outcomes.
    void pump() {
        now_ += 33;
        platform::Runtime::instance().update(now_);
    }

    TempDir dir_;
    double now_ = 0;
};

}  // namespace assets_test
