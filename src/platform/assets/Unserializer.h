#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Decodes the compact token serialization that older manifests use for their
// asset list: null, booleans, numbers, percent-encoded strings with a string
// table, arrays (with runs of nulls), anonymous objects and back references to
// earlier arrays and objects. Other token kinds never occur in a manifest and
// are rejected like any unknown letter.
//
// Positions and lengths count UTF-16 code units, as the writer counted them.
// Errors are thrown as std::runtime_error carrying the reason ("Invalid char x
// at position n", "Invalid string length", "Invalid string reference",
// "Invalid reference", "Invalid object", "Invalid object key"). Hostile input
// is bounded: nesting depth, null runs and the size that back references can
// blow a value up to are all capped.
class Unserializer {
public:
    // Reads the first value of `text` (UTF-8); whatever follows it is ignored.
    static nlohmann::ordered_json run(const std::string& text);
};

}  // namespace platform
