#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"
#include "support/RuntimeInPlace.h"
#include "support/TempWorkDir.h"
#include "support/ZipWriter.h"

namespace assets_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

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
    TempWorkDir dir_;  // the working directory: asset paths are relative to it
    double now_ = 0;
};

}  // namespace assets_test
