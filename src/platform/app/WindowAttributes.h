#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// How the window's drawing surface is set up. An empty optional means the
// platform chooses.
struct ContextAttributes {
    std::optional<int> antialiasing = 0;        // multisampling level
    std::optional<int> background = 0xFFFFFF;   // clear colour, RGB
    std::optional<int> colorDepth = 32;         // bits per pixel
    bool depth = true;                          // depth buffer
    bool hardware = true;                       // hardware rendering
    bool stencil = true;                        // stencil buffer
    std::optional<std::string> type;            // renderer type
    bool vsync = false;                         // wait for vertical sync
    // Renderer version: no start value; only a command-line option sets it.
    std::optional<std::string> version;
};

// Everything needed to open a window. An empty optional means the platform
// chooses (position, size, host element).
struct WindowAttributes {
    bool allowHighDPI = false;
    bool alwaysOnTop = false;
    bool borderless = false;
    std::optional<nlohmann::ordered_json> element;  // host element, unused on the desktop
    int frameRate = 60;                             // frames and updates per second
    bool fullscreen = false;
    std::optional<int> height = 600;
    bool hidden = false;
    bool maximized = false;
    bool minimized = false;
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();  // free name/value pairs
    bool resizable = true;
    std::optional<std::string> title;
    std::optional<int> width = 800;
    std::optional<int> x;
    std::optional<int> y;

    ContextAttributes context;

    // Copies the members of `config` that name a field of this record (or,
    // failing that, of the context record), in the object's order. A value of
    // the wrong type is skipped; null empties a field that may be empty.
    void applyConfig(const nlohmann::ordered_json& config);
};

}  // namespace platform
