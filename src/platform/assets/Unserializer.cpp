/*
 * Decodes text written in a one-letter-tagged serialization format into JSON. Reader works on the
 * text as UTF-16 and reads one token per value() call, recursing into arrays (from "a" to "h") and
 * objects (from "o" to "g"). Strings are remembered for "R" back references, and finished
 * containers for "r" references, which return a copy of the whole stored value. Nesting depth, the
 * total count of values and the copying work are tracked across the whole read. Exceeding a limit
 * or meeting a malformed token throws std::runtime_error. run reads a single value from the start,
 * and any text after it is ignored.
 */
#include "platform/assets/Unserializer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/assets/Utf16.h"
#include "platform/core/NumberText.h"

namespace platform {

using nlohmann::ordered_json;

namespace {

// Limits against hostile input: a manifest's asset list is a few hundred
// values, so these are far beyond any real one. Back references copy whole
// containers, so both the values they produce and the copying work are capped.
constexpr int kMaxDepth = 256;
constexpr long long kMaxValues = 250'000;
constexpr long long kMaxCopyWork = 1'000'000;

// Percent-decoding of the writer's URL encoding; a "%" not followed by two
// hex digits stays as it is.
std::string urlDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The check i + 2 < size needs both digits present: "a%2" ends before its second digit, so
        // the "%" stays.
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            // The first digit gives the high four bits of one byte; a multi-byte UTF-8 character
            // arrives as several escapes in a row.
            out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

class Reader {
public:
    // From here on, positions and string lengths count UTF-16 units, not bytes.
    explicit Reader(const std::string& text) : s_(Utf16::fromUtf8(text)) {}

    ordered_json value() {
        // Depth rises once per value() call; Leave lowers it again on every exit, including a
        // throw.
        if (++depth_ > kMaxDepth) throw std::runtime_error("Serialized data nested too deeply");
        if (depth_ > deepest_) deepest_ = depth_;
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth_};

        // Past the end at() yields 0, which reaches default and throws with an empty character.
        char16_t c = at(pos_++);
        switch (c) {
            case u'n': count(1); return nullptr;
            case u't': count(1); return true;
            case u'f': count(1); return false;
            case u'z': count(1); return 0;
            case u'i': count(1); return readDigits();
            case u'd': count(1); return readFloat();
            case u'k': count(1); return std::numeric_limits<double>::quiet_NaN();
            case u'm': count(1); return -std::numeric_limits<double>::infinity();
            case u'p': count(1); return std::numeric_limits<double>::infinity();
            case u'y': count(1); return readString();
            // Indexes the strings read so far in order, so "R0" repeats the first; a reference
            // does not add a new entry.
            case u'R': {
                long long n = readDigits();
                if (n < 0 || n >= static_cast<long long>(strings_.size()))
                    throw std::runtime_error("Invalid string reference");
                count(1);
                return strings_[static_cast<std::size_t>(n)];
            }
            // Containers count themselves inside open().
            case u'a': return readArray();
            case u'o': return readObject();
            case u'r': {
                long long n = readDigits();
                // A container still being read cannot be copied whole: such a
                // cycle has no plain-data form, so it counts as a bad index.
                if (n < 0 || n >= static_cast<long long>(cache_.size()) || !cache_[n].closed)
                    throw std::runtime_error("Invalid reference");
                const Cached& target = cache_[static_cast<std::size_t>(n)];
                // The copy takes the place of the "r" token, at its depth.
                int reached = depth_ - 1 + target.height;
                if (reached > kMaxDepth) throw std::runtime_error("Serialized data nested too deeply");
                if (reached > deepest_) deepest_ = reached;
                // The copy's values count toward the total and toward the copying work, as if read
                // again.
                count(target.values);
                work(target.values);
                return target.value;
            }
            default:
                break;
        }
        // Steps back so the reported position is that of the bad character.
        --pos_;
        throw std::runtime_error("Invalid char " + charAt(pos_) + " at position " + std::to_string(pos_));
    }

private:
    struct Cached {
        ordered_json value;
        long long values = 0;
        int height = 0;
        bool closed = false;
    };

    char16_t at(std::size_t p) const { return p < s_.size() ? s_[p] : 0; }

    std::string charAt(std::size_t p) const {
        if (p >= s_.size()) return "";
        // A high surrogate followed by another unit is shown as one whole character in the error.
        std::size_t len = (s_[p] >= 0xD800 && s_[p] <= 0xDBFF && p + 1 < s_.size()) ? 2 : 1;
        return Utf16::toUtf8(s_.substr(p, len));
    }

    void count(long long n) {
        values_ += n;
        if (values_ > kMaxValues) throw std::runtime_error("Serialized data too large");
    }

    void work(long long n) {
        copyWork_ += n;
        if (copyWork_ > kMaxCopyWork) throw std::runtime_error("Serialized data too large");
    }

