#include "story/MyQuestion.h"

#include <iostream>

#include "shell/MyKazariButton.h"

MyQuestion::MyQuestion(Key key, MorunaNovel* myMain) : Sprite(key), myMain(myMain) {}

MyQuestion::~MyQuestion() = default;

void MyQuestion::setting(int qstMax, const std::optional<std::string>& qstType, const nlohmann::ordered_json&,
                         std::uint32_t, const std::vector<std::string>& qstAll) {
    QstType = qstType.value_or("tate");
    // Each button is a display object with its own pictures, so an absurd
    // count from the layout would exhaust the memory; no screen holds more.
    if (qstMax > MAX_BUTTONS) {
        std::cerr << "layout asks for " << qstMax << " answer buttons; the panel makes " << MAX_BUTTONS << "\n";
        qstMax = MAX_BUTTONS;
    }
    QstMax = qstMax;
    QstAll = &qstAll;
    for (int i = 0; i < QstMax; ++i) {
        auto button = MyKazariButton::create(myMain, "qst_" + std::to_string(i));
        button->visible = false;
        QstImage.push_back(button);
        addChild(button);
    }
}

void MyQuestion::new_loadSetKazari(const std::string& stem) {
    for (int i = 0; i < QstMax; ++i) {
        auto& button = QstImage[i];
        button->new_loadSetKazari_forImageFile(stem);
        // Placed by the button's own bounds once its pictures are in, so
        // each picture set lays its buttons out 4 units apart.
        if (QstType == "tate") button->setY((button->height() + 4) * i);
        else button->setX((button->width() + 4) * i);
    }
}

void MyQuestion::start(const std::vector<std::string>* list) {
    if (!list) list = QstAll;
    for (int i = 0; i < QstMax; ++i) {
        if (!list || static_cast<std::size_t>(i) >= list->size()) continue;
        QstImage[i]->addText((*list)[i]);
        QstImage[i]->show();
    }
    visible = true;
}

void MyQuestion::stop() {
    visible = false;
    for (auto& button : QstImage) button->hide();
}

void MyQuestion::visible_clear() { visible = false; }
