#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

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

// A font of bitmaps alone (BDF) of the family `family`, with one 8-pixel
// strike: a hollow square for each character of `inked`, and for each of
// `blank` a glyph that moves the pen 8 pixels but has no pixels at all.
inline std::string bdfFont(const std::string& family, const std::u32string& inked, const std::u32string& blank = U"") {
    std::string out = "STARTFONT 2.1\nFONT -test-" + family +
                      "-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -1\n"
                      "STARTPROPERTIES 6\nFAMILY_NAME \"" +
                      family +
                      "\"\nPIXEL_SIZE 8\nFONT_ASCENT 7\nFONT_DESCENT 1\nCHARSET_REGISTRY \"ISO10646\"\n"
                      "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS " +
                      std::to_string(inked.size() + blank.size()) + "\n";
    auto glyph = [&](char32_t c, bool ink) {
        char name[16];
        std::snprintf(name, sizeof name, "u%04X", static_cast<unsigned>(c));
        out += std::string("STARTCHAR ") + name + "\nENCODING " + std::to_string(c) + "\nSWIDTH 1000 0\nDWIDTH 8 0\n";
        out += ink ? "BBX 8 8 0 -1\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\n" : "BBX 0 0 0 0\nBITMAP\n";
        out += "ENDCHAR\n";
    };
    for (char32_t c : inked) glyph(c, true);
    for (char32_t c : blank) glyph(c, false);
    return out + "ENDFONT\n";
}

}  // namespace texttest
