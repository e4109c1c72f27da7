#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace platform {

// Far deeper than any file of a game needs; deep enough nesting would
// overflow the stack in the recursive parts of the JSON library (copying,
// printing).
constexpr int kMaxJsonDepth = 256;
// Far more than any file of a game holds (the sample's movie holds 20,000 in
// 110 KB); each value takes memory of its own once parsed, dozens of bytes
// for two or three of text ("{},"), so a text within the size limits could
// otherwise take gigabytes.
constexpr std::size_t kMaxJsonValues = std::size_t(1) << 21;

// JSON text whose arrays and objects nest deeper than allowed. A JSON error
// like those of the parser, so one handler serves both.
class JsonTooDeep : public nlohmann::json::exception {
public:
    JsonTooDeep(int maxDepth, std::size_t byte);
};

// JSON text that holds more values (numbers, texts, lists, objects, true,
// false and null; keys are no values) than allowed.
class JsonTooLarge : public nlohmann::json::exception {
public:
    JsonTooLarge(std::size_t maxValues, std::size_t byte);
};

// Throws JsonTooDeep when the brackets of `text`, outside its strings, nest
// deeper than `maxDepth`, and JsonTooLarge when it holds more than
// `maxValues` values. One pass over the text, whatever its shape; the
// brackets need not match (that is the parser's to report).
void checkJsonDepth(std::string_view text, int maxDepth = kMaxJsonDepth, std::size_t maxValues = kMaxJsonValues);

// Parses JSON text into an ordered_json as ordered_json::parse does (members
// in file order, a repeated key keeping its first place and its last value),
// but finds repeated keys through an index: the library's own parse searches
// each object's members for every key it adds, so an object of many members
// takes minutes.
nlohmann::ordered_json parseOrderedJson(std::string_view text);

// Parses JSON text whose nesting is limited to `maxDepth` and whose values
// number kMaxJsonValues at most, in time proportional to its length. Throws a
// nlohmann::json::exception for any fault: a syntax error, a number too large
// for a double, nesting too deep or too many values.
template <typename Json = nlohmann::ordered_json>
Json parseJson(std::string_view text, int maxDepth = kMaxJsonDepth) {
    checkJsonDepth(text, maxDepth);
    if constexpr (std::is_same_v<Json, nlohmann::ordered_json>)
        return parseOrderedJson(text);
    else
        return Json::parse(text);
}

}  // namespace platform
