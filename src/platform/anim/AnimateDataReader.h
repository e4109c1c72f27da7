#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/anim/AnimateSymbols.h"

namespace platform {

// A data file that cannot be used: not JSON (a syntax error, a number out of
// range, nesting too deep), or a list that is not a list.
class AnimateDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parsed data file of an animation library.
struct AnimateData {
    double frameRate = 0;
    int root = 0;  // position in `symbols` of the root sprite
    // Every element of "symbols" in order; null where no symbol was made
    // (a null element, an unknown type), so positions stay as in the file.
    std::vector<AnimateSymbolPtr> symbols;
};

// Reads the JSON data file of an animation library. Fields are read the
// lenient way the exporter's files expect: an absent number reads 0, an
// absent truth value false; only the structure must hold. Throws
// AnimateDataError for any JSON error, a top level that is not an object, or a
// "symbols", "frames" or "objects" that is present but not an array.
class AnimateDataReader {
public:
    static AnimateData read(const std::string& text);
};

}  // namespace platform
