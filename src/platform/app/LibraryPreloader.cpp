#include "platform/app/LibraryPreloader.h"

#include <algorithm>

#include "platform/assets/Assets.h"

namespace platform {

LibraryPreloader::LibraryPreloader(Runtime& runtime) : runtime_(runtime) {}

void LibraryPreloader::addLibrary(AssetLibraryPtr library) {
    if (library) entries_.push_back(Entry{std::move(library), {}});
}

void LibraryPreloader::addLibraryName(const std::string& name) { entries_.push_back(Entry{nullptr, name}); }

void LibraryPreloader::load() {
    if (loading_) return;
    loading_ = true;
    // Callbacks may arrive after this preloader is gone (the process ends
    // with loads in flight); they then do nothing.
    const Lifetime::Watch alive = lifetime_.watch();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.library) {
            e.library->load([this, alive, i](const std::optional<std::string>& error) {
                if (alive && (!error || error->empty())) finished(i);
            });
        } else {
            runtime_.service<Assets>()
                .loadLibrary(e.name)
                .onProgress([this, alive, i](long long loaded, long long total) {
                    if (alive) progress(i, loaded, total);
                })
                .onComplete([this, alive, i](const AssetLibraryPtr&) {
                    if (alive) finished(i);
                });
        }
    }
    // Nothing to load (or everything already loaded) still completes.
    if (!complete_ && std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.done; }))
        finished(entries_.size());
}

void LibraryPreloader::progress(std::size_t index, long long loaded, long long total) {
    Entry& e = entries_[index];
    if (e.done) return;
    e.loaded = std::max(0LL, loaded);
    e.total = std::max(0LL, total);
    report();
}

void LibraryPreloader::finished(std::size_t index) {
    if (index < entries_.size()) {
        Entry& e = entries_[index];
        if (e.done) return;
        e.done = true;
        report();
    }
    if (complete_ || !loading_) return;
    if (!std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.done; })) return;
    complete_ = true;
    if (onComplete) onComplete();
}

void LibraryPreloader::report() {
    if (!onProgress) return;
    // A library whose size is not known yet counts as one unit, so the
    // total never reads as reached while something is still loading.
    long long loaded = 0, total = 0;
    for (const Entry& e : entries_) {
        long long size = std::max({e.total, e.loaded, 1LL});
        total += size;
        loaded += e.done ? size : std::min(e.loaded, size);
    }
    onProgress(loaded, total);
}

}  // namespace platform
