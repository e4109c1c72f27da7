#pragma once
#include <memory>
#include <string>
#include <utility>

#include "platform/core/Expected.h"
#include "platform/render/BitmapData.h"

namespace platform::decode {

using Decoded = Expected<std::shared_ptr<BitmapData>>;

// What a decoder gives: its picture, or its reason when it made none.
inline Decoded pictureOr(std::shared_ptr<BitmapData> out, std::string why) {
    if (!out) return Unexpected{std::move(why)};
    return out;
}

inline std::string tooLarge(long long width, long long height) {
    return "its header declares " + std::to_string(width) + " by " + std::to_string(height) +
           " pixels, more than a picture may have (" + std::to_string(BitmapData::kMaxSide) + " a side, " +
           std::to_string(BitmapData::kMaxPixels) + " in all)";
}

}  // namespace platform::decode
