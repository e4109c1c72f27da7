#include "shell/F_ETC.h"

#include <climits>
#include <cmath>

#include "platform/core/JsonText.h"
#include "platform/core/NumberText.h"

namespace {

bool isWhite(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Cuts at every separator, without trimming.
std::vector<std::string> splitRaw(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string::npos) break;
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

int clampToInt(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<long double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

using platform::clampToInt;

// A number cut toward zero, true 1, anything else 0 (animation parameters).
int numberToInt(const nlohmann::ordered_json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) return clampToInt(static_cast<long double>(v.get<unsigned long long>()));
        return clampToInt(v.get<long long>());
    }
    if (v.is_number_float()) return clampToInt(std::trunc(static_cast<long double>(v.get<double>())));
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return 0;
}

// Reads a decimal integer at the start of a text (no hexadecimal); 0 without one.
int leadingDecimal(const std::string& text) { return platform::clampToInt(platform::leadingInteger(text).value_or(0)); }

ColorList colorListFromJson(const nlohmann::ordered_json& list) {
    // Fewer than two sets, or a set that is not a list, cannot be walked as
    // segments: such a list falls back to the default fade.
    if (list.size() < 2) return AnimeBase::defaultColorList();
    ColorList out;
    out.reserve(list.size());
    for (const auto& set : list) {
        if (!set.is_array()) return AnimeBase::defaultColorList();
        ColorSet values;
        values.reserve(set.size());
        for (const auto& v : set)
            values.push_back(v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt);
        out.push_back(std::move(values));
    }
    return out;
}

}  // namespace

AnimeBase::AnimeBase() : colorList(defaultColorList()) {}

ColorList AnimeBase::defaultColorList() {
    return {ColorSet{1, 1, 1, 1, 0, 0, 0, 0}, ColorSet{1, 1, 1, 0, 0, 0, 0, 0}};
}

std::optional<std::string> DataString::get(const std::string& key) const {
    auto it = datas.find(key);
    if (it == datas.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<AnimeBase> F_ETC::_animeBasicDef = std::make_shared<AnimeBase>();

std::string F_ETC::trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isWhite(text[begin])) ++begin;
    while (end > begin && isWhite(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> F_ETC::TextSplit(const std::string& text, const std::string& separator) {
    return splitRaw(trim(text), separator);
}

std::optional<int> F_ETC::parseInt(const std::string& text) {
    const std::optional<long long> value = platform::leadingInteger(text, {.skipSpace = true, .hex = true});
    if (!value) return std::nullopt;
    return platform::clampToInt(*value);
}

int F_ETC::jsonToInt(const nlohmann::ordered_json& value) {
    if (value.is_number() || value.is_boolean()) return numberToInt(value);
    if (value.is_string()) return leadingDecimal(value.get<std::string>());
    return 0;
}

int F_ETC::jsonMemberToInt(const nlohmann::ordered_json& object, const std::string& key) {
    if (!object.is_object()) return 0;
    auto it = object.find(key);
    return it == object.end() ? 0 : jsonToInt(*it);
}

std::optional<int> F_ETC::jsonTextToInt(const nlohmann::ordered_json& value) {
    if (value.is_string()) return parseInt(value.get<std::string>());
    // Numbers print in their shortest form (12.7, 1e+21), as a text reader sees them.
    return parseInt(value.dump());
}

DataString F_ETC::getData_forString(const std::optional<std::string>& text) {
    DataString result;
    auto& datas = result.datas;
    for (const std::string& entry : splitRaw(trim(text.value_or("")), "&")) {
        // Only a truly empty entry is skipped; one of white space only is an entry.
        if (entry.empty()) continue;
        std::vector<std::string> pieces = splitRaw(trim(entry), "=");
        std::string key = pieces[0];
        std::optional<std::string> value;
        if (pieces.size() > 1) value = pieces[1];
        if (key.empty() && value && value->empty()) continue;

        // A suffix key ("op_img") attaches to the newest numbered copy of its
        // head. '_' is ASCII, so its byte index is 0 exactly when its UTF-16
        // index is 0.
        std::size_t underscore = key.find('_');
        if (underscore != std::string::npos && underscore >= 1) {
            std::vector<std::string> parts = splitRaw(trim(key), "_");
            const std::string& head = parts[0];
            std::string tail = parts.size() > 1 ? parts[1] : std::string();
            std::string mark;
            auto counter = datas.find(head + "_c");
            // A counter entry written without "=" holds no text; joined into
            // the key it reads "null", like every absent text joined in.
            if (counter != datas.end()) mark = counter->second.value_or("null");
            key = head + mark + "_" + tail;
        }

        // A key already held gets the next number of its copies.
        while (datas.count(key)) {
            long long count = 0;
            auto counter = datas.find(key + "_c");
            if (counter != datas.end() && counter->second) count = parseInt(*counter->second).value_or(0);
            std::string next = std::to_string(count + 1);
            datas[key + "_c"] = next;
            key += next;
        }

        std::size_t first = key.find('_');
        if (key != "qst" && (first == std::string::npos || first == 0)) result.ids.push_back(key);
        datas[key] = value;
    }
    return result;
}

std::shared_ptr<AnimeBase> F_ETC::getAnimeBase_forString(const std::string& text) {
    std::shared_ptr<AnimeBase> base = _animeBasicDef;
    nlohmann::ordered_json parsed;
    try {
        parsed = platform::parseJson(text);
    } catch (const nlohmann::json::exception&) {
        return base;
    }

    auto member = [&](const char* key) -> const nlohmann::ordered_json* {
        if (!parsed.is_object()) return nullptr;
        auto it = parsed.find(key);
        return it == parsed.end() ? nullptr : &*it;
    };

    int delay = 10;
    if (auto* v = member("delay")) delay = numberToInt(*v);
    int repeatCount = 0;
    if (auto* v = member("repeatCount")) repeatCount = numberToInt(*v);
    std::optional<std::string> typeName = std::string("LOOP");
    if (auto* v = member("repeatType")) typeName = v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
    std::optional<ColorList> colorList = AnimeBase::defaultColorList();
    if (auto* v = member("colorList")) colorList = v->is_array() ? std::optional(colorListFromJson(*v)) : std::nullopt;

    base->delay = delay;
    base->repeatCount = repeatCount;
    std::optional<ANIME_REPEAT_TYPE> type = typeName ? animeRepeatTypeFromName(*typeName) : std::nullopt;
    if (!type) return base;  // an unknown name stops here: type and colours keep their old values
    base->repeatType = *type;
    base->colorList = std::move(colorList);
    return base;
}
