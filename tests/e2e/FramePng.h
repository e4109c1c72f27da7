#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <string>

#include "platform/render/BitmapData.h"

// Writes a rendered frame (un-premultiplied ARGB) as a PNG file; false when
// it cannot be written.
inline bool saveFramePng(const platform::BitmapData& frame, const std::string& path) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(frame.pixels()), frame.width(), frame.height(), 32,
        frame.width() * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    const bool written = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return written;
}
