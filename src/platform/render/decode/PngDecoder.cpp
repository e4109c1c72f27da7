#include "platform/render/decode/PngDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include <png.h>

namespace platform::decode {

namespace {

// A PNG's decoding work (see decodePngInto): as many bytes as the largest
// picture's pixels take, and 16 MiB.
constexpr std::uint64_t kMaxPngWork = std::uint64_t(BitmapData::kMaxPixels) * 4 + (std::uint64_t(16) << 20);

// Everything a PNG decode owns, on the heap: a failure jumps back to the
// decode function past libpng's frames, and all it must clean up is here.
struct PngDecode {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[200] = "";
    std::vector<png_bytep> rows;
    std::shared_ptr<BitmapData> out;
    std::string why;
    explicit PngDecode(const std::vector<std::uint8_t>& b) : bytes(b) {}
    ~PngDecode() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

[[noreturn]] void pngFail(png_structp png, png_const_charp message) {
    auto* d = static_cast<PngDecode*>(png_get_error_ptr(png));
    std::snprintf(d->message, sizeof d->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep area, std::size_t size) {
    auto* d = static_cast<PngDecode*>(png_get_io_ptr(png));
    if (d->bytes.size() - d->at < size) png_error(png, "the file ends early");
    std::memcpy(area, d->bytes.data() + d->at, size);
    d->at += size;
}

// Fills d->out, or sets d->why. Holds no object with a destructor of its own,
// since a libpng failure leaves it by a long jump.
void decodePngInto(PngDecode* d) {
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d, pngFail, pngWarn);
    if (d->png) d->info = png_create_info_struct(d->png);
    if (!d->info) {
        d->why = "there is no memory to decode it";
        return;
    }
    if (setjmp(png_jmpbuf(d->png))) {
        d->out.reset();
        d->why = std::string("it is damaged (") + d->message + ")";
        return;
    }
    png_set_read_fn(d->png, d, pngRead);
    png_read_info(d->png, d->info);
    const png_uint_32 width = png_get_image_width(d->png, d->info), height = png_get_image_height(d->png, d->info);
    if (!BitmapData::sizeAllowed(width, height)) {
        d->why = tooLarge(width, height);
        return;
    }
    // Inflating and unfiltering cost by the byte of the rows, whatever the
    // file's size (rows that all repeat one another take a few kilobytes),
    // and inflating costs about twice as much again by the byte of data
    // that does not repeat (noise, which does not shrink). So the rows and
    // three times the file are bounded together: the largest picture may
    // come in a file of 5 MiB, a 16-bit one, whose samples take two bytes
    // each, has half the pixels, and a file of noise a quarter of them.
    const std::uint64_t rowBytes = std::uint64_t(png_get_rowbytes(d->png, d->info)) * height;
    if (rowBytes + 3 * std::uint64_t(d->bytes.size()) > kMaxPngWork) {
        d->why = "its decoding would take too long (its rows take " + std::to_string(rowBytes) +
                 " bytes inflated and the file " + std::to_string(d->bytes.size()) + ", counted three times, more than the " +
                 std::to_string(kMaxPngWork) + " a picture may take in all)";
        return;
    }
    // The chunks' checksums already cover the compressed data; the
    // inflated data's own sum would cost a pass over all of it again.
#if defined(PNG_IGNORE_ADLER32)
    png_set_option(d->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // Every kind of PNG comes out as 8-bit RGBA: 16-bit samples keep their
    // high byte, palettes, grey and small depths are expanded, a transparent
    // colour becomes alpha and pictures without alpha are opaque. Gamma and
    // colour profiles are left alone. The bytes are laid out so that each
    // pixel is one ARGB word of the bitmap.
    const png_byte colour = png_get_color_type(d->png, d->info);
    png_set_strip_16(d->png);
    png_set_packing(d->png);
    png_set_expand(d->png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(d->png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_filler(d->png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(d->png);
    } else {
        png_set_filler(d->png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(d->png);
    }
    png_set_interlace_handling(d->png);
    png_read_update_info(d->png, d->info);
    if (png_get_rowbytes(d->png, d->info) != std::size_t(width) * 4) {
        d->why = "its pixels are of a kind it cannot turn into RGBA";
        return;
    }
    d->out = std::make_shared<BitmapData>(static_cast<int>(width), static_cast<int>(height), true, 0u);
    std::uint32_t* pixels = d->out->pixels();
    d->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = reinterpret_cast<png_bytep>(pixels + std::size_t(y) * width);
    png_read_image(d->png, d->rows.data());
    // What follows the picture data (text, time) is not read: the file was
    // already found whole up to its end.
    d->out->touch();
}

}  // namespace

Decoded decodePng(const std::vector<std::uint8_t>& bytes) {
    auto decode = std::make_unique<PngDecode>(bytes);
    decodePngInto(decode.get());
    return pictureOr(std::move(decode->out), std::move(decode->why));
}

}  // namespace platform::decode
