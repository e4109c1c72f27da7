#pragma once
// Small picture files made in the test: PNGs of any bit depth, colour type
// and interlacing (and of one colour, for a game folder's pictures), JPEGs in
// RGB, CMYK or YCCK, and files of other formats that declare huge pictures in
// a few bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

struct Png {
    std::uint32_t width = 1, height = 1;
    int depth = 8;       // bits per sample: 8 or 16
    int colourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    Bytes pixels;  // the samples of each pixel, row after row, 16-bit ones big-endian
    std::vector<std::pair<const char*, Bytes>> before;  // chunks before the image data (PLTE, tRNS)
    int level = Z_DEFAULT_COMPRESSION;  // zlib's: 0 stores the rows as they are
};

inline Bytes pngOf(const Png& p) {
    const int samples = p.colourType == 2 ? 3 : p.colourType == 4 ? 2 : p.colourType == 6 ? 4 : 1;
    const std::size_t pixelBytes = static_cast<std::size_t>(samples) * p.depth / 8;
    // Adam7's passes (start and step across, start and step down), or one
    // pass over every pixel.
    struct Pass {
        std::uint32_t x, dx, y, dy;
    };
    std::vector<Pass> passes = {{0, 1, 0, 1}};
    if (p.interlaced)
        passes = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    Bytes raw;
    for (const Pass& pass : passes) {
        if (pass.x >= p.width) continue;
        for (std::uint32_t y = pass.y; y < p.height; y += pass.dy) {
            raw.push_back(0);  // filter: none
            for (std::uint32_t x = pass.x; x < p.width; x += pass.dx) {
                const auto at = p.pixels.begin() + static_cast<std::ptrdiff_t>((y * p.width + x) * pixelBytes);
                raw.insert(raw.end(), at, at + static_cast<std::ptrdiff_t>(pixelBytes));
            }
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), p.level);
    packed.resize(packedSize);

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, p.width);
    put32(header, p.height);
    header.insert(header.end(), {static_cast<std::uint8_t>(p.depth), static_cast<std::uint8_t>(p.colourType), 0, 0,
                                 static_cast<std::uint8_t>(p.interlaced ? 1 : 0)});
    pngChunk(out, "IHDR", header);
    for (const auto& [type, data] : p.before) pngChunk(out, type, data);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

// An RGBA PNG of 1 by 1 whose header then claims width by height pixels.
inline Bytes pngDeclaring(std::uint32_t width, std::uint32_t height, int depth = 8) {
    Bytes png = pngOf({1, 1, depth, 6, false, Bytes(std::size_t(depth) / 2, 1), {}});
    Bytes header(png.begin() + 16, png.begin() + 29);
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    Bytes out(png.begin(), png.begin() + 8);
    pngChunk(out, "IHDR", header);
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

struct Jpeg {
    int width = 1, height = 1;
    J_COLOR_SPACE given = JCS_RGB;     // the samples: JCS_RGB, JCS_CMYK or JCS_GRAYSCALE
    J_COLOR_SPACE stored = JCS_YCbCr;  // in the file: JCS_YCbCr, JCS_CMYK, JCS_YCCK or JCS_GRAYSCALE
    bool adobeMarker = false;          // writes Adobe's APP14 segment
    Bytes samples;                     // row after row
    bool progressive = false;
    bool fullChroma = false;  // colour at full resolution (4:4:4) rather than halved each way
    std::vector<jpeg_scan_info> script = {};  // its scans, when not libjpeg's own
    int quality = 100;
};

// A progressive scan script that gives every coefficient whole at once:
// the DC of every component in one scan, then the rest of each component in
// a scan of its own.
inline std::vector<jpeg_scan_info> wholeScans(int components) {
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) dc.component_index[c] = c;
    std::vector<jpeg_scan_info> scans = {dc};
    for (int c = 0; c < components; ++c) {
        jpeg_scan_info ac{};
        ac.comps_in_scan = 1;
        ac.component_index[0] = c;
        ac.Ss = 1;
        ac.Se = 63;
        scans.push_back(ac);
    }
    return scans;
}

inline Bytes jpegOf(const Jpeg& j) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(j.width);
    info.image_height = static_cast<JDIMENSION>(j.height);
    info.input_components = j.given == JCS_CMYK ? 4 : j.given == JCS_GRAYSCALE ? 1 : 3;
    info.in_color_space = j.given;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, j.quality, TRUE);
    jpeg_set_colorspace(&info, j.stored);
    info.write_Adobe_marker = j.adobeMarker ? TRUE : FALSE;
    if (j.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (j.progressive) jpeg_simple_progression(&info);
    if (!j.script.empty()) {
        info.scan_info = j.script.data();
        info.num_scans = static_cast<int>(j.script.size());
    }
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(j.width) * info.input_components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(j.samples.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A JPEG of 8 by 8 whose frame header then claims width by height pixels:
// baseline or progressive, colour halved each way or at full resolution.
inline Bytes jpegDeclaring(int width, int height, bool progressive = false, bool fullChroma = false) {
    Jpeg j{8, 8, JCS_RGB, JCS_YCbCr, false, Bytes(8 * 8 * 3, 0x80), progressive, fullChroma};
    Bytes jpeg = jpegOf(j);
    for (std::size_t i = 2; i + 9 < jpeg.size(); i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3])) {
        if (jpeg[i + 1] != 0xC0 && jpeg[i + 1] != 0xC2) continue;
        jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(height);
        jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(width);
        break;
    }
    return jpeg;
}

