#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"

class MorunaNovel;
class MyKazariButton;

// The answer panel: a column ("tate") or a row of picture buttons, one per
// answer text, shown while a question runs. Each button reports "qst_" and
// its index to the controller by itself; the panel reports nothing.
class MyQuestion : public platform::Sprite {
public:
    MyQuestion(Key key, MorunaNovel* myMain);
    static std::shared_ptr<MyQuestion> create(MorunaNovel* myMain) {
        return std::make_shared<MyQuestion>(Key{}, myMain);
    }
    ~MyQuestion() override;

    // Makes the buttons. The text size and colour are accepted and not used:
    // the labels keep the picture button's own small format. The panel keeps
    // the caller's very list (the event player's answer list), not a copy.
    void setting(int QstMax, const std::optional<std::string>& QstType, const nlohmann::ordered_json& textSize,
                 std::uint32_t textColor, const std::vector<std::string>& QstAll);
    // Loads every button's pictures from the stem and lays the buttons out.
    void new_loadSetKazari(const std::string& stem);
    // Labels and shows the buttons that have an answer (from `list`, else QstAll).
    void start(const std::vector<std::string>* list = nullptr);
    void stop();
    void visible_clear();

    // The most answer buttons a panel makes.
    static constexpr int MAX_BUTTONS = 100;

    MorunaNovel* myMain;
    std::string QstType;
    std::vector<std::shared_ptr<MyKazariButton>> QstImage;
    int QstMax = 0;
    const std::vector<std::string>* QstAll = nullptr;
};
