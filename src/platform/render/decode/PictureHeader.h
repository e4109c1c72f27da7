#pragma once
#include <cstdint>
#include <vector>

// The decoders behind BitmapData::fromBytes: implementation only, included by
// nothing outside platform/render.
namespace platform::decode {

enum class Format { Png, Jpeg, Bmp, Other };

// What the header tells: the format, and the picture's size, or -1 by -1
// when the header is cut short or broken.
struct Header {
    Format format = Format::Other;
    long long width = -1;
    long long height = -1;
};

// Reads the format from the magic bytes and the picture size from the
// header, before any decoder sees the data.
Header readHeader(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::decode
