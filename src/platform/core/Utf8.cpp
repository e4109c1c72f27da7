/*
 * Converts between UTF-8 bytes and code points. decodeRaw reads one sequence and answers any
 * malformed byte by moving one byte on. next lays the surrogate policy of BadBytes over decodeRaw,
 * utf16Length counts units by calling next in Skip mode, and append writes code points back as
 * bytes.
 */
#include "platform/core/Utf8.h"

namespace platform::utf8 {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one sequence without judging surrogates; kSkip on malformed input.
char32_t decodeRaw(std::string_view t, std::size_t& pos) {
    unsigned char c = static_cast<unsigned char>(t[pos]);
    int extra;
    char32_t cp;
    char32_t min;
    if (c < 0x80) {
        ++pos;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kSkip;
    }
    // The last byte needed sits at pos + extra. For example, a two-byte lead at the final position
    // (pos + 1 == size) counts as cut short.
    if (pos + extra >= t.size()) {  // truncated sequence
        ++pos;
        return kSkip;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char cc = static_cast<unsigned char>(t[pos + i]);
        if (!isContinuation(cc)) {
            ++pos;
            return kSkip;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // For example, C0 80 decodes to 0, which is below its minimum of 0x80, so the overlong form is
    // rejected.
    if (cp < min || cp > 0x10FFFF) {  // overlong or out of range
        ++pos;
        return kSkip;
    }
    pos += extra + 1;
    return cp;
}

bool isHigh(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool isLow(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

}  // namespace

char32_t next(std::string_view text, std::size_t& pos, BadBytes bad) {
    const std::size_t start = pos;
    char32_t cp = decodeRaw(text, pos);
    if (bad == BadBytes::Replace) {
        if (cp != kSkip && !isHigh(cp) && !isLow(cp)) return cp;
        // decodeRaw may have moved past a whole three-byte surrogate, so pos goes back to one byte
        // after the start. Each following byte then gets its own call.
        pos = start + 1;
        return kReplacement;
    }
    // A lone low half returns kSkip with pos already past its three bytes. A kSkip from decodeRaw
    // falls through the next test and is returned as it is.
    if (isLow(cp)) return kSkip;
    if (!isHigh(cp)) return cp;
    if (pos < text.size()) {
        std::size_t after = pos;
        char32_t low = decodeRaw(text, after);
        if (isLow(low)) {
            pos = after;
            // For example, ED A0 BD ED B8 80 holds the halves D83D and DE00. 0x10000 + (0x3D <<
            // 10) + 0x200 gives U+1F600.
            return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    // A high half with no low half after it leaves pos just past itself, so the next call reads
    // the bytes that followed.
    return kSkip;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // A lone surrogate half is one UTF-16 unit; so is a stray byte (it
        // would read as a replacement character).
        char32_t cp = next(text, pos, BadBytes::Skip);
        // Code points from U+10000 up take a surrogate pair in UTF-16; every other result counts
        // as one unit.
        n += (cp != kSkip && cp >= 0x10000) ? 2 : 1;
    }
    return n;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace platform::utf8
