#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

// Ogg Vorbis files damaged on purpose: cut after a number of whole pages,
// or declaring another rate (the page's checksum made anew, so the reader
// takes the rate as the file's own).
namespace ogg_test {

using Bytes = std::vector<std::uint8_t>;

// The offset of each page, then the end of the last whole one.
inline std::vector<std::size_t> pageBounds(const Bytes& b) {
    std::vector<std::size_t> bounds{0};
    std::size_t at = 0;
    while (at + 27 <= b.size() && std::memcmp(b.data() + at, "OggS", 4) == 0) {
        const std::size_t segments = b[at + 26];
        if (at + 27 + segments > b.size()) break;
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) size += b[at + 27 + i];
        if (at + size > b.size()) break;
        at += size;
        bounds.push_back(at);
    }
    return bounds;
}

// The first `pages` whole pages and `extra` bytes of the next.
inline Bytes firstPages(const Bytes& b, std::size_t pages, std::size_t extra = 0) {
    const auto bounds = pageBounds(b);
    if (pages >= bounds.size()) throw std::runtime_error("fewer pages than asked for");
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(bounds[pages] + extra));
}

// Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, unreflected,
// over the page with its checksum field zero.
inline std::uint32_t pageChecksum(const std::uint8_t* page, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint32_t>(i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The bytes with the first stream's identification header declaring
// `rate` Hz.
inline Bytes withRate(Bytes b, std::uint32_t rate) {
    const auto bounds = pageBounds(b);
    if (bounds.size() < 2) throw std::runtime_error("no whole first page");
    const std::size_t header = 27 + b[26];
    if (std::memcmp(b.data() + header, "\x01vorbis", 7) != 0) throw std::runtime_error("not a Vorbis stream");
    for (int i = 0; i < 4; ++i) b[header + 12 + i] = static_cast<std::uint8_t>(rate >> (8 * i));
    const std::uint32_t crc = pageChecksum(b.data(), bounds[1]);
    for (int i = 0; i < 4; ++i) b[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return b;
}

}  // namespace ogg_test
