// Picture decoding. The format is found from the first bytes, so a PNG or
// JPEG stored under any extension decodes. Only PNG and JPEG, and BMP
// besides, are decoded, each by the decoder of its own format and only after
// its header has shown a size that a bitmap may have, so that no file makes a
// decoder allocate for a gigantic picture. PNG goes through libpng, JPEG
// through libjpeg (which also turns CMYK pictures into RGB), BMP through
// SDL2_image's loader for it. GIF is not decoded: SDL2_image's loader moves
// on to any later image when the first fails, beyond what a header check can
// see, so a small file could still make it allocate gigabytes. None of them writes to
// standard error: what went wrong is handed back to the caller.
#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>
// The codes of libjpeg's messages.
#include <jerror.h>

#include "platform/core/CHandle.h"
#include "platform/render/BitmapData.h"

namespace platform {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint32_t bigEndian16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t littleEndian16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t littleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

enum class Format { Png, Jpeg, Bmp, Other };

// What the header tells: the format, and the picture's size, or -1 by -1
// when the header is cut short or broken.
struct Header {
    Format format = Format::Other;
    long long width = -1;
    long long height = -1;
};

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

using Decoded = Expected<std::shared_ptr<BitmapData>>;

// What a decoder gives: its picture, or its reason when it made none.
Decoded pictureOr(std::shared_ptr<BitmapData> out, std::string why) {
    if (!out) return Unexpected{std::move(why)};
    return out;
}

std::string tooLarge(long long width, long long height) {
    return "its header declares " + std::to_string(width) + " by " + std::to_string(height) +
           " pixels, more than a picture may have (" + std::to_string(BitmapData::kMaxSide) + " a side, " +
           std::to_string(BitmapData::kMaxPixels) + " in all)";
}

// ---- PNG through libpng ----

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

Decoded decodePng(const std::vector<std::uint8_t>& bytes) {
    auto decode = std::make_unique<PngDecode>(bytes);
    decodePngInto(decode.get());
    return pictureOr(std::move(decode->out), std::move(decode->why));
}

// ---- BMP through SDL2_image ----

using Surface = CHandle<SDL_Surface, SDL_FreeSurface>;

Decoded fromSurface(Surface decoded) {
    Surface converted(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    decoded.reset();
    SDL_Surface* argb = converted.get();
    if (!argb) return Unexpected{std::string("it cannot be converted (") + SDL_GetError() + ")"};

    std::shared_ptr<BitmapData> out;
    std::string why = "it holds no pixels";
    if (!BitmapData::sizeAllowed(argb->w, argb->h)) {
        why = tooLarge(argb->w, argb->h);
    } else if (argb->w > 0 && argb->h > 0 && SDL_LockSurface(argb) == 0) {
        // Decoded pictures are transparent bitmaps with straight alpha, as
        // SDL's surfaces are; formats without alpha come out opaque.
        out = std::make_shared<BitmapData>(argb->w, argb->h, true, 0u);
        std::uint32_t* dst = out->pixels();
        const auto* src = static_cast<const std::uint8_t*>(argb->pixels);
        for (int y = 0; y < argb->h; ++y)
            std::memcpy(dst + static_cast<std::size_t>(y) * argb->w, src + static_cast<std::size_t>(y) * argb->pitch,
                        static_cast<std::size_t>(argb->w) * 4);
        out->touch();
        SDL_UnlockSurface(argb);
    }
    return pictureOr(std::move(out), std::move(why));
}

Decoded decodeBmp(const std::vector<std::uint8_t>& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return Unexpected{std::string("it cannot be opened (") + SDL_GetError() + ")"};
    Surface decoded(IMG_LoadBMP_RW(rw));
    SDL_RWclose(rw);
    if (!decoded) return Unexpected{std::string("it is damaged (") + IMG_GetError() + ")"};
    return fromSurface(std::move(decoded));
}

// ---- JPEG through libjpeg ----

// Progressive pictures have a handful of scans; a file with more than this
// many would only keep the decoder busy.
constexpr int kMaxJpegScans = 256;

// What libjpeg may hold besides the bitmap: as much as the largest bitmap.
// A progressive picture keeps all its coefficients until the last scan (6
// bytes a pixel at full colour resolution), so one whose coefficients pass
// this is refused rather than decoded.
constexpr long kJpegMemory = 64L << 20;
static_assert(kJpegMemory >= BitmapData::kMaxPixels * 4);

// A picture's decoding work: each scan decodes every block (8 by 8 samples
// of one colour) of the components it holds, and every byte of the file is
// read once. Encoders' progressive scan scripts take five to eight passes
// over the average block; this allows twelve over all the blocks the
// decoder may hold (kJpegMemory, 128 bytes a block), or six passes and six
// bytes a block, or, for the largest picture of one scan, seven bytes a
// block. A file that repeats scans, splits its progression into many or
// carries more data than that is refused once its work would pass this,
// before the scan that passes it is decoded.
constexpr long long kMaxJpegWork = 12 * kJpegMemory / static_cast<long>(sizeof(JBLOCK));

struct JpegErrors {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is one to this
    std::jmp_buf leave;
    char message[JMSG_LENGTH_MAX] = "";
    bool tooLarge = false;  // the decoder would need more than kJpegMemory
    bool tooLong = false;   // its work would pass kMaxJpegWork
};

[[noreturn]] void jpegFail(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    // Beyond max_memory_to_use libjpeg asks for a backing store on disk,
    // which this build of it does not have.
    errors->tooLarge = info->err->msg_code == JERR_NO_BACKING_STORE;
    info->err->format_message(info, errors->message);
    std::longjmp(errors->leave, 1);
}

// libjpeg goes on past missing or corrupt picture data, filling in grey, and
// only warns; such a picture is refused instead of shown half made up.
void jpegNote(j_common_ptr info, int level) {
    if (level >= 0) return;  // traces
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        // A scan out of the order of a progression: one that refines bits
        // no scan before it gave, or starts again on coefficients still
        // being refined. Only a damaged or a made-up file has one.
        case JWRN_BOGUS_PROGRESSION:
            jpegFail(info);
        default:
            break;  // harmless oddities, such as stray bytes between segments
    }
}

// The coefficients of one component of a picture decoded in several scans,
// kept whole until the last scan. They take pages as a bitmap's pixels do
// (allocatePixels), since they are as large and written as soon.
struct CoefficientStore {
    JDIMENSION rows = 0, blocksPerRow = 0;
    JBLOCKARRAY rowStarts = nullptr;  // from the decoder's own pool
    void* blocks = nullptr;
    std::size_t bytes = 0;
};

// Everything a JPEG decode owns, on the heap: a failure jumps back to the
// decode function past libjpeg's frames, and all it must clean up is here.
struct JpegDecode {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    jpeg_progress_mgr progress{};
    bool created = false;
    // libjpeg asks for one store a component; a frame has at most this many.
    CoefficientStore stores[MAX_COMPONENTS];
    int storeCount = 0;
    void (*realizeOthers)(j_common_ptr) = nullptr;  // libjpeg's own, for its other arrays
    std::size_t size = 0;  // of the file
    int scansCounted = 0;
    long long blocks = 0;  // of the scans counted
    long long read = 0;    // bytes of the file read so far
    std::vector<JSAMPLE> row;
    std::shared_ptr<BitmapData> out;
    std::string why;
    ~JpegDecode() {
        if (created) jpeg_destroy_decompress(&info);
        for (int i = 0; i < storeCount; ++i) freePixels(stores[i].blocks, stores[i].bytes);
    }
};

JpegDecode* decodeOf(j_common_ptr info) { return static_cast<JpegDecode*>(info->client_data); }

// Called before each part of a scan is decoded, so a scan is counted, and
// refused, before its first block.
void jpegProgress(j_common_ptr common) {
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    JpegDecode* d = decodeOf(common);
    auto* errors = reinterpret_cast<JpegErrors*>(common->err);
    if (info->input_scan_number != d->scansCounted) {
        d->scansCounted = info->input_scan_number;
        if (d->scansCounted > kMaxJpegScans) {
            std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
            std::longjmp(errors->leave, 1);
        }
        for (int i = 0; i < info->comps_in_scan; ++i)
            d->blocks += static_cast<long long>(info->cur_comp_info[i]->width_in_blocks) *
                         info->cur_comp_info[i]->height_in_blocks;
    }
    d->read = static_cast<long long>(d->size - info->src->bytes_in_buffer);
    if (d->blocks + d->read > kMaxJpegWork) {
        errors->tooLong = true;
        std::longjmp(errors->leave, 1);
    }
}

// libjpeg's whole-picture coefficient arrays, replaced by stores held in
// memory (it would otherwise clear them row by row on pages taken one by
// one). They are cleared, as libjpeg's are, and bounded by kJpegMemory.
jvirt_barray_ptr requestCoefficients(j_common_ptr info, int pool, boolean, JDIMENSION blocksPerRow, JDIMENSION rows,
                                     JDIMENSION) {
    JpegDecode* d = decodeOf(info);
    if (pool != JPOOL_IMAGE) ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    if (d->storeCount == MAX_COMPONENTS) ERREXIT(info, JERR_VIRTUAL_BUG);
    CoefficientStore& store = d->stores[d->storeCount++];
    store.rows = rows;
    store.blocksPerRow = blocksPerRow;
    return reinterpret_cast<jvirt_barray_ptr>(&store);
}

void realizeCoefficients(j_common_ptr info) {
    JpegDecode* d = decodeOf(info);
    d->realizeOthers(info);
    std::size_t total = 0;
    for (int i = 0; i < d->storeCount; ++i)
        total += std::size_t(d->stores[i].rows) * d->stores[i].blocksPerRow * sizeof(JBLOCK);
    if (total > std::size_t(kJpegMemory)) ERREXIT(info, JERR_NO_BACKING_STORE);
    for (int i = 0; i < d->storeCount; ++i) {
        CoefficientStore& store = d->stores[i];
        if (store.blocks) continue;
        const std::size_t rowBytes = std::size_t(store.blocksPerRow) * sizeof(JBLOCK);
        bool failed = false;
        try {
            store.blocks = allocatePixels(rowBytes * store.rows);
            store.bytes = rowBytes * store.rows;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        if (failed) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
        if (!pixelsComeZeroed(store.bytes)) std::memset(store.blocks, 0, store.bytes);
        store.rowStarts = static_cast<JBLOCKARRAY>(
            (*info->mem->alloc_small)(info, JPOOL_IMAGE, std::max<std::size_t>(store.rows, 1) * sizeof(JBLOCKROW)));
        for (JDIMENSION r = 0; r < store.rows; ++r)
            store.rowStarts[r] = reinterpret_cast<JBLOCKROW>(static_cast<char*>(store.blocks) + r * rowBytes);
    }
}

JBLOCKARRAY accessCoefficients(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                               boolean) {
    const auto* store = reinterpret_cast<const CoefficientStore*>(array);
    if (!store->rowStarts || start > store->rows || count > store->rows - start)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    return store->rowStarts + start;
}

std::uint32_t opaque(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// The product of two 0-255 values, in 0-255.
unsigned times(unsigned a, unsigned b) { return (a * b + 127) / 255; }

// Fills d->out, or sets d->why. Holds no object with a destructor of its own,
// since a libjpeg failure leaves it by a long jump.
void decodeJpegInto(JpegDecode* d, const std::vector<std::uint8_t>& bytes) {
    jpeg_decompress_struct& info = d->info;
    info.err = jpeg_std_error(&d->errors.manager);
    d->errors.manager.error_exit = jpegFail;
    d->errors.manager.emit_message = jpegNote;
    if (setjmp(d->errors.leave)) {
        d->out.reset();
        if (d->errors.tooLarge)
            d->why = "its decoding would need more than " + std::to_string(kJpegMemory >> 20) +
                     " MiB (a progressive picture of " + std::to_string(info.image_width) + " by " +
                     std::to_string(info.image_height) + " pixels)";
        else if (d->errors.tooLong)
            d->why = "its decoding would take too long (its first " + std::to_string(d->scansCounted) +
                     " scans go over " + std::to_string(d->blocks) + " blocks of 8 by 8 pixels and " +
                     std::to_string(d->read) + " bytes, more than the " + std::to_string(kMaxJpegWork) +
                     " a picture may take in all)";
        else
            d->why = std::string("it is damaged (") + d->errors.message + ")";
        return;
    }
    jpeg_create_decompress(&info);
    d->created = true;
    info.mem->max_memory_to_use = kJpegMemory;
    info.client_data = d;
    d->realizeOthers = info.mem->realize_virt_arrays;
    info.mem->request_virt_barray = requestCoefficients;
    info.mem->realize_virt_arrays = realizeCoefficients;
    info.mem->access_virt_barray = accessCoefficients;
    d->progress.progress_monitor = jpegProgress;
    info.progress = &d->progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    d->size = bytes.size();
    jpeg_read_header(&info, TRUE);
    if (!BitmapData::sizeAllowed(info.image_width, info.image_height)) {
        d->why = tooLarge(info.image_width, info.image_height);
        return;
    }
    // Grey and colour pictures come out as RGB. CMYK and YCCK ones come out
    // as CMYK, turned into RGB below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (!cmyk && info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
        info.jpeg_color_space != JCS_RGB) {
        d->why = "its colour space is none of grey, RGB, YCbCr, CMYK or YCCK";
        return;
    }
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const unsigned width = info.output_width, height = info.output_height;
    const int channels = info.output_components;
    if (width == 0 || height == 0 || channels != (cmyk ? 4 : 3)) {
        d->why = "it holds no pixels";
        return;
    }
    // Adobe's programs store CMYK inverted (0 is full ink) and mark such
    // files with their APP14 segment; other CMYK files store the ink itself.
    const bool inverted = info.saw_Adobe_marker;

    d->row.resize(static_cast<std::size_t>(width) * channels);
    d->out = std::make_shared<BitmapData>(static_cast<int>(width), static_cast<int>(height), true, 0u);
    std::uint32_t* dst = d->out->pixels();
    while (info.output_scanline < height) {
        JSAMPROW rows[1] = {d->row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            d->out.reset();
            d->why = "it is damaged (its picture data stops early)";
            return;
        }
        const JSAMPLE* s = d->row.data();
        for (unsigned x = 0; x < width; ++x, s += channels) {
            if (!cmyk) {
                *dst++ = opaque(s[0], s[1], s[2]);
                continue;
            }
            // What is left of white after the ink: (1 - ink) * (1 - black).
            const unsigned k = inverted ? s[3] : 255u - s[3];
            const auto left = [&](unsigned ink) { return times(inverted ? ink : 255u - ink, k); };
            *dst++ = opaque(left(s[0]), left(s[1]), left(s[2]));
        }
    }
    jpeg_finish_decompress(&info);
    d->out->touch();
}

Decoded decodeJpeg(const std::vector<std::uint8_t>& bytes) {
    auto decode = std::make_unique<JpegDecode>();
    decodeJpegInto(decode.get(), bytes);
    return pictureOr(std::move(decode->out), std::move(decode->why));
}

}  // namespace

Expected<std::shared_ptr<BitmapData>> BitmapData::fromBytes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return Unexpected{"it is empty"};
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Unexpected{"it is too large"};
    const Header header = readHeader(bytes);
    if (header.format == Format::Other) return Unexpected{"it is not a PNG, JPEG or BMP picture"};
    if (header.width < 0) return Unexpected{"it is damaged (its header is cut short or broken)"};
    if (!sizeAllowed(header.width, header.height)) return Unexpected{tooLarge(header.width, header.height)};
    switch (header.format) {
        case Format::Png:
            return decodePng(bytes);
        case Format::Jpeg:
            return decodeJpeg(bytes);
        default:
            return decodeBmp(bytes);
    }
}

}  // namespace platform
