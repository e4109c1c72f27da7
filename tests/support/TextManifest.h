#pragma once
#include <string>
#include <vector>

#include "support/TempWorkDir.h"

// Writes, at `manifest` one folder below the working folder, the manifest of
// a library of text files: each file of `paths` (relative to the working
// folder) under its own path as id, as the game asks for its data files.
inline void writeTextManifest(const std::string& manifest, const std::vector<std::string>& paths) {
    std::string assets;
    for (const std::string& path : paths) {
        if (!assets.empty()) assets += ",";
        assets += R"({"id":")" + path + R"(","path":")" + path + R"(","type":"TEXT"})";
    }
    TempWorkDir::write(manifest, R"({"rootPath":"../","assets":[)" + assets + "]}");
}
