/*
 * Reads a JSON list mapping each setting key to its choices, each choice to a box {x, y, width,
 * height}, and builds one click box per choice plus a canvas that settingShow repaints. Boxes are
 * named key_choice. clickButton splits that name back into a key and value, stores and saves it
 * through the controller, and repaints. Both layers are shifted by xp and yp: the boxes through
 * their own positions, the canvas through its inner sprite.
 */
#include "shell/SettingBoard.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "platform/assets/Assets.h"
#include "platform/core/JsonText.h"
#include "platform/display/SimpleButton.h"
#include "platform/text/TextField.h"
#include "shell/F_ETC.h"
#include "shell/MorunaNovel.h"

namespace {

// A box member read as text and then as an integer; `fallback` when absent.
int boxValue(const nlohmann::ordered_json* box, const char* member, int fallback) {
    if (!box || !box->is_object()) return fallback;
    auto it = box->find(member);
    if (it == box->end()) return fallback;
    // A member that is present but not a number gives 0, not the fallback: "width": "abc" yields a
    // 0-wide box.
    return F_ETC::jsonTextToInt(*it).value_or(0);
}

}  // namespace

SettingBoard::SettingBoard(Key key, MorunaNovel* main, const std::optional<std::string>& boardId,
                           std::optional<int> offsetX, std::optional<int> offsetY)
    : Sprite(key), myMain(main), id(boardId.value_or("")), xp(offsetX.value_or(0)), yp(offsetY.value_or(0)) {
    // Without an id the file is settingBoard.dat; id "2" gives settingBoard2.dat in the data
    // directory.
    const std::string path = myMain->getDataDir() + "settingBoard" + id + ".dat";
    const auto text = platform::Assets::current().getText(path);
    if (!text) throw std::runtime_error("settings board list " + path + " is missing");
    try {
        SettingInfo = platform::parseJson(*text);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("settings board list " + path + " is not valid JSON: " + e.what());
    }

    // Default pictures: a 30 by 20 cursor and a background the size of the basic stage, both
    // replaceable through new_loadSetKazari.
    SettingCursol_bitmapData = std::make_shared<platform::BitmapData>(30, 20, true, 0xCCFF0000);
    SettingBoard_bitmapData =
        std::make_shared<platform::BitmapData>(myMain->basic_width, myMain->basic_height, true, 0xEEFFFFFF);
    SettingBoard_Bmp = platform::Bitmap::create(SettingBoard_bitmapData);
    SettingBoard_Sprite = platform::Sprite::create();
    SettingBoard_Sprite->addChild(SettingBoard_Bmp);
    SettingBoard_Sprite->setX(xp);
    SettingBoard_Sprite->setY(yp);
    addChild(SettingBoard_Sprite);

    // A list that is not an object still yields the canvas with no boxes; choices that are not
    // objects are skipped below.
    if (!SettingInfo.is_object()) return;
    int boxes = 0;
    for (const auto& [key, choices] : SettingInfo.items()) {
        if (!choices.is_object()) continue;
        for (const auto& [choice, box] : choices.items()) {
            // Counted across all settings, so the cap holds for the whole board and the boxes made
            // before it stay.
            if (++boxes > MAX_BOXES) {
                std::cerr << "settings board list " << path << " holds more than " << MAX_BOXES
                          << " click boxes; the board makes the first " << MAX_BOXES << "\n";
                return;
            }
            // A negative or huge size from the file is clamped into 0..MAX_BOX_SIDE before any
            // button pictures are made.
            const int width = std::clamp(boxValue(&box, "width", 18), 0, MAX_BOX_SIDE);
            const int height = std::clamp(boxValue(&box, "height", 18), 0, MAX_BOX_SIDE);
            auto button = F_ETC::createSimpleButton(width, height, 0x00000000, 0xCCFFFFCC, 0xCCFFCCFF);
            button->setX(boxValue(&box, "x", 0) + xp);
            button->setY(boxValue(&box, "y", 0) + yp);
            // The name carries the setting and the choice to clickButton; key "sound" and choice
            // "3" give "sound_3".
            button->name = key + "_" + choice;
            addChild(button);
            button->addEventListener(platform::EventType::CLICK, this, &SettingBoard::clickButton);
        }
    }
}

SettingBoard::~SettingBoard() = default;

void SettingBoard::new_loadSetKazari(platform::BitmapDataPtr background, platform::BitmapDataPtr cursor) {
    SettingBoard_bitmapData = std::move(background);
    SettingCursol_bitmapData = std::move(cursor);
}

void SettingBoard::settingShow() {
    platform::BitmapData& canvas = *SettingBoard_Bmp->bitmapData;
    canvas.fillRect(canvas.rect(), 0x00FFFFFF);
    if (SettingBoard_bitmapData)
        canvas.copyPixels(*SettingBoard_bitmapData, SettingBoard_bitmapData->rect(), platform::Point{0, 0});
    if (!SettingInfo.is_object() || !SettingCursol_bitmapData) return;
    const platform::BitmapData& cursor = *SettingCursol_bitmapData;
    const platform::Point alphaPoint{0, 0};
    platform::Point at{0, 0};
    for (const auto& [key, choices] : SettingInfo.items()) {
        // The current value is looked up as decimal text, so setting 3 matches choice "3"; no
        // match leaves box null and puts the cursor at (0, 0).
        const std::string current = std::to_string(myMain->getSetting(key));
        const nlohmann::ordered_json* box = nullptr;
        if (choices.is_object()) {
            auto it = choices.find(current);
            if (it != choices.end()) box = &*it;
        }
        // The canvas itself sits at the offsets, so they are not added here.
        at.x = boxValue(box, "x", 0);
        at.y = boxValue(box, "y", 0);
        // The cursor is merged using its own alpha, one cursor per listed setting.
        canvas.copyPixels(cursor, cursor.rect(), at, &cursor, &alphaPoint, true);
    }
}

void SettingBoard::clickButton(platform::Event& event) {
    auto* box = dynamic_cast<platform::DisplayObject*>(event.target);
    if (!box) return;
    std::vector<std::string> pieces = F_ETC::TextSplit(box->name, "_");
    // With "sound_3" the key is "sound" and the value 3; a name with no second piece, or a
    // non-number there, stores 0.
    const std::string key = pieces[0];
    const int value = pieces.size() > 1 ? F_ETC::parseInt(pieces[1]).value_or(0) : 0;
    myMain->Setting(key, value);
    // Saved on every click, then repainted so that setting's cursor moves to the chosen box.
    myMain->Save();
    settingShow();
}
