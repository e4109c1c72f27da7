/*
 * Puts a progress display on the stage, keeps it laid out to the stage size through resize events,
 * and forwards progress until start() runs; start() removes the display and then fires onComplete.
 */
#include "platform/app/Preloader.h"

namespace platform {

Preloader::Preloader(std::shared_ptr<DefaultPreloader> display, Stage& stage)
    : display_(std::move(display)), stage_(stage) {
    // With no display, no resize listener is added.
    if (!display_) return;
    display_->layout(stage_.stageWidth(), stage_.stageHeight());
    stage_.addChild(display_);
    stage_.addEventListener(EventType::RESIZE, this, &Preloader::onResize);
}

Preloader::~Preloader() { stage_.removeEventListener(EventType::RESIZE, this, &Preloader::onResize); }

void Preloader::onResize(Event&) {
    if (display_) display_->layout(stage_.stageWidth(), stage_.stageHeight());
}

void Preloader::update(double loaded, double total) {
    // Progress that arrives after start() is ignored.
    if (display_ && !started_) display_->update(loaded, total);
}

void Preloader::start() {
    // A repeated start() neither removes anything nor fires onComplete a second time.
    if (started_) return;
    started_ = true;
    stage_.removeEventListener(EventType::RESIZE, this, &Preloader::onResize);
    if (display_ && display_->parent()) display_->parent()->removeChild(display_.get());
    if (onComplete) onComplete();
}

}  // namespace platform
