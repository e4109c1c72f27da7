// Data strings (the event script, the picture-sequence lists): parsed into
// entries, each value cut into lines and a line into its command parts, as
// the story player and the sequence player read them.
#include <cstdint>
#include <string>

#include "shell/F_ETC.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DataString parsed = F_ETC::getData_forString(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& [key, value] : parsed.datas) {
        if (!value) continue;
        F_ETC::TextSplit(*value, ",");
        for (const std::string& line : F_ETC::TextSplit(*value, "\n\n")) {
            std::string trimmed = F_ETC::trim(line);
            auto parts = F_ETC::TextSplit(trimmed, ":");
            if (parts.size() > 1) F_ETC::parseInt(parts[1]);
        }
    }
    return 0;
}
