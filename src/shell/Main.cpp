#include "shell/Main.h"

#include "platform/assets/Assets.h"
#include "story/MyEvent.h"
#include "story/MyImage.h"
#include "story/MyItem.h"
#include "story/MyItem_orginal.h"

Main::Main(Key key) : MorunaNovel(key) {}

Main::~Main() = default;

void Main::construct() {
    MorunaNovel::construct();
    // The falling-and-fading layer replaces the plain one before anything
    // uses it: the stage is assembled later, from the loop.
    myItem = MyItem_orginal::create(this);
    myItem_Back = MyItem::create(this);
}

void Main::new_settingInfo() {
    MorunaNovel::new_settingInfo();
    GameID = "9mado";
    loadingLibraryList = {"goodend"};
}

void Main::new_init() {
    const std::string path = getDataDir() + "item2" + data_exp;
    myItem_Back->setting_forString(platform::valueIfAny(platform::Assets::current().getText(path)), path);
    myItem_Back->start();
    MorunaNovel::new_init();
    // Inside the back picture slot, over its pictures and under the rest of the story screen.
    myEvent->myBackImage->addChild(myItem_Back);
}

void Main::new_loadSetKazari() {
    MorunaNovel::new_loadSetKazari();
    myItem_Back->setImage();
}
