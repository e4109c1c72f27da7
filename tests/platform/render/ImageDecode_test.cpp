#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/BitmapData.h"
#include "support/PeakMemory.h"
#include "support/PictureFixtures.h"
#include "support/TempWorkDir.h"

using namespace platform;

namespace {

using namespace fixtures;

// An 8-bit PNG of RGBA (colour type 6) or RGB (2) pixels.
Bytes makePng(std::uint32_t w, std::uint32_t h, int colourType, const Bytes& pixels) {
    return pngOf({w, h, 8, colourType, false, pixels, {}});
}

TEST(ImageDecode, DecodesAPngFileByItsContentWhateverItsName) {
    // Two pixels: opaque red, half-transparent blue; then a row of green and white.
    Bytes png = makePng(2, 2, 6, {255, 0, 0, 255, 0, 0, 255, 128, 0, 255, 0, 255, 255, 255, 255, 0});
    TempWorkDir dir;
    TempWorkDir::write("picture.pdat", png);
    const std::string file = TempWorkDir::read("picture.pdat");
    const Bytes read(file.begin(), file.end());

    auto bmp = BitmapData::fromBytes(read);
    ASSERT_TRUE(bmp);
    EXPECT_EQ((*bmp)->width(), 2);
    EXPECT_EQ((*bmp)->height(), 2);
    EXPECT_TRUE((*bmp)->transparent());
    EXPECT_EQ((*bmp)->getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ((*bmp)->getPixel32(1, 0), 0x800000FFu);  // straight alpha, not premultiplied
    EXPECT_EQ((*bmp)->getPixel32(0, 1), 0xFF00FF00u);
    EXPECT_EQ((*bmp)->getPixel32(1, 1), 0x00FFFFFFu);
}

TEST(ImageDecode, PicturesWithoutAlphaComeOutOpaque) {
    auto bmp = BitmapData::fromBytes(makePng(1, 1, 2, {0x12, 0x34, 0x56}));
    ASSERT_TRUE(bmp);
    EXPECT_EQ((*bmp)->getPixel32(0, 0), 0xFF123456u);
}

// Bytes the decoder must refuse: other formats (several of them declaring
// gibibytes in a few bytes), sizes beyond a bitmap's limits, and files cut
// short.
struct Refused {
    const char* name;
    Bytes bytes;
    const char* why;  // part of the reason given
};

Bytes cut(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

const Bytes kPng = makePng(1, 1, 6, {1, 2, 3, 4});
const Bytes kJpeg = jpegOf({16, 16, JCS_RGB, JCS_YCbCr, false, noise(16 * 16 * 3)});

class RefusedBytes : public testing::TestWithParam<Refused> {};

TEST_P(RefusedBytes, GiveNothingAndSayWhy) {
    auto refused = BitmapData::fromBytes(GetParam().bytes);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(GetParam().why), std::string::npos) << refused.error();
}

INSTANTIATE_TEST_SUITE_P(
    ImageDecode, RefusedBytes,
    testing::Values(Refused{"Empty", {}, "empty"}, Refused{"Text", bytesOf("hello"), "not a PNG, JPEG"},
                    Refused{"Svg", svgOf(23200, 23200), "not a PNG, JPEG"},
                    Refused{"Pnm", pnmOf(30000, 30000), "not a PNG, JPEG"},
                    Refused{"Xpm", xpmOf(15000, 15000), "not a PNG, JPEG"},
                    Refused{"Tga", tgaOf(2, 2), "not a PNG, JPEG"},
                    Refused{"PngOfHugeSize", pngDeclaring(100000, 100000), "declares 100000 by 100000 pixels"},
                    Refused{"PngTooWide", pngDeclaring(16385, 1), "declares 16385 by 1 pixels"},
                    // The limits: 8191 pixels a side, 16,777,215 in all.
                    Refused{"PngOnePastTheSide", pngDeclaring(1, 8192), "declares 1 by 8192 pixels"},
                    Refused{"PngOnePixelTooMany", pngDeclaring(4096, 4096), "declares 4096 by 4096 pixels"},
                    Refused{"BmpRleOfHugeSize", bmpRleDeclaring(16384, 4096), "declares 16384 by 4096 pixels"},
                    Refused{"ProgressiveJpegOfHugeSize", jpegDeclaring(16384, 4096, true, true),
                            "declares 16384 by 4096 pixels"},
                    // Within the limits, but its coefficients alone would
                    // take 96 MiB before the bitmap's 64.
                    Refused{"ProgressiveJpegPastItsMemory", jpegDeclaring(8191, 2047, true, true),
                            "its decoding would need more than 64 MiB"},
                    // 16-bit samples take two bytes: its rows would take
                    // 87 MB, more than those of the largest picture.
                    Refused{"SixteenBitPngPastItsWork", pngDeclaring(3300, 3300, 16), "would take too long"},
                    // A scan that refines what its twin before it gave whole.
                    Refused{"ProgressiveJpegRepeatingItsLastScan",
                            withLastScanRepeated(jpegOf({64, 64, JCS_RGB, JCS_YCbCr, false, noise(64 * 64 * 3), true}),
                                                 1),
                            "damaged (Inconsistent progression sequence"},
                    Refused{"PngOfNoSize", pngDeclaring(0, 0), "damaged"},
                    Refused{"JpegOfHugeSize", jpegDeclaring(60000, 60000), "declares 60000 by 60000 pixels"},
                    Refused{"Gif", gifOf(2, 2), "not a PNG, JPEG"},
                    Refused{"PngTruncated", cut(kPng, 40), "damaged"},
                    Refused{"JpegTruncated", cut(kJpeg, kJpeg.size() / 2), "damaged"},
                    Refused{"JpegWithoutScan", cut(kJpeg, 200), "damaged"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(ImageDecode, PicturesAtTheLimitsDecode) {
    struct Size {
        std::uint32_t width, height;
    };
    for (Size size : {Size{8191, 1}, Size{1, 8191}, Size{4095, 4097}}) {
        const Bytes pixels = flat(static_cast<int>(size.width * size.height), {10, 20, 30, 255});
        auto decoded = BitmapData::fromBytes(makePng(size.width, size.height, 6, pixels));
        ASSERT_TRUE(decoded) << size.width << " by " << size.height;
        EXPECT_EQ((*decoded)->width() * 1LL * (*decoded)->height(), size.width * 1LL * size.height);
    }
    // A progressive picture at full colour resolution whose coefficients
    // (6 bytes a pixel) stay within what the decoder may hold.
    const int side = 2000;
    auto progressive = BitmapData::fromBytes(
        jpegOf({side, side, JCS_RGB, JCS_YCbCr, false, flat(side * side, {200, 100, 50}), true, true}));
    ASSERT_TRUE(progressive);
    EXPECT_EQ((*progressive)->width(), side);
}

// Pictures whose decoding costs by what the file holds beyond its size in
// pixels: scans that go over the same blocks again and again, data that
// does not shrink. Each decodes up to a bound and is refused past it.
struct Work {
    const char* name;
    std::function<Bytes()> make;
    bool decodes;
};

// A JPEG of noise at full quality and colour resolution: about 4 bytes a
// pixel, every one of them to decode.
Bytes jpegOfNoise(int side) {
    return jpegOf({side, side, JCS_RGB, JCS_YCbCr, false, noise(std::size_t(side) * side * 3), false, true});
}

// An RGBA PNG of noise, its rows stored as they are.
Bytes pngOfNoise(std::uint32_t side) {
    return pngOf({side, side, 8, 6, false, noise(std::size_t(side) * side * 4), {}, 0});
}

class DecodingWork : public testing::TestWithParam<Work> {};

TEST_P(DecodingWork, IsBounded) {
    const Bytes bytes = GetParam().make();
    auto decoded = BitmapData::fromBytes(bytes);
    if (GetParam().decodes) {
        EXPECT_TRUE(decoded) << decoded.error();
    } else {
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().find("its decoding would take too long"), std::string::npos) << decoded.error();
    }
}

INSTANTIATE_TEST_SUITE_P(
    ImageDecode, DecodingWork,
    testing::Values(
        // 92 and 97 passes over 65,536 blocks, against 6,291,456 blocks and
        // bytes in all.
        Work{"JpegPassingNinetyTwoTimesOverItsBlocks", [] { return jpegPassingOverItsBlocks(90); }, true},
        Work{"JpegPassingNinetySevenTimesOverItsBlocks", [] { return jpegPassingOverItsBlocks(95); }, false},
        Work{"JpegOfFourMegabytesOfNoise", [] { return jpegOfNoise(1000); }, true},
        Work{"JpegOfSevenMegabytesOfNoise", [] { return jpegOfNoise(1300); }, false},
        // 21 MB of rows and as many in the file, counted three times,
        // against 80 MiB.
        Work{"PngOfNoiseStoredAsItIs", [] { return pngOfNoise(2300); }, false},
        Work{"PngOfTheSameSizeThatShrinks",
             [] { return pngOf({2300, 2300, 8, 6, false, flat(2300 * 2300, {1, 2, 3, 4}), {}}); }, true}),
    [](const testing::TestParamInfo<Work>& info) { return std::string(info.param.name); });

TEST(ImageDecode, AFileCutShortAnywhereGivesNothing) {
    // Whatever the decoder reads of a cut file would be partly made up.
    const Bytes pictures[] = {
        makePng(5, 4, 6, noise(5 * 4 * 4)),
        pngOf({9, 9, 8, 2, true, noise(9 * 9 * 3), {}}),
        kJpeg,
        jpegOf({16, 16, JCS_RGB, JCS_YCbCr, false, noise(16 * 16 * 3), true}),
    };
    for (const Bytes& whole : pictures) {
        ASSERT_TRUE(BitmapData::fromBytes(whole));
        for (std::size_t size = 1; size < whole.size(); ++size)
            EXPECT_FALSE(BitmapData::fromBytes(cut(whole, size))) << size << " of " << whole.size() << " bytes";
    }
}

struct Pixel {
    int x, y;
    std::uint32_t argb;
};

struct Variant {
    const char* name;
    Png png;
    std::vector<Pixel> expected;
};

class PngVariants : public testing::TestWithParam<Variant> {};

TEST_P(PngVariants, Decode) {
    const Variant& v = GetParam();
    auto bmp = BitmapData::fromBytes(pngOf(v.png));
    ASSERT_TRUE(bmp) << bmp.error();
    EXPECT_EQ((*bmp)->width(), static_cast<int>(v.png.width));
    EXPECT_EQ((*bmp)->height(), static_cast<int>(v.png.height));
    for (const Pixel& p : v.expected)
        EXPECT_EQ((*bmp)->getPixel32(p.x, p.y), p.argb) << std::hex << "at " << p.x << "," << p.y;
}

// Nine by nine, so that each of Adam7's seven passes has pixels.
Bytes nineByNine() {
    Bytes rgb;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) rgb.insert(rgb.end(), {std::uint8_t(x * 20), std::uint8_t(y * 20), 7});
    return rgb;
}
std::uint32_t nineByNineAt(int x, int y) {
    return 0xFF000007u | std::uint32_t(x * 20) << 16 | std::uint32_t(y * 20) << 8;
}

INSTANTIATE_TEST_SUITE_P(
    ImageDecode, PngVariants,
    testing::Values(
        Variant{"SixteenBitRgba",
                {2,
                 1,
                 16,
                 6,
                 false,
                 {0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF},
                 {}},
                {{0, 0, 0x80FF0000u}, {1, 0, 0xFF12569Au}}},
        Variant{"SixteenBitGrey", {1, 1, 16, 0, false, {0xAB, 0xCD}, {}}, {{0, 0, 0xFFABABABu}}},
        Variant{"GreyAndAlpha",
                {2, 1, 8, 4, false, {0x40, 0xFF, 0xC0, 0x20}, {}},
                {{0, 0, 0xFF404040u}, {1, 0, 0x20C0C0C0u}}},
        Variant{"PaletteWithAlphas",
                {3, 1, 8, 3, false, {0, 1, 2}, {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {0x00, 0x80}}}},
                {{0, 0, 0x00FF0000u}, {1, 0, 0x8000FF00u}, {2, 0, 0xFF0000FFu}}},
        Variant{"PaletteWithATransparentEntry",
                {3, 1, 8, 3, false, {0, 1, 2}, {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {0x00}}}},
                {{0, 0, 0x00FF0000u}, {1, 0, 0xFF00FF00u}, {2, 0, 0xFF0000FFu}}},
        Variant{"Interlaced",
                {9, 9, 8, 2, true, nineByNine(), {}},
                {{0, 0, nineByNineAt(0, 0)},
                 {4, 0, nineByNineAt(4, 0)},
                 {3, 5, nineByNineAt(3, 5)},
                 {8, 8, nineByNineAt(8, 8)},
                 {1, 7, nineByNineAt(1, 7)}}}),
    [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// JPEGs of one colour, stored in each colour space a JPEG file can have.
struct Coloured {
    const char* name;
    Jpeg jpeg;
};

class JpegColours : public testing::TestWithParam<Coloured> {};

// Ink of cyan 0, magenta 204, yellow 153 and black 51 leaves (204, 41, 82)
// of white; Adobe's programs store each value inverted.
const Bytes kInk = {0, 204, 153, 51};
const Bytes kAdobeInk = {255, 51, 102, 204};

TEST_P(JpegColours, ComeOutAsOpaqueRgb) {
    auto bmp = BitmapData::fromBytes(jpegOf(GetParam().jpeg));
    ASSERT_TRUE(bmp) << bmp.error();
    ASSERT_EQ((*bmp)->width(), 16);
    ASSERT_EQ((*bmp)->height(), 8);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 7}, std::pair{9, 3}}) {
        const std::uint32_t p = (*bmp)->getPixel32(x, y);
        EXPECT_EQ(p >> 24, 0xFFu) << std::hex << p;
        EXPECT_NEAR(int(p >> 16 & 0xFF), 204, 3) << std::hex << p;
        EXPECT_NEAR(int(p >> 8 & 0xFF), 41, 3) << std::hex << p;
        EXPECT_NEAR(int(p & 0xFF), 82, 3) << std::hex << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ImageDecode, JpegColours,
    testing::Values(Coloured{"Rgb", {16, 8, JCS_RGB, JCS_YCbCr, false, flat(128, {204, 41, 82})}},
                    Coloured{"RgbProgressive", {16, 8, JCS_RGB, JCS_YCbCr, false, flat(128, {204, 41, 82}), true}},
                    Coloured{"Cmyk", {16, 8, JCS_CMYK, JCS_CMYK, false, flat(128, kInk)}},
                    Coloured{"AdobeCmyk", {16, 8, JCS_CMYK, JCS_CMYK, true, flat(128, kAdobeInk)}},
                    Coloured{"AdobeYcck", {16, 8, JCS_CMYK, JCS_YCCK, true, flat(128, kAdobeInk)}}),
    [](const testing::TestParamInfo<Coloured>& info) { return std::string(info.param.name); });

TEST(ImageDecodeDeathTest, BombsAreRefusedBeforeAnythingIsAllocatedForThem) {
    // Each declares a picture of a quarter of a gibibyte or more, which a
    // decoder would allocate and clear before it found the data missing.
    const Bytes bombs[] = {svgOf(8000, 8000),          pnmOf(9000, 9000),   xpmOf(8000, 8000),
                           tgaOf(9000, 9000),          gifOf(16000, 16000), pngDeclaring(16384, 16384),
                           jpegDeclaring(16000, 16000), bmpRleDeclaring(16384, 4096),
                           jpegDeclaring(16384, 4096, true, true), jpegDeclaring(8191, 2047, true, true)};
    if (!resetPeak() || peakKiB() < 0) GTEST_SKIP() << "no peak memory figure to read";
    // In a process of its own, so a decoder that did allocate cannot slow
    // the other tests down, and a crash is reported as one.
    EXPECT_EXIT(
        {
            resetPeak();
            const long before = peakKiB();
            int decoded = 0;
            for (const Bytes& bomb : bombs) decoded += BitmapData::fromBytes(bomb) ? 1 : 0;
            const long grown = peakKiB() - before;
            std::fprintf(stderr, "decoded %d, peak grew by %ld KiB\n", decoded, grown);
            std::_Exit(decoded == 0 && grown < 64 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "decoded 0");
}

}  // namespace