    // Opens a container: reserves its reference number and starts measuring
    // its height and size.
    struct Open {
        std::size_t index;
        long long valuesBefore;
        int outerDeepest;
    };
    Open open() {
        // Saves the outer deepest_ and restarts it at this depth, so close() measures this
        // container alone; close puts the larger value back.
        Open o{cache_.size(), values_, deepest_};
        cache_.emplace_back();
        deepest_ = depth_;
        count(1);
        return o;
    }

    // An optional "-" then decimal digits; no digits read as 0. Saturates
    // instead of overflowing.
    long long readDigits() {
        // A "-" counts only as the first character, so "--5" reads "-" and stops. Once k reaches a
        // tenth of the maximum, further digits are consumed but not added.
        long long k = 0;
        bool negative = false;
        std::size_t first = pos_;
        while (pos_ < s_.size()) {
            char16_t c = s_[pos_];
            if (c == u'-') {
                if (pos_ != first) break;
                negative = true;
                ++pos_;
                continue;
            }
            if (c < u'0' || c > u'9') break;
            if (k < std::numeric_limits<long long>::max() / 10) k = k * 10 + (c - u'0');
            ++pos_;
        }
        return negative ? -k : k;
    }

    double readFloat() {
        std::size_t first = pos_;
        while (pos_ < s_.size()) {
            char16_t c = s_[pos_];
            // Takes characters from '+' through '9' (including ',' and '/') and e or E; from_chars
            // then decides how much of that forms the number.
            if ((c >= 43 && c < 58) || c == u'e' || c == u'E')
                ++pos_;
            else
                break;
        }
        std::string text = Utf16::toUtf8(s_.substr(first, pos_ - first));
        const char* b = text.data();
        const char* e = b + text.size();
        // from_chars does not accept a leading '+', so it is skipped first.
        if (b != e && *b == '+') ++b;
        double v = 0;
        auto [ptr, ec] = std::from_chars(b, e, v);
        // Text that does not parse gives NaN rather than an error.
        if (ec != std::errc() || ptr == b) return std::numeric_limits<double>::quiet_NaN();
        return v;
    }

    std::string readString() {
        // The form is "y5:hello": a length, ":", then that many units of still-encoded text,
        // decoded only after slicing, so "%41" counts as 3.
        long long len = readDigits();
        if (at(pos_) != u':') throw std::runtime_error("Invalid string length");
        ++pos_;
        // pos_ lies within the text here because a ':' was just read at it.
        if (len < 0 || static_cast<long long>(s_.size() - pos_) < len)
            throw std::runtime_error("Invalid string length");
        std::string text = urlDecode(Utf16::toUtf8(s_.substr(pos_, static_cast<std::size_t>(len))));
        pos_ += static_cast<std::size_t>(len);
        // Every string is recorded in reading order, object keys included, for later "R"
        // references.
        strings_.push_back(text);
        return text;
    }

    ordered_json readArray() {
        Open opened = open();
        ordered_json a = ordered_json::array();
        while (true) {
            char16_t c = at(pos_);
            if (pos_ < s_.size() && c == u'h') {
                ++pos_;
                break;
            }
            if (pos_ < s_.size() && c == u'u') {
                ++pos_;
                long long n = readDigits();
                if (n > 0) {
                    count(n);
                    // For example "au3h" gives [null, null, null]; the three nulls count as three
                    // values besides the array's own one.
                    for (long long k = 0; k < n; ++k) a.push_back(nullptr);
                }
            } else {
                // At the end of the text this reports the missing character.
                a.push_back(value());
            }
        }
        close(opened, a);
        return a;
    }

    ordered_json readObject() {
        Open opened = open();
        ordered_json o = ordered_json::object();
        while (true) {
            // Keys come from value(), so only "y" strings or "R" references pass. A repeated key
            // replaces the earlier value and keeps the first one's place.
            if (pos_ >= s_.size()) throw std::runtime_error("Invalid object");
            if (s_[pos_] == u'g') break;
            ordered_json key = value();
            if (!key.is_string()) throw std::runtime_error("Invalid object key");
            o[key.get<std::string>()] = value();
        }
        // Steps over the closing 'g'.
        ++pos_;
        close(opened, o);
        return o;
    }

    // Keeps a copy for later back references.
    void close(const Open& opened, const ordered_json& v) {
        Cached& c = cache_[opened.index];
        // Every value counted since open(), this container included, and the same amount is
        // charged as copying work for the cached copy.
        c.values = values_ - opened.valuesBefore;
        c.height = deepest_ - depth_ + 1;
        work(c.values);
        c.value = v;
        c.closed = true;
        if (opened.outerDeepest > deepest_) deepest_ = opened.outerDeepest;
    }

    std::u16string s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    int deepest_ = 0;
    long long values_ = 0;
    long long copyWork_ = 0;
    std::vector<std::string> strings_;
    std::vector<Cached> cache_;
};

}  // namespace

ordered_json Unserializer::run(const std::string& text) { return Reader(text).value(); }

}  // namespace platform
