#include "platform/render/decode/PictureHeader.h"

#include <cstddef>
#include <cstring>

namespace platform::decode {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint32_t bigEndian16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t littleEndian16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t littleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A PNG's size from its IHDR. Every chunk must be whole, up to and including
// IEND: a file cut short anywhere counts as broken, so the decoder never runs
// out of data half-way through the picture.
void readPng(const std::uint8_t* p, std::size_t n, Header& h) {
    std::size_t at = 8;
    bool ended = false;
    while (!ended) {
        if (n - at < 12) return;
        const std::uint32_t length = bigEndian32(p + at);
        if (length > 0x7FFFFFFFu || n - at - 12 < length) return;
        ended = std::memcmp(p + at + 4, "IEND", 4) == 0;
        at += 12 + std::size_t(length);
    }
    if (n < 33 || bigEndian32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return;
    h.width = bigEndian32(p + 16);
    h.height = bigEndian32(p + 20);
}

// A JPEG's size from its first frame header, walking the segments before it.
void readJpeg(const std::uint8_t* p, std::size_t n, Header& h) {
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF) return;
        const std::uint8_t marker = p[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const std::size_t length = bigEndian16(p + i + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > n) return;
            h.width = bigEndian16(p + i + 7);
            h.height = bigEndian16(p + i + 5);
            return;
        }
        if (length < 2) return;
        i += 2 + length;
    }
}

// A BMP's size from its info header (the old 12-byte one has 16-bit sides; a
// negative height is a picture stored top row first).
void readBmp(const std::uint8_t* p, std::size_t n, Header& h) {
    if (n < 26) return;
    if (littleEndian32(p + 14) == 12) {
        h.width = littleEndian16(p + 18);
        h.height = littleEndian16(p + 20);
        return;
    }
    const long long width = static_cast<std::int32_t>(littleEndian32(p + 18));
    const long long height = static_cast<std::int32_t>(littleEndian32(p + 22));
    if (width < 0) return;
    h.width = width;
    h.height = height < 0 ? -height : height;
}

}  // namespace

// Reads the format from the magic bytes and the picture size from the
// header, before any decoder sees the data.
Header readHeader(const std::vector<std::uint8_t>& bytes) {
    const std::size_t n = bytes.size();
    const std::uint8_t* p = bytes.data();
    Header h;
    if (n >= 8 && std::memcmp(p, kPngSignature, 8) == 0) {
        h.format = Format::Png;
        readPng(p, n, h);
    } else if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
        h.format = Format::Jpeg;
        readJpeg(p, n, h);
    } else if (n >= 2 && p[0] == 'B' && p[1] == 'M') {
        h.format = Format::Bmp;
        readBmp(p, n, h);
    }
    return h;
}

}  // namespace platform::decode
