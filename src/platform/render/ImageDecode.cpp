// Picture decoding through SDL2_image. The format is found from the bytes
// themselves, so a PNG or JPEG stored under any extension decodes. No SDL
// video set-up is needed: only surfaces are used.
#include <SDL.h>
#include <SDL_image.h>

#include <climits>
#include <cstring>

#include "platform/display/BitmapData.h"

namespace platform {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint32_t bigEndian16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t littleEndian16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::int32_t littleEndian32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                     (std::uint32_t(p[3]) << 24));
}

bool fits(long long w, long long h) { return BitmapData::sizeAllowed(w, h); }

// Reads the picture size from the headers of the common formats before any
// decoder allocates for it, so a corrupt or hostile header that claims a
// gigantic picture is refused instead of exhausting memory. Formats not
// recognised here are left to the decoder.
bool plausibleSize(const std::vector<std::uint8_t>& b) {
    const std::size_t n = b.size();
    const std::uint8_t* p = b.data();
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && std::memcmp(p, png, 8) == 0) {
        if (n < 24 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
        return fits(bigEndian32(p + 16), bigEndian32(p + 20));
    }
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
        // Walk the JPEG segments up to the first frame header.
        std::size_t i = 2;
        while (i + 4 <= n) {
            if (p[i] != 0xFF) return false;
            std::uint8_t marker = p[i + 1];
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                i += 2;
                continue;
            }
            std::size_t len = bigEndian16(p + i + 2);
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                if (i + 9 > n) return false;
                return fits(bigEndian16(p + i + 7), bigEndian16(p + i + 5));
            }
            if (len < 2) return false;
            i += 2 + len;
        }
        return false;
    }
    if (n >= 10 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return fits(littleEndian16(p + 6), littleEndian16(p + 8));
    if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
        long long h = littleEndian32(p + 22);
        return fits(littleEndian32(p + 18), h < 0 ? -h : h);
    }
    return true;
}

}  // namespace

std::shared_ptr<BitmapData> BitmapData::fromBytes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    if (!plausibleSize(bytes)) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SDL_Surface* decoded = IMG_Load_RW(rw, 1);
    if (!decoded) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (!argb) return nullptr;

    std::shared_ptr<BitmapData> out;
    if (argb->w > 0 && argb->h > 0 && sizeAllowed(argb->w, argb->h) && SDL_LockSurface(argb) == 0) {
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
    SDL_FreeSurface(argb);
    return out;
}

}  // namespace platform
