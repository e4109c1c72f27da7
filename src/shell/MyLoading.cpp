/*
 * Builds the loading animation from the library clip "loading:" and drives it by frame events.
 * loadingStart holds it on frame 1 and attaches the frame handler. loadingNext clears the idle
 * flag and plays from frame 3. The handler switches two children on frames 5 and 8 and calls
 * loadingStop on frame totalFrames - 1, which detaches the handler and rests there.
 */
#include "shell/MyLoading.h"

#include <stdexcept>

#include "platform/assets/Assets.h"

namespace {

// Null when the index has no child; a child that is not a clip throws rather than being skipped.
std::shared_ptr<platform::MovieClip> clipAt(const platform::DisplayObjectContainer& parent, int index) {
    platform::DisplayObjectPtr child = parent.childAt(index);
    if (!child) return nullptr;
    auto clip = std::dynamic_pointer_cast<platform::MovieClip>(child);
    // The animation's structure is fixed: its lowest children must be clips.
    if (!clip) throw std::runtime_error("Invalid Cast");
    return clip;
}

}  // namespace

MyLoading::MyLoading(Key key) : Sprite(key) {
    std::shared_ptr<platform::MovieClip> root = platform::Assets::current().getMovieClip("loading:");
    if (!root) return;
    loading = clipAt(*root, 0);
    if (!loading) return;
    loading->stop();
    // The inner clip's first child is stopped too, so it does not run ahead while the outer clip
    // is held.
    if (auto first = clipAt(*loading, 0)) first->stop();
    addChild(loading);  // leaves the root clip, which is not kept
}

void MyLoading::loadingStart() {
    loadingF = true;
    if (!loading) return;
    loading->gotoAndStop(1);
    // The handler is attached while loadingF is true, so it idles until loadingNext clears the
    // flag.
    loading->addEventListener(platform::EventType::ENTER_FRAME, this, &MyLoading::onEnterFrame_loading);
}

void MyLoading::loadingNext() {
    loadingF = false;
    if (!loading) return;
    loading->gotoAndPlay(3);
}

void MyLoading::loadingStop() {
    if (!loading) return;
    if (loading->hasEventListener(platform::EventType::ENTER_FRAME))
        loading->removeEventListener(platform::EventType::ENTER_FRAME, this, &MyLoading::onEnterFrame_loading);
    loading->gotoAndStop(loading->totalFrames() - 1);
}

void MyLoading::onEnterFrame_loading(platform::Event&) {
    if (loadingF || !loading) return;
    int frame = loading->currentFrame();
    // Checked first, so resting on the end frame takes precedence over the child switches.
    if (frame == loading->totalFrames() - 1) {
        loadingStop();
    } else if (frame == 8) {
        if (platform::DisplayObject* c = loading->getChildAt(1)) c->visible = true;
        if (platform::DisplayObject* c = loading->getChildAt(2)) c->visible = false;
    } else if (frame == 5) {
        if (platform::DisplayObject* c = loading->getChildAt(1)) c->visible = false;
    }
}
