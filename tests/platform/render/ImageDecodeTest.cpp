/*
 * Builds small PNG files in memory and checks that BitmapData::fromBytes turns them into ARGB
 * pixels or refuses them. makePng writes the signature, IHDR, one IDAT and IEND, each framed by
 * chunk as a big-endian length, the type, the data and a CRC-32 of type plus data. The image data
 * is a zlib stream holding one stored deflate block and its Adler-32, so the row bytes travel
 * uncompressed. The tests cover exact pixel values, opacity for RGB input, and refusal of empty,
 * foreign, truncated and oversized input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t v) {
    // Writes the most significant byte first, as PNG lengths, sizes and checksums require.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // Bitwise reflected CRC-32: the mask is all ones only when the low bit is set, so the
        // polynomial is XORed in just then.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    // The CRC covers the type and data but not the length.
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// A PNG of 8-bit RGBA (colour type 6) or RGB (2) rows, its image data in one
// stored (uncompressed) deflate block, so the test needs no compressor.
Bytes makePng(std::uint32_t w, std::uint32_t h, int colourType, const Bytes& pixels) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colourType), 0, 0, 0});
    chunk(out, "IHDR", ihdr);

    // For example, 2 pixels of RGBA give 8 bytes, and each raw row gets one more byte for its
    // filter type.
    const std::size_t rowBytes = w * (colourType == 6 ? 4 : 3);
    Bytes raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes);
    }
    // Only 16 bits of length fit in a stored block, so raw must stay under 65536 bytes; the length
    // and its complement go little-endian.
    Bytes z = {0x78, 0x01, 0x01, static_cast<std::uint8_t>(raw.size()), static_cast<std::uint8_t>(raw.size() >> 8),
               static_cast<std::uint8_t>(~raw.size()), static_cast<std::uint8_t>(~raw.size() >> 8)};
    for (std::uint8_t v : raw) z.push_back(v);
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

TEST(ImageDecode, DecodesAPngFileByItsContentWhateverItsName) {
    // Two pixels: opaque red, half-transparent blue; then a row of green and white.
    Bytes png = makePng(2, 2, 6, {255, 0, 0, 255, 0, 0, 255, 128, 0, 255, 0, 255, 255, 255, 255, 0});
    // The odd extension shows that decoding goes by content; the process id keeps the name apart
    // from other runs.
    auto path = std::filesystem::temp_directory_path() / ("render_decode_" + std::to_string(::getpid()) + ".pdat");
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size()); }
    std::ifstream in(path, std::ios::binary);
    Bytes read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);

    auto bmp = BitmapData::fromBytes(read);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width(), 2);
    EXPECT_EQ(bmp->height(), 2);
    EXPECT_TRUE(bmp->transparent());
    EXPECT_EQ(bmp->getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(bmp->getPixel32(1, 0), 0x800000FFu);  // straight alpha, not premultiplied
    EXPECT_EQ(bmp->getPixel32(0, 1), 0xFF00FF00u);
    // With alpha 0 the colour is still kept, showing that alpha is not premultiplied.
    EXPECT_EQ(bmp->getPixel32(1, 1), 0x00FFFFFFu);
}

TEST(ImageDecode, PicturesWithoutAlphaComeOutOpaque) {
    auto bmp = BitmapData::fromBytes(makePng(1, 1, 2, {0x12, 0x34, 0x56}));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->getPixel32(0, 0), 0xFF123456u);
}

TEST(ImageDecode, UndecodableBytesGiveNothing) {
    Bytes good = makePng(1, 1, 6, {1, 2, 3, 4});
    // 40 bytes hold the 8-byte signature and the 25-byte IHDR chunk, so the cut falls inside IDAT.
    Bytes truncated(good.begin(), good.begin() + 40);
    Bytes text = {'h', 'e', 'l', 'l', 'o'};
    // A valid-looking header that claims a picture of 100000 by 100000.
    Bytes huge = makePng(1, 1, 6, {1, 2, 3, 4});
    // Offset 16 is 8 signature bytes plus the IHDR length and type, so bytes 16 to 23 are width
    // then height.
    huge[16] = 0x00; huge[17] = 0x01; huge[18] = 0x86; huge[19] = 0xA0;
    huge[20] = 0x00; huge[21] = 0x01; huge[22] = 0x86; huge[23] = 0xA0;
    for (const Bytes& bytes : {Bytes{}, text, truncated, huge}) EXPECT_FALSE(BitmapData::fromBytes(bytes));
}

}  // namespace