// The JPEG with its last scan (its header and its data) given `times` more
// times before the end of the file, as a file made to keep the decoder busy.
inline Bytes withLastScanRepeated(const Bytes& jpeg, int times) {
    std::size_t scan = 0, end = 0;
    for (std::size_t i = 2; i + 4 <= jpeg.size() && jpeg[i + 1] != 0xD9;) {
        std::size_t next = i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (jpeg[i + 1] == 0xDA) {
            // The data runs to the next marker other than a restart or a
            // stuffed 0xFF byte.
            while (next + 1 < jpeg.size() &&
                   !(jpeg[next] == 0xFF && jpeg[next + 1] != 0 && (jpeg[next + 1] < 0xD0 || jpeg[next + 1] > 0xD7)))
                ++next;
            scan = i, end = next;
        }
        i = next;
    }
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    for (int t = 0; t < times; ++t)
        out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
    return out;
}

// A BMP of run-length coded 8-bit pixels that declares width by height and
// ends at once (its runs say "end of picture" before any pixel): 1,080 bytes.
inline Bytes bmpRleDeclaring(std::uint32_t width, std::uint32_t height) {
    auto le = [](Bytes& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    Bytes out = {'B', 'M'};
    le(out, offset + 2, 4);  // file size
    le(out, 0, 4);
    le(out, offset, 4);
    le(out, 40, 4);  // the info header
    le(out, width, 4);
    le(out, height, 4);
    le(out, 1, 2);   // planes
    le(out, 8, 2);   // bits a pixel
    le(out, 1, 4);   // run-length coded, 8 bits
    le(out, 2, 4);   // size of the pixel data
    le(out, 2835, 4);
    le(out, 2835, 4);
    le(out, 256, 4);  // colours used
    le(out, 0, 4);
    for (std::uint32_t i = 0; i < 256; ++i) le(out, i * 0x010101u, 4);
    out.insert(out.end(), {0, 1});  // end of the picture
    return out;
}

// Every sample the same.
inline Bytes flat(int pixels, const Bytes& samples) {
    Bytes out;
    for (int i = 0; i < pixels; ++i) out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// A grey JPEG of 2048 by 2048 (65,536 blocks) whose scan of everything but
// the DC comes `times` more times: each gives the coefficients whole again,
// which is no damage the decoder can see, but a pass over every block.
inline Bytes jpegPassingOverItsBlocks(int times) {
    const int side = 2048;
    return withLastScanRepeated(jpegOf({side, side, JCS_GRAYSCALE, JCS_GRAYSCALE, false, flat(side * side, {128}),
                                        true, false, wholeScans(1), 75}),
                                times);
}

// Samples that change from pixel to pixel, so the file has real picture data.
inline Bytes noise(std::size_t count) {
    Bytes out(count);
    unsigned state = 12345;
    for (auto& v : out) {
        state = state * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(state >> 16);
    }
    return out;
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An 8-bit RGBA PNG of width by height pixels all of one colour (ARGB), as a
// file's bytes.
inline std::string solidPng(int width, int height, std::uint32_t argb) {
    const Bytes rgba = {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                        static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
    const Bytes png = pngOf({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, 6, false,
                             flat(width * height, rgba), {}});
    return std::string(png.begin(), png.end());
}

// A 2 by 1 PNG: pixel (0,0) red at alpha 0x80 (ARGB 0x80FF0000), pixel (1,0)
// opaque green (0xFF00FF00).
inline std::string tinyPng() {
    const Bytes png = pngOf({2, 1, 8, 6, false, {0xFF, 0, 0, 0x80, 0, 0xFF, 0, 0xFF}, {}});
    return std::string(png.begin(), png.end());
}

// Files of formats the player does not decode, each declaring a picture of
// about a gibibyte in a few dozen bytes.
inline Bytes svgOf(int width, int height) {
    return bytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                   std::to_string(height) + "\"><rect width=\"9\" height=\"9\" fill=\"red\"/></svg>");
}
inline Bytes pnmOf(int width, int height) {
    return bytesOf("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + std::string(6, '\x7f'));
}
inline Bytes xpmOf(int width, int height) {
    return bytesOf("/* XPM */\nstatic char*x[]={\"" + std::to_string(width) + " " + std::to_string(height) +
                   " 1 1\",\" c #f00\",\" \"};\n");
}
// An uncompressed true-colour TGA (it has no magic bytes) with one pixel.
inline Bytes tgaOf(int width, int height) {
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int v : {width, height}) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    out.insert(out.end(), {24, 0x20, 0x00, 0x00, 0xFF});
    return out;
}
// A GIF whose screen is 1 by 1 but whose first image claims width by height.
inline Bytes gifOf(int width, int height) {
    Bytes out = bytesOf("GIF89a");
    out.insert(out.end(), {1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // screen, two-colour table
    out.insert(out.end(), {0x2C, 0, 0, 0, 0});
    for (int v : {width, height}) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    out.insert(out.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3B});
    return out;
}

}  // namespace fixtures
