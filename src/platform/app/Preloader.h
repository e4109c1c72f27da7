#pragma once
#include <functional>
#include <memory>

#include "platform/app/DefaultPreloader.h"
#include "platform/display/Stage.h"

namespace platform {

// Shows a progress display on the stage while the first libraries load.
// `start` takes the display away and then reports completion, so whatever
// runs on completion finds the stage as it was before preloading.
class Preloader {
public:
    Preloader(std::shared_ptr<DefaultPreloader> display, Stage& stage);
    ~Preloader();
    Preloader(const Preloader&) = delete;
    Preloader& operator=(const Preloader&) = delete;

    void update(double loaded, double total);
    void start();

    std::function<void()> onComplete;

    DefaultPreloader* display() const { return display_.get(); }

private:
    void onResize(Event& e);
    std::shared_ptr<DefaultPreloader> display_;
    Stage& stage_;
    bool started_ = false;
};

}  // namespace platform
