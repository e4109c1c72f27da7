#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Lifetime.h"
#include "platform/assets/AssetLibrary.h"
#include "platform/core/Runtime.h"

namespace platform {

// Loads the libraries a game needs before it can be built: libraries handed
// over as they are, then libraries by name through the runtime's asset
// system, all requested in order by `load`. Reports the bytes loaded over all
// of them and completes once every one has loaded. A library that fails keeps
// it from ever completing (the asset system has already written the error).
class LibraryPreloader {
public:
    // The runtime must outlive the preloader.
    explicit LibraryPreloader(Runtime& runtime);

    void addLibrary(AssetLibraryPtr library);
    void addLibraryName(const std::string& name);
    void load();

    std::function<void(long long loaded, long long total)> onProgress;
    std::function<void()> onComplete;

    bool complete() const { return complete_; }

private:
    struct Entry {
        AssetLibraryPtr library;
        std::string name;
        long long loaded = 0;
        long long total = 0;
        bool done = false;
    };
    void progress(std::size_t index, long long loaded, long long total);
    void finished(std::size_t index);
    void report();

    Runtime& runtime_;
    std::vector<Entry> entries_;
    bool loading_ = false;
    bool complete_ = false;
    Lifetime lifetime_;
};

}  // namespace platform
