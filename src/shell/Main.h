#pragma once
#include <memory>

#include "shell/MorunaNovel.h"

class MyItem;

// The game's own controller: names the game "9mado", loads the one library
// "goodend", uses the falling-and-fading decoration layer over the story and
// adds a second, drifting layer inside the story's back picture.
class Main : public MorunaNovel {
public:
    explicit Main(Key key);
    static std::shared_ptr<Main> create() { return std::make_shared<Main>(Key{}); }
    ~Main() override;

    void construct() override;
    void new_settingInfo() override;
    void new_init() override;
    void new_loadSetKazari() override;

    std::shared_ptr<MyItem> myItem_Back;
};
