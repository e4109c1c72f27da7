#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Sprite.h"

namespace platform {
class TextField;
}

class MorunaNovel;

// The log of the story: every line shown, in pages of three, paged newest
// first with the buttons "back" (newer), "prev" (older), "now" (newest) and
// "close".
class MyEventLog : public platform::Sprite {
public:
    static constexpr int logC = 3;

    MyEventLog(Key key, MorunaNovel* myMain);
    static std::shared_ptr<MyEventLog> create(MorunaNovel* myMain) {
        return std::make_shared<MyEventLog>(Key{}, myMain);
    }
    ~MyEventLog() override;

    void setting(int textSize);
    // Installs the background and draws the line box under each line field.
    void new_loadSetKazari(platform::BitmapDataPtr back, platform::BitmapDataPtr box);
    void clear();
    void add(const std::string& line);
    void show();
    void hide();
    // Shows page `pos` (0 is the oldest) and which page buttons apply.
    void logShow(int pos);
    void click(platform::Event& event);

    int pageCount() const { return static_cast<int>(logTextList.size()); }

    MorunaNovel* myMain;
    int now_pos = 0;
    int addC = 0;
    int addIndex = 0;
    std::vector<std::vector<std::string>> logTextList;
    std::vector<std::shared_ptr<platform::TextField>> logTextF;
    std::vector<std::string> logButtonID;
    std::map<std::string, std::shared_ptr<platform::SimpleButton>> logButtons;
    std::shared_ptr<platform::Bitmap> myBackBmp;
};
