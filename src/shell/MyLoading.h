#pragma once
#include <memory>

#include "platform/core/Event.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

// The loading animation: the first clip of the "loading" library's root
// timeline. It is held on its first frame while the libraries load, then
// plays from frame 3 once the stage is built and rests on its second-to-last
// frame. On frame 5 its second child hides; on frame 8 the second child shows
// again and the third hides.
//
// When the library gives no clip, or the clip lacks a child the animation
// switches, that part is simply not shown: loading goes on regardless.
class MyLoading : public platform::Sprite {
public:
    explicit MyLoading(Key key);
    static std::shared_ptr<MyLoading> create() { return std::make_shared<MyLoading>(Key{}); }

    // True while the animation is held on frame 1 (the frame handler idles).
    bool loadingF = false;
    // The animated clip; null when the library had none.
    std::shared_ptr<platform::MovieClip> loading;

    void loadingStart();
    void loadingNext();
    void loadingStop();
    void onEnterFrame_loading(platform::Event& event);
};
