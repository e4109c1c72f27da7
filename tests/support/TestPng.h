/*
 * Builds a complete PNG as a byte string: an IHDR chunk, one IDAT chunk holding every row
 * compressed in one zlib stream, then IEND.
 */
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

// Encodes a PNG of one colour (ARGB), so tests can lay out picture files of
// any size.
inline std::string makePng(int width, int height, std::uint32_t argb) {
    auto be32 = [](std::string& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
    };
    // Each chunk's length counts only the data, while its CRC covers the four type bytes plus the
    // data, which is why `body` joins them first.
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string ihdr;
    be32(ihdr, static_cast<std::uint32_t>(width));
    be32(ihdr, static_cast<std::uint32_t>(height));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
    std::vector<std::uint8_t> raw;
    // A row is one filter byte plus four bytes per pixel, so a width of 3 gives 13 bytes per row.
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * width));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            // The ARGB word is reordered into PNG's R, G, B, A byte order.
            raw.push_back((argb >> 16) & 0xFF);
            raw.push_back((argb >> 8) & 0xFF);
            raw.push_back(argb & 0xFF);
            raw.push_back((argb >> 24) & 0xFF);
        }
    }
    // compressBound is the worst-case output size, and the string is shrunk to the real size once
    // compress has run.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}
