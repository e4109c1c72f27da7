#include "platform/render/decode/JpegDecoder.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>
// The codes of libjpeg's messages.
#include <jerror.h>

#include "platform/render/PixelAllocator.h"

namespace platform::decode {

namespace {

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

}  // namespace

Decoded decodeJpeg(const std::vector<std::uint8_t>& bytes) {
    auto decode = std::make_unique<JpegDecode>();
    decodeJpegInto(decode.get(), bytes);
    return pictureOr(std::move(decode->out), std::move(decode->why));
}

}  // namespace platform::decode
