/*
 * A picture button built from a bitmap showing one picture of the current set, a text label, and a
 * SimpleButton above them whose mouse events switch the picture. new_loadSetKazari_forImageFile
 * fills buttonBmp with the normal, over and pressed pictures and replaces the SimpleButton. show
 * and hide attach and detach the four mouse handlers, and mouseUp passes myID to the controller.
 * Pictures change only through showPicture, which looks up buttonBmp by state.
 */
#include "shell/MyKazariButton.h"

#include <cmath>
#include <utility>

#include "platform/text/TextField.h"
#include "shell/F_ETC.h"
#include "shell/MorunaNovel.h"

using platform::EventType::MOUSE_DOWN;
using platform::EventType::MOUSE_OUT;
using platform::EventType::MOUSE_OVER;
using platform::EventType::MOUSE_UP;

MyKazariButton::MyKazariButton(Key key, MorunaNovel* main, const std::string& id)
    : Sprite(key), myID(id), myMain(main) {
    // A 10 by 10 placeholder keeps buttonBase non-null, so the positioning and picture calls below
    // never meet an empty pointer.
    buttonBase = platform::Bitmap::create(std::make_shared<platform::BitmapData>(10, 10, true, 0xFFFFFFFF));
    addChild(buttonBase);
    buttonLabel = F_ETC::createTextField("", 18, 0xFF000000, 20.0, 20.0);
    addChild(buttonLabel);
}

MyKazariButton::~MyKazariButton() = default;

void MyKazariButton::new_loadSetKazari_forImageFile(const std::string& stem, std::optional<platform::Point> position,
                                                    std::optional<platform::Rectangle> hitRect) {
    const std::string dir = myMain->getImageDir();
    // Files come from the image directory the controller reports at call time; stem "start" gives
    // start.png, start_over.png and start_down.png.
    buttonBmp[BUTTON_TYPE::DEF] = myMain->getImage(dir + stem + ".png");
    buttonBmp[BUTTON_TYPE::OVER] = myMain->getImage(dir + stem + "_over.png");
    buttonBmp[BUTTON_TYPE::DOWN] = myMain->getImage(dir + stem + "_down.png");

    const platform::Point pos = position.value_or(platform::Point{0, 0});
    const platform::BitmapData& normal = *buttonBmp[BUTTON_TYPE::DEF];
    // Without hitRect the rectangle is the normal picture placed at pos: a 120 by 40 picture at
    // (10, 20) gives {10, 20, 120, 40}.
    const platform::Rectangle rect =
        hitRect.value_or(platform::Rectangle{pos.x, pos.y, double(normal.width()), double(normal.height())});

    auto state = [&](int w, int h, std::uint32_t fill) {
        return platform::Bitmap::create(std::make_shared<platform::BitmapData>(w, h, true, fill));
    };
    // The three picture states are blank fills the size of the normal picture; the fourth is sized
    // to the rectangle, floored, so a width of 50.7 gives 50 pixels.
    auto hitArea = platform::SimpleButton::create(
        state(normal.width(), normal.height(), 0x00FF0000), state(normal.width(), normal.height(), 0x00FFFFFF),
        state(normal.width(), normal.height(), 0x00FFFFFF),
        state(static_cast<int>(std::floor(rect.width)), static_cast<int>(std::floor(rect.height)), 0xFF000000));

    // Only the newest hit area answers the mouse; an older one left in place
    // would keep its listeners and pile up with every change of picture set.
    if (myButton) {
        listenToHitArea(false);
        removeChild(myButton.get());
    }
    myButton = hitArea;

    buttonBase->setX(pos.x);
    buttonBase->setY(pos.y);
    myButton->setX(rect.x);
    myButton->setY(rect.y);
    // Added last, so the hit area lies above the picture and the label.
    addChild(myButton);
}

void MyKazariButton::show() {
    listenToHitArea(true);
    visible = true;
    if (myButton) myButton->visible = true;
    // show always returns to the normal picture, while hide leaves whichever picture was showing.
    showPicture(BUTTON_TYPE::DEF);
}

void MyKazariButton::hide() {
    listenToHitArea(false);
    visible = false;
    if (myButton) myButton->visible = false;
}

void MyKazariButton::listenToHitArea(bool on) {
    if (!myButton) return;
    using Handler = void (MyKazariButton::*)(platform::Event&);
    // One table serves both adding and removing, so each removal names exactly the handler that
    // was added for that event.
    static constexpr std::pair<const char*, Handler> kListeners[] = {{MOUSE_OVER, &MyKazariButton::mouseOver},
                                                                     {MOUSE_OUT, &MyKazariButton::mouseOut},
                                                                     {MOUSE_DOWN, &MyKazariButton::mouseDown},
                                                                     {MOUSE_UP, &MyKazariButton::mouseUp}};
    for (const auto& [type, handler] : kListeners) {
        if (on)
            myButton->addEventListener(type, this, handler);
        else
            myButton->removeEventListener(type, this, handler);
    }
}

void MyKazariButton::addText(const std::string& text) { buttonLabel->setText(text); }

void MyKazariButton::showPicture(BUTTON_TYPE type) {
    auto it = buttonBmp.find(type);
    // A state without a loaded picture clears the bitmap, so nothing shows for it.
    buttonBase->bitmapData = it == buttonBmp.end() ? nullptr : it->second;
}

void MyKazariButton::mouseOver(platform::Event&) { showPicture(BUTTON_TYPE::OVER); }

void MyKazariButton::mouseOut(platform::Event&) { showPicture(BUTTON_TYPE::DEF); }

void MyKazariButton::mouseDown(platform::Event&) { showPicture(BUTTON_TYPE::DOWN); }

void MyKazariButton::mouseUp(platform::Event&) {
    showPicture(BUTTON_TYPE::DEF);
    // The controller receives a local copy, independent of this button's myID while the call runs.
    const std::string id = myID;
    myMain->mouseClick(id);
}
