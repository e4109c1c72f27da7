#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/anim/AnimateLibrary.h"
#include "platform/display/MovieClip.h"

// Small builders for animation data files, so each test states only the
// symbols and frames it is about.
namespace animtest {

using J = nlohmann::ordered_json;

// A red 10 by 10 square (coordinates in twips).
inline J square(int id, std::uint32_t rgb = 0xFF0000) {
    return {{"type", 4}, {"id", id}, {"commands", J::array({1, rgb, 1, 8, 0, 0, 7, 200, 0, 7, 200, 200, 7, 0, 200, 5})}};
}

inline J sprite(int id, J frames, std::optional<std::string> className = std::nullopt) {
    J s = {{"type", 5}, {"id", id}, {"frames", std::move(frames)}};
    if (className) s["className"] = *className;
    return s;
}

// A frame making the given changes.
inline J frame(J objects = J::array()) { return {{"objects", std::move(objects)}}; }

// `n` frames without changes.
inline J emptyFrames(int n) {
    J f = J::array();
    for (int i = 0; i < n; ++i) f.push_back(frame());
    return f;
}

inline J create(int instance, int symbol, int depth, J extra = J::object()) {
    J r = {{"type", 0}, {"id", instance}, {"symbol", symbol}, {"depth", depth}};
    r.update(extra);
    return r;
}
inline J update(int instance, J extra) {
    J r = {{"type", 1}, {"id", instance}};
    r.update(extra);
    return r;
}
inline J destroy(int instance) { return {{"type", 2}, {"id", instance}}; }

inline J data(J symbols, int root = 0, double frameRate = 25) {
    return {{"version", 1}, {"frameRate", frameRate}, {"root", root}, {"symbols", std::move(symbols)}};
}

struct Loaded {
    std::shared_ptr<platform::AnimateLibrary> library;
    std::optional<std::string> error;
};

// A library whose data file "anim.json" the bundle holds as text; loaded.
inline Loaded load(const std::string& text) {
    Loaded out;
    out.library = platform::AnimateLibrary::create(std::vector<std::string>{"anim.json"});
    out.library->types["anim.json"] = "TEXT";
    out.library->cachedText["anim.json"] = text;
    bool called = false;
    out.library->load([&](const std::optional<std::string>& e) {
        called = true;
        out.error = e;
    });
    if (!called) out.error = "load did not complete";
    return out;
}
inline Loaded load(const J& data) { return load(data.dump()); }

}  // namespace animtest
