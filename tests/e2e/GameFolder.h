#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// A private copy of the bundled sample game in a temporary folder, made the
// working directory for as long as the object lives (the game reads and
// writes everything relative to it). A "Save" folder left in game/ by an
// earlier play is not copied, so every copy starts with the default settings.
class GameFolder {
public:
    static std::filesystem::path source() { return std::filesystem::path(NINE_SOURCE_DIR) / "game"; }

    GameFolder() {
        namespace fs = std::filesystem;
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "nine-e2e-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        for (const auto& entry : fs::directory_iterator(source())) {
            if (entry.path().filename() == "Save") continue;
            fs::copy(entry.path(), dir_ / entry.path().filename(), fs::copy_options::recursive);
        }
        fs::current_path(dir_);
    }
    ~GameFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::filesystem::path& path() const { return dir_; }

    // The whole file, or "" when it cannot be read.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
