#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/WindowAttributes.h"

namespace platform {

// Window options given on the command line. An argument counts when it has
// an "=" after its first character: the name is the text before the first
// "=", the value the text after it, without one pair of surrounding quotes.
// When a name occurs twice the later value wins. Names beginning with
// "--window-" set one window or context attribute (the title cannot be set);
// every other name becomes a free parameter unless one of that name exists.
class CommandLine {
public:
    static void apply(WindowAttributes& attributes, const std::vector<std::string>& args);

    // Leading blanks, an optional sign, then "0x"/"0X" with something after
    // it for hexadecimal, else decimal digits. Empty when no digit was read,
    // except that a hexadecimal prefix alone gives 0. Out-of-range values
    // stop at the nearest int.
    static std::optional<int> parseInteger(std::string_view text);

    // The value without one pair of surrounding quotes (either kind).
    static std::string unquote(const std::string& value);
};

}  // namespace platform
