#pragma once
#include <optional>
#include <string>

// What a colour effect does once its colour list is used up: NONE stops
// silently, LOOP and RE_LOOP walk the list again, FIN and RE_FIN stop and
// report the effect's id to the controller.
enum class ANIME_REPEAT_TYPE { NONE, RE_LOOP, LOOP, RE_FIN, FIN };

// The value spelled exactly like `name` ("LOOP", not "loop"); none otherwise.
std::optional<ANIME_REPEAT_TYPE> animeRepeatTypeFromName(const std::string& name);
const char* animeRepeatTypeName(ANIME_REPEAT_TYPE type);
