/*
 * Keeps the story log as pages of logC lines and shows one page at a time on a sprite the size of
 * the design. add files each line into the page at addIndex, and the add after a page fills opens
 * the next page. show wires the page buttons and opens the newest page, and logShow fills the line
 * fields and sets which buttons show. setting must run first, since the other methods use the
 * fields, buttons and background it builds.
 */
#include "story/MyEventLog.h"

#include "platform/text/TextField.h"
#include "shell/F_ETC.h"
#include "shell/MorunaNovel.h"

namespace {

constexpr double kLineHeight = 110;
// Fields are 110 high and 115 apart, leaving 5 pixels between lines: with logC at 3 they sit at y
// 3, 118 and 233.
constexpr double kLineStep = 115;
constexpr double kLineTop = 3;
constexpr int kButtonWidth = 30;
constexpr int kButtonHeight = 20;

}  // namespace

MyEventLog::MyEventLog(Key key, MorunaNovel* myMain)
    : Sprite(key), myMain(myMain), logButtonID{"back", "prev", "now", "close"} {}

MyEventLog::~MyEventLog() = default;

void MyEventLog::setting(int textSize) {
    const int w = myMain->basic_width;
    const int h = myMain->basic_height;

    myBackBmp = platform::Bitmap::create(std::make_shared<platform::BitmapData>(w, h, true, 0x00000000));
    addChild(myBackBmp);

    logTextF.clear();
    for (int i = 0; i < logC; ++i) {
        auto field = F_ETC::createTextField("へろー", textSize, 0xFF0C0C0C, w, kLineHeight);
        field->setX(0);
        field->setY(kLineTop + kLineStep * i);
        logTextF.push_back(field);
        addChild(field);
    }

    logButtons.clear();
    const int count = static_cast<int>(logButtonID.size());
    for (int i = 0; i < count; ++i) {
        const std::string& id = logButtonID[i];
        auto button = F_ETC::createSimpleButton4Label(kButtonWidth, kButtonHeight, id, 12, std::nullopt, std::nullopt,
                                                      std::nullopt, true);
        // Buttons line up against the right edge in the order of logButtonID: with four of 30
        // pixels, "back" sits at w - 120 and "close" at w - 30.
        button->setX(w - (count - i) * kButtonWidth);
        button->setY(h - 23);
        // click tells the buttons apart by this name alone.
        button->name = id;
        logButtons[id] = button;
        addChild(button);
    }
    visible = false;
}

void MyEventLog::new_loadSetKazari(platform::BitmapDataPtr back, platform::BitmapDataPtr box) {
    myBackBmp->bitmapData = back;
    // Without both pictures the background is installed as it is; otherwise the box is drawn into
    // the background data itself.
    if (!back || !box) return;
    // The box goes under every line, blended by its own transparency.
    for (auto& field : logTextF)
        back->copyPixels(*box, box->rect(), platform::Point{field->x(), field->y()}, box.get(), nullptr, true);
}

void MyEventLog::clear() {
    now_pos = 0;
    addC = 0;
    addIndex = 0;
    // One empty page, so the log always has a page to show and add always finds a page at
    // addIndex.
    logTextList.assign(1, {});
}

void MyEventLog::add(const std::string& line) {
    // addIndex can point one past the last page: after 3 adds page 0 is full and addIndex is 1,
    // and the fourth add opens page 1.
    if (addIndex >= pageCount()) logTextList.resize(addIndex + 1);
    logTextList[addIndex].push_back(line);
    if (++addC == logC) {
        addIndex += 1;
        addC = 0;
    }
}

void MyEventLog::show() {
    visible = true;
    for (auto& [id, button] : logButtons) button->addEventListener(platform::EventType::CLICK, this, &MyEventLog::click);
    logShow(pageCount() - 1);
}

void MyEventLog::hide() {
    visible = false;
    for (auto& [id, button] : logButtons) button->removeEventListener(platform::EventType::CLICK, this, &MyEventLog::click);
}

void MyEventLog::logShow(int pos) {
    if (pos < 0 || pos >= pageCount()) return;  // no such page: nothing to show
    now_pos = pos;
    const auto& page = logTextList[pos];
    for (int n = 0; n < static_cast<int>(logTextF.size()); ++n)
        logTextF[n]->setText(n < static_cast<int>(page.size()) ? page[n] : std::string());
    const int newest = pageCount() - 1;
    auto setVisible = [this](const char* id, bool v) {
        auto it = logButtons.find(id);
        if (it != logButtons.end()) it->second->visible = v;
    };
    // "back" and "now" both lead to newer pages, so both show only away from the newest page.
    setVisible("back", now_pos < newest);
    setVisible("prev", now_pos > 0);
    setVisible("now", now_pos != newest);
}

void MyEventLog::click(platform::Event& event) {
    auto* button = dynamic_cast<platform::DisplayObject*>(event.currentTarget ? event.currentTarget : event.target);
    if (!button) return;
    const std::string& name = button->name;
    // "back" moves toward newer pages and "prev" toward older ones; logShow ignores a step past
    // either end.
    if (name == "back") logShow(now_pos + 1);
    else if (name == "prev") logShow(now_pos - 1);
    else if (name == "now") logShow(pageCount() - 1);
    else if (name == "close") myMain->myEventLogButton_click(event);
}
