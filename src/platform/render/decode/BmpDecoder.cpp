/*
 * Decodes BMP bytes with SDL2_image into an SDL surface, converts that surface to 32-bit ARGB, and
 * copies it into a new BitmapData. The result is the picture, or a sentence saying why there is
 * none. decodeBmp wraps the bytes in a read-only memory stream and closes the stream itself.
 * fromSurface takes ownership of the decoded surface.
 */
#include "platform/render/decode/BmpDecoder.h"

#include <cstring>
#include <string>

#include <SDL.h>
#include <SDL_image.h>

#include "platform/core/CHandle.h"

namespace platform::decode {

namespace {

using Surface = CHandle<SDL_Surface, SDL_FreeSurface>;

Decoded fromSurface(Surface decoded) {
    Surface converted(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    // Frees the original surface as soon as the converted copy exists, so only one surface is held
    // during the copy.
    decoded.reset();
    SDL_Surface* argb = converted.get();
    if (!argb) return Unexpected{std::string("it cannot be converted (") + SDL_GetError() + ")"};

    std::shared_ptr<BitmapData> out;
    // This reason stands when a side is zero or locking fails, since out stays null in those
    // cases.
    std::string why = "it holds no pixels";
    if (!BitmapData::sizeAllowed(argb->w, argb->h)) {
        why = tooLarge(argb->w, argb->h);
    } else if (argb->w > 0 && argb->h > 0 && SDL_LockSurface(argb) == 0) {
        // Decoded pictures are transparent bitmaps with straight alpha, as
        // SDL's surfaces are; formats without alpha come out opaque.
        out = std::make_shared<BitmapData>(argb->w, argb->h, true, 0u);
        std::uint32_t* dst = out->pixels();
        const auto* src = static_cast<const std::uint8_t*>(argb->pixels);
        // Each row copies w * 4 bytes but steps through the source by pitch, which can be wider
        // than one row of pixels.
        for (int y = 0; y < argb->h; ++y)
            std::memcpy(dst + static_cast<std::size_t>(y) * argb->w, src + static_cast<std::size_t>(y) * argb->pitch,
                        static_cast<std::size_t>(argb->w) * 4);
        out->touch();
        SDL_UnlockSurface(argb);
    }
    return pictureOr(std::move(out), std::move(why));
}

}  // namespace

Decoded decodeBmp(const std::vector<std::uint8_t>& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return Unexpected{std::string("it cannot be opened (") + SDL_GetError() + ")"};
    Surface decoded(IMG_LoadBMP_RW(rw));
    // The loader leaves the stream open, so it is closed here whether or not loading succeeded.
    SDL_RWclose(rw);
    if (!decoded) return Unexpected{std::string("it is damaged (") + IMG_GetError() + ")"};
    return fromSurface(std::move(decoded));
}

}  // namespace platform::decode
