/*
 * Holds the shared state behind every copy of a future: a phase that leaves pending only once, the
 * library or error text, and three listener lists. Registering while pending queues a listener.
 * Registering after the matching outcome runs it at once, and after the opposite outcome drops it.
 * complete and fail set the phase, take their listeners out, clear every list and then call them,
 * so a listener added during those calls runs immediately.
 */
#include "platform/assets/LibraryFuture.h"

#include <vector>

namespace platform {

struct LibraryFuture::State {
    enum class Phase { PENDING, COMPLETE, ERROR } phase = Phase::PENDING;
    AssetLibraryPtr library;
    std::string error;
    std::vector<CompleteListener> completeListeners;
    std::vector<ErrorListener> errorListeners;
    std::vector<ProgressListener> progressListeners;

    // Once the outcome is known the listeners are dropped, so nothing they
    // captured outlives its use.
    void clearListeners() {
        completeListeners.clear();
        errorListeners.clear();
        progressListeners.clear();
    }
};

LibraryFuture::LibraryFuture() : state_(std::make_shared<State>()) {}

bool LibraryFuture::isComplete() const { return state_->phase == State::Phase::COMPLETE; }
bool LibraryFuture::isError() const { return state_->phase == State::Phase::ERROR; }
AssetLibraryPtr LibraryFuture::value() const { return state_->library; }
std::string LibraryFuture::error() const { return state_->error; }

LibraryFuture& LibraryFuture::onComplete(CompleteListener listener) {
    if (!listener) return *this;
    // After a failure a complete listener is dropped and never called; an error listener after
    // completion is dropped the same way.
    if (isComplete())
        listener(state_->library);
    else if (!isError())
        state_->completeListeners.push_back(std::move(listener));
    return *this;
}

LibraryFuture& LibraryFuture::onError(ErrorListener listener) {
    if (!listener) return *this;
    if (isError())
        listener(state_->error);
    else if (!isComplete())
        state_->errorListeners.push_back(std::move(listener));
    return *this;
}

LibraryFuture& LibraryFuture::onProgress(ProgressListener listener) {
    // Progress listeners are kept only while pending; after the outcome they are discarded.
    if (listener && state_->phase == State::Phase::PENDING) state_->progressListeners.push_back(std::move(listener));
    return *this;
}

void LibraryFuture::complete(AssetLibraryPtr library) {
    if (state_->phase != State::Phase::PENDING) return;
    // Keep the state alive even if a listener drops the last other copy.
    auto state = state_;
    state->phase = State::Phase::COMPLETE;
    state->library = std::move(library);
    // The phase is already COMPLETE, so a listener that calls onComplete during this loop runs its
    // new listener at once instead of growing this list.
    auto listeners = std::move(state->completeListeners);
    state->clearListeners();
    for (auto& l : listeners) l(state->library);
}

void LibraryFuture::fail(const std::string& error) {
    if (state_->phase != State::Phase::PENDING) return;
    auto state = state_;
    state->phase = State::Phase::ERROR;
    state->error = error;
    auto listeners = std::move(state->errorListeners);
    state->clearListeners();
    for (auto& l : listeners) l(state->error);
}

void LibraryFuture::progress(long long loaded, long long total) {
    if (state_->phase != State::Phase::PENDING) return;
    auto state = state_;
    // Copied rather than moved because progress repeats; a listener added during this round is
    // first called on the next report.
    auto listeners = state->progressListeners;  // a listener may add another
    for (auto& l : listeners) l(loaded, total);
}

}  // namespace platform
