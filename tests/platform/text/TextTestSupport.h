#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/render/BitmapData.h"
#include "platform/text/Font.h"

// Text tests need one real font; machines without any skip them.
#define REQUIRE_SYSTEM_FONT()                                                    \
    do {                                                                         \
        if (!platform::Font::systemFallback()) GTEST_SKIP() << "no system font"; \
    } while (0)

namespace texttest {

inline constexpr const char* kVlGothic = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Number of pixels whose alpha is at least `minAlpha`.
inline int inkPixels(const platform::BitmapData& b, std::uint32_t minAlpha = 1) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if ((b.getPixel32(x, y) >> 24) >= minAlpha) ++n;
    return n;
}

}  // namespace texttest
