#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Sprite.h"
#include "platform/render/Geom.h"
#include "shell/BUTTON_TYPE.h"

namespace platform {
class TextField;
}

class MorunaNovel;

// A picture button: shows the normal, over or pressed picture of the current
// picture set over an invisible hit area, and reports its id to the
// controller when the mouse button is released over that area.
class MyKazariButton : public platform::Sprite {
public:
    MyKazariButton(Key key, MorunaNovel* main, const std::string& id);
    static std::shared_ptr<MyKazariButton> create(MorunaNovel* main, const std::string& id) {
        return std::make_shared<MyKazariButton>(Key{}, main, id);
    }
    ~MyKazariButton() override;

    // Loads stem + ".png", "_over.png" and "_down.png" from the current
    // picture set and builds a new hit area: by default exactly under the
    // normal picture placed at `position`, else at `hitRect`. The pictures
    // show from the next `show` or mouse event.
    void new_loadSetKazari_forImageFile(const std::string& stem,
                                        std::optional<platform::Point> position = std::nullopt,
                                        std::optional<platform::Rectangle> hitRect = std::nullopt);
    void show();
    void hide();
    void addText(const std::string& text);

    void mouseOver(platform::Event& event);
    void mouseOut(platform::Event& event);
    void mouseDown(platform::Event& event);
    void mouseUp(platform::Event& event);

    std::map<BUTTON_TYPE, platform::BitmapDataPtr> buttonBmp;
    std::shared_ptr<platform::TextField> buttonLabel;
    std::shared_ptr<platform::Bitmap> buttonBase;
    std::shared_ptr<platform::SimpleButton> myButton;
    std::string myID;
    MorunaNovel* myMain;

private:
    void showPicture(BUTTON_TYPE type);
    // Adds or removes the four mouse listeners on the current hit area.
    void listenToHitArea(bool on);
};
