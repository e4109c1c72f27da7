#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"
#include "support/RuntimeInPlace.h"
#include "support/ZipWriter.h"

namespace assets_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A fresh temporary folder that is also the working directory, since asset
// paths are relative to it.
class TempDir {
public:
    TempDir() {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "assets-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    ~TempDir() {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    static void write(const std::string& path, const std::string& content) { write(path, bytesOf(content)); }
    static void write(const std::string& path, const Bytes& content) {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

using zip_test::deflateRaw;
using zip_test::ZipEntry;
using zip_test::ZipWriter;

// What a future reported, in order.
struct Outcome {
    std::vector<std::string> events;
    platform::AssetLibraryPtr library;
    std::string error;

    void listen(platform::LibraryFuture future) {
        future.onComplete([this](const platform::AssetLibraryPtr& l) {
                  events.push_back("complete");
                  library = l;
              })
            .onError([this](const std::string& e) {
                events.push_back("error");
                error = e;
            })
            .onProgress([this](long long loaded, long long total) {
                events.push_back("progress " + std::to_string(loaded) + "/" + std::to_string(total));
            });
    }
};

// Clean slate for the asset system and the loop: a fresh runtime per test.
class AssetsFixture : public ::testing::Test {
protected:
    // One update of the current loop, delivering posted outcomes.
    void pump() {
        now_ += 33;
        platform::Runtime::current().update(now_);
    }

    testsupport::RuntimeInPlace rt_;
    TempDir dir_;
    double now_ = 0;
};

}  // namespace assets_test
