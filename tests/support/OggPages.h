#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

// Ogg Vorbis files damaged on purpose: cut after a number of whole pages,
// or declaring another rate or channel count (the page's checksum made
// anew, so the reader takes it as the file's own), or pages giving other
// positions; and copies of one file made into links of a chained one.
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

// The first page's checksum made anew after its bytes were changed.
inline Bytes withFirstPageChecked(Bytes b) {
    const auto bounds = pageBounds(b);
    const std::uint32_t crc = pageChecksum(b.data(), bounds[1]);
    for (int i = 0; i < 4; ++i) b[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return b;
}

// The offset of the first stream's identification header.
inline std::size_t idHeader(const Bytes& b) {
    if (pageBounds(b).size() < 2) throw std::runtime_error("no whole first page");
    const std::size_t header = 27 + b[26];
    if (std::memcmp(b.data() + header, "\x01vorbis", 7) != 0) throw std::runtime_error("not a Vorbis stream");
    return header;
}

// The bytes with the first stream's identification header declaring
// `rate` Hz.
inline Bytes withRate(Bytes b, std::uint32_t rate) {
    const std::size_t header = idHeader(b);
    for (int i = 0; i < 4; ++i) b[header + 12 + i] = static_cast<std::uint8_t>(rate >> (8 * i));
    return withFirstPageChecked(std::move(b));
}

// The bytes with the first stream's identification header declaring
// `channels` channels (the sound itself is not made anew: it decodes as
// noise, or not at all).
inline Bytes withChannels(Bytes b, std::uint8_t channels) {
    b[idHeader(b) + 11] = channels;
    return withFirstPageChecked(std::move(b));
}

// The bytes with page `page` giving `granule` as its position (-1: none).
inline Bytes withPosition(Bytes b, std::size_t page, std::int64_t granule) {
    const auto bounds = pageBounds(b);
    if (page + 1 >= bounds.size()) throw std::runtime_error("fewer pages than asked for");
    std::uint8_t* p = b.data() + bounds[page];
    for (int i = 0; i < 8; ++i) p[6 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(granule) >> (8 * i));
    const std::uint32_t crc = pageChecksum(p, bounds[page + 1] - bounds[page]);
    for (int i = 0; i < 4; ++i) p[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return b;
}

// Every page moved to stream `serial`, each checksum made anew: copies of
// one file, each given its own, chain as links of one file do.
inline Bytes withSerial(Bytes b, std::uint32_t serial) {
    const auto bounds = pageBounds(b);
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
        std::uint8_t* page = b.data() + bounds[p];
        for (int i = 0; i < 4; ++i) page[14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
        const std::uint32_t crc = pageChecksum(page, bounds[p + 1] - bounds[p]);
        for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return b;
}

}  // namespace ogg_test
