#include "platform/app/WindowAttributes.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

void copyBool(const Json& v, bool& field) {
    if (v.is_boolean()) field = v.get<bool>();
}

int clampedInt(const Json& v) {
    if (v.is_number_unsigned()) return static_cast<int>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT_MAX));
    return static_cast<int>(std::clamp<std::int64_t>(v.get<std::int64_t>(), INT_MIN, INT_MAX));
}

void copyInt(const Json& v, int& field) {
    if (v.is_number_integer()) field = clampedInt(v);
}

void copyInt(const Json& v, std::optional<int>& field) {
    if (v.is_null()) field.reset();
    else if (v.is_number_integer()) field = clampedInt(v);
}

void copyText(const Json& v, std::optional<std::string>& field) {
    if (v.is_null()) field.reset();
    else if (v.is_string()) field = v.get<std::string>();
}

// Copies one member into the context record; false when it names no field.
bool copyContextField(ContextAttributes& c, const std::string& name, const Json& v) {
    if (name == "antialiasing") copyInt(v, c.antialiasing);
    else if (name == "background") copyInt(v, c.background);
    else if (name == "colorDepth") copyInt(v, c.colorDepth);
    else if (name == "depth") copyBool(v, c.depth);
    else if (name == "hardware") copyBool(v, c.hardware);
    else if (name == "stencil") copyBool(v, c.stencil);
    else if (name == "type") copyText(v, c.type);
    else if (name == "vsync") copyBool(v, c.vsync);
    else if (name == "version") copyText(v, c.version);
    else return false;
    return true;
}

bool copyWindowField(WindowAttributes& w, const std::string& name, const Json& v) {
    if (name == "allowHighDPI") copyBool(v, w.allowHighDPI);
    else if (name == "alwaysOnTop") copyBool(v, w.alwaysOnTop);
    else if (name == "borderless") copyBool(v, w.borderless);
    else if (name == "frameRate") copyInt(v, w.frameRate);
    else if (name == "fullscreen") copyBool(v, w.fullscreen);
    else if (name == "height") copyInt(v, w.height);
    else if (name == "hidden") copyBool(v, w.hidden);
    else if (name == "maximized") copyBool(v, w.maximized);
    else if (name == "minimized") copyBool(v, w.minimized);
    else if (name == "parameters") {
        if (v.is_object()) w.parameters = v;
    } else if (name == "resizable") copyBool(v, w.resizable);
    else if (name == "title") copyText(v, w.title);
    else if (name == "width") copyInt(v, w.width);
    else if (name == "x") copyInt(v, w.x);
    else if (name == "y") copyInt(v, w.y);
    else if (name == "context") {
        // A typed record cannot be swapped for an arbitrary object: its
        // members are taken one by one instead.
        if (v.is_object())
            for (auto it = v.begin(); it != v.end(); ++it) copyContextField(w.context, it.key(), it.value());
    } else return false;
    return true;
}

}  // namespace

void WindowAttributes::applyConfig(const nlohmann::ordered_json& config) {
    if (!config.is_object()) return;
    // The renderer version has no start value, so it is not one of the
    // context's own fields: only a "context" member or the command line sets it.
    for (auto it = config.begin(); it != config.end(); ++it)
        if (!copyWindowField(*this, it.key(), it.value()) && it.key() != "version")
            copyContextField(context, it.key(), it.value());
}

}  // namespace platform
