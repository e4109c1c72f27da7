#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TextTestSupport.h"
#include "platform/text/TextLayout.h"
#include "support/RuntimeInPlace.h"

using platform::TextFormat;
using platform::TextLayout;

namespace {

::testing::AssertionResult sameLayout(const TextLayout& a, const TextLayout& b) {
    if (a.numLines() != b.numLines() || a.textWidth() != b.textWidth() || a.textHeight() != b.textHeight())
        return ::testing::AssertionFailure() << a.numLines() << " lines, " << a.textWidth() << " by "
                                             << a.textHeight() << " instead of " << b.numLines() << " lines, "
                                             << b.textWidth() << " by " << b.textHeight();
    for (int i = 0; i < a.numLines(); ++i) {
        const TextLayout::Line &la = a.lines()[i], &lb = b.lines()[i];
        if (la.width != lb.width || la.top != lb.top || la.glyphs.size() != lb.glyphs.size())
            return ::testing::AssertionFailure() << "line " << i << " differs";
        for (std::size_t j = 0; j < la.glyphs.size(); ++j)
            if (la.glyphs[j].glyph != lb.glyphs[j].glyph || la.glyphs[j].x != lb.glyphs[j].x)
                return ::testing::AssertionFailure() << "glyph " << j << " of line " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

// A text given a byte at a time, the layout going on from where it stopped
// whenever it accepts to, lays out as the whole text at once does: whatever
// the bytes, including the ones that read differently once more follow
// (a carriage return before a line feed, a character cut short, the halves of
// a surrogate pair encoded apart).
TEST(TextLayout, GoingOnFromThePreviousTextLaysOutAsTheWholeTextDoes) {
    testsupport::RuntimeInPlace rt;
    REQUIRE_SYSTEM_FONT();
    const char* pieces[] = {"a",  "W",   "j",  " ",   "\r",         "\n",         "\xE3",
                            "\x81", "\x82", "あ", "窓", "\xED\xA0\xBD", "\xED\xB8\x80", "\xF0\x9F\x98\x80",
                            "\xF0", "\x9F", "\xFF"};
    TextFormat format("", 20, 0x000000);
    format.letterSpacing = 0.4;  // pens between whole pixels
    std::mt19937 rng(21);
    int accepted = 0, refused = 0;
    for (int n = 0; n < 200; ++n) {
        std::string text;
        for (int k = 1 + static_cast<int>(rng() % 12); k > 0; --k) text += pieces[rng() % std::size(pieces)];
        TextLayout growing;
        growing.build("", format);
        for (std::size_t end = 1; end <= text.size(); ++end) {
            const std::string prefix = text.substr(0, end);
            if (growing.extend(prefix, end - 1)) {
                ++accepted;
            } else {
                ++refused;
                growing.build(prefix, format);
            }
            TextLayout whole;
            whole.build(prefix, format);
            ASSERT_TRUE(sameLayout(growing, whole)) << "text of " << prefix.size() << " bytes, test " << n;
        }
    }
    // Both ways were taken, many times.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
