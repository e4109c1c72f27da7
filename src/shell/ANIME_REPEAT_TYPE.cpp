/*
 * Maps repeat types to and from their names through one table. Lookup by name is exact, case
 * included, and an unknown name gives no value. A type missing from the table gives an empty name.
 */
#include "shell/ANIME_REPEAT_TYPE.h"

namespace {
struct Named {
    const char* name;
    ANIME_REPEAT_TYPE type;
};
constexpr Named kNames[] = {{"NONE", ANIME_REPEAT_TYPE::NONE},
                            {"RE_LOOP", ANIME_REPEAT_TYPE::RE_LOOP},
                            {"LOOP", ANIME_REPEAT_TYPE::LOOP},
                            {"RE_FIN", ANIME_REPEAT_TYPE::RE_FIN},
                            {"FIN", ANIME_REPEAT_TYPE::FIN}};
}  // namespace

std::optional<ANIME_REPEAT_TYPE> animeRepeatTypeFromName(const std::string& name) {
    for (const Named& n : kNames)
        if (name == n.name) return n.type;
    return std::nullopt;
}

const char* animeRepeatTypeName(ANIME_REPEAT_TYPE type) {
    for (const Named& n : kNames)
        if (n.type == type) return n.name;
    return "";
}
