#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Event.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"

class MorunaNovel;

// A panel of choices read from a list file (data/settingBoard<id>.dat): one
// invisible click box per choice over a background picture. A click sets the
// choice's setting through the controller, saves the settings at once and
// repaints the board, which marks the current choice of every listed setting
// with the cursor picture.
class SettingBoard : public platform::Sprite {
public:
    // Throws when the list file is missing or is not JSON.
    SettingBoard(Key key, MorunaNovel* main, const std::optional<std::string>& id = std::nullopt,
                 std::optional<int> xp = std::nullopt, std::optional<int> yp = std::nullopt);
    static std::shared_ptr<SettingBoard> create(MorunaNovel* main, const std::optional<std::string>& id = std::nullopt,
                                                std::optional<int> xp = std::nullopt,
                                                std::optional<int> yp = std::nullopt) {
        return std::make_shared<SettingBoard>(Key{}, main, id, xp, yp);
    }
    ~SettingBoard() override;

    // Stores the pictures; nothing is repainted.
    void new_loadSetKazari(platform::BitmapDataPtr background, platform::BitmapDataPtr cursor);
    // Repaints the canvas: the background, then one cursor per listed setting.
    void settingShow();
    // The "click" listener of every click box.
    void clickButton(platform::Event& event);

    // Largest click box side: a box beyond it could never be seen on the
    // board (and a square of it stays within a bitmap's pixel limit).
    static constexpr int MAX_BOX_SIDE = 4095;
    // Most click boxes a board makes: each is a button with pictures of its
    // own, and a real board has a few dozen.
    static constexpr int MAX_BOXES = 1000;

    MorunaNovel* myMain;
    // The inner layer holding the canvas; the controller listens to its
    // clicks to close the board. (C++ does not let a member share its class's
    // name, hence the suffix.)
    std::shared_ptr<platform::Sprite> SettingBoard_Sprite;
    std::shared_ptr<platform::Bitmap> SettingBoard_Bmp;
    platform::BitmapDataPtr SettingBoard_bitmapData;
    platform::BitmapDataPtr SettingCursol_bitmapData;
    std::string id;
    nlohmann::ordered_json SettingInfo;
    int xp = 0;
    int yp = 0;
};
