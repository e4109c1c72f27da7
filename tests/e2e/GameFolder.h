#pragma once
#include <filesystem>
#include <string>

#include "support/TempWorkDir.h"

// A private copy of the bundled sample game in a temporary folder, made the
// working directory for as long as the object lives (the game reads and
// writes everything relative to it). A "Save" folder left in game/ by an
// earlier play is not copied, so every copy starts with the default settings.
class GameFolder {
public:
    static std::filesystem::path source() { return std::filesystem::path(NINE_SOURCE_DIR) / "game"; }

    GameFolder() {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(source())) {
            if (entry.path().filename() == "Save") continue;
            fs::copy(entry.path(), work_.path() / entry.path().filename(), fs::copy_options::recursive);
        }
    }

    const std::filesystem::path& path() const { return work_.path(); }

    // The whole file, or "" when it cannot be read.
    static std::string read(const std::filesystem::path& path) { return TempWorkDir::read(path.string()); }

private:
    TempWorkDir work_;
};
