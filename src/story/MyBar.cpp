/*
 * Draws the question time limit. start resets a repeating timer and listens for its ticks and its
 * completion. Each tick copies a wider left part of the untouched bar picture onto a cloned
 * canvas. Completion sends the time-out answer. stop removes both listeners and hides the bar.
 */
#include "story/MyBar.h"

#include "shell/MorunaNovel.h"

MyBar::MyBar(Key key, MorunaNovel* myMain)
    : Sprite(key),
      myMain(myMain),
      myTimer(std::make_unique<platform::Timer>(100, 100)),
      myBar(platform::Bitmap::create(std::make_shared<platform::BitmapData>(1, 1, true, 0xFFFF0000))),
      myBack(platform::Bitmap::create(std::make_shared<platform::BitmapData>(1, 1))) {
    addChild(myBack);
    addChild(myBar);
}

MyBar::~MyBar() = default;

void MyBar::new_loadSetKazari(platform::BitmapDataPtr bar, platform::BitmapDataPtr back) {
    myBack->bitmapData = std::move(back);
    myBar_moto = std::move(bar);
    // Drawing goes only onto the clone, so the original picture stays whole for every later copy.
    myBar->bitmapData = myBar_moto ? myBar_moto->clone() : nullptr;
}

void MyBar::start(double delay, int count) {
    // The width starts at 1 and the height is the bar's full height.
    myBarSize = {0, 0, 1, myBar_moto ? double(myBar_moto->height()) : 0.0};
    myTimer->setDelay(delay);
    myTimer->repeatCount = count;
    myTimer->reset();
    myTimer->addEventListener(platform::EventType::TIMER, this, &MyBar::updateAnimation);
    myTimer->addEventListener(platform::EventType::TIMER_COMPLETE, this, &MyBar::timerComplete);
    myTimer->start();
    // Drawing once now shows the bar before the first tick arrives.
    updateAnimation();
    visible = true;
    myBar->visible = true;
}

void MyBar::stop() {
    myTimer->stop();
    myTimer->removeEventListener(platform::EventType::TIMER, this, &MyBar::updateAnimation);
    myTimer->removeEventListener(platform::EventType::TIMER_COMPLETE, this, &MyBar::timerComplete);
    visible = false;
    myBar->visible = false;
}

void MyBar::updateAnimation(platform::Event&) { updateAnimation(); }

void MyBar::updateAnimation() {
    auto& canvas = myBar->bitmapData;
    if (!canvas || !myBar_moto) return;  // no pictures yet: nothing to draw
    canvas->fillRect(canvas->rect(), 0x00FFFFFF);
    // With a 200-pixel bar, the drawing after tick 50 is 50 / 100 × 200 = 100 pixels wide.
    canvas->copyPixels(*myBar_moto, myBarSize, platform::Point{0, 0});
    // The width for the next drawing: the bar on show trails the count by one
    // tick, and the divisor stays 100 whatever count was asked for.
    myBarSize.width = myTimer->currentCount() / 100.0 * myBar_moto->width();
}

// The question handler reads the part after "_" as -1, the time-out answer.
void MyBar::timerComplete(platform::Event&) { myMain->mouseClick("qst_-1"); }

void MyBar::visible_clear() { visible = false; }
