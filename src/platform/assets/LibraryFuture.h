#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/assets/AssetLibrary.h"

namespace platform {

// The outcome of a library load: completes once with the library or fails
// once with an error text, and reports progress on the way. Copies share one
// state. A listener added after the outcome is known runs at once; otherwise
// listeners run, in the order added, when the outcome arrives (the asset
// system delivers outcomes from the loop).
class LibraryFuture {
public:
    using CompleteListener = std::function<void(const AssetLibraryPtr& library)>;
    using ErrorListener = std::function<void(const std::string& error)>;
    using ProgressListener = std::function<void(long long loaded, long long total)>;

    LibraryFuture();

    bool isComplete() const;  // completed with a library
    bool isError() const;     // failed
    AssetLibraryPtr value() const;
    std::string error() const;

    LibraryFuture& onComplete(CompleteListener listener);
    LibraryFuture& onError(ErrorListener listener);
    LibraryFuture& onProgress(ProgressListener listener);

    // The producer's side; a future that already has its outcome ignores them.
    void complete(AssetLibraryPtr library);
    void fail(const std::string& error);
    void progress(long long loaded, long long total);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform
