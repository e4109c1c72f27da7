#pragma once
#include <memory>

#include "platform/core/Timer.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"

class MorunaNovel;

// The time limit of a question: a bar that grows from the left over its
// background while the player may answer. When the count runs out it answers
// for the player with the time-out id "qst_-1".
class MyBar : public platform::Sprite {
public:
    MyBar(Key key, MorunaNovel* myMain);
    static std::shared_ptr<MyBar> create(MorunaNovel* myMain) { return std::make_shared<MyBar>(Key{}, myMain); }
    ~MyBar() override;

    // The bar picture (kept whole, never drawn on) and its background.
    void new_loadSetKazari(platform::BitmapDataPtr bar, platform::BitmapDataPtr back);
    // A count-down of `count` ticks of `delay` ms; shows the bar.
    void start(double delay = 100, int count = 100);
    void stop();
    // Redraws the bar from the width the previous drawing left.
    void updateAnimation(platform::Event& event);
    void updateAnimation();
    void timerComplete(platform::Event& event);
    void visible_clear();

    MorunaNovel* myMain;
    std::unique_ptr<platform::Timer> myTimer;
    platform::BitmapDataPtr myBar_moto;
    std::shared_ptr<platform::Bitmap> myBar;
    std::shared_ptr<platform::Bitmap> myBack;
    platform::Rectangle myBarSize;
};
