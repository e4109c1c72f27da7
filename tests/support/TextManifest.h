#pragma once
#include <string>
#include <vector>

#include "support/TempWorkDir.h"

// Writes, at `manifest` one folder below the working folder, the manifest of
// a library of text files: each file of `paths` (relative to the working
// folder) under its own path as id, as the game asks for its data files;
// and of the music files of `music` the same way.
inline void writeTextManifest(const std::string& manifest, const std::vector<std::string>& paths,
                              const std::vector<std::string>& music = {}) {
    std::string assets;
    for (const auto& [files, type] : {std::pair{&paths, "TEXT"}, std::pair{&music, "MUSIC"}}) {
        for (const std::string& path : *files) {
            if (!assets.empty()) assets += ",";
            assets += R"({"id":")" + path + R"(","path":")" + path + R"(","type":")" + type + R"("})";
        }
    }
    TempWorkDir::write(manifest, R"({"rootPath":"../","assets":[)" + assets + "]}");
}
