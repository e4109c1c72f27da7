#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Runtime.h"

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
// chooses (position, size).
struct WindowAttributes {
    // The client size of a window that names none (or a size it cannot take).
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;

    bool allowHighDPI = false;
    bool alwaysOnTop = false;
    bool borderless = false;
    int frameRate = kDefaultFrameRate;  // frames and updates per second; 0 or less takes the default
    bool fullscreen = false;
    std::optional<int> height = kDefaultHeight;
    bool hidden = false;
    bool maximized = false;
    bool minimized = false;
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();  // free name/value pairs
    bool resizable = true;
    std::optional<std::string> title;
    std::optional<int> width = kDefaultWidth;
    std::optional<int> x;
    std::optional<int> y;

    ContextAttributes context;

    // Copies the members of `config` that name a field of this record (or,
    // failing that, of the context record), in the object's order. A value of
    // the wrong type is skipped; null empties a field that may be empty.
    void applyConfig(const nlohmann::ordered_json& config);
};

}  // namespace platform
