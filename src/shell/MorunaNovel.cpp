#include "shell/MorunaNovel.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "platform/assets/AssetManifest.h"
#include "platform/assets/Assets.h"
#include "platform/core/JsonText.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Runtime.h"
#include "platform/core/Utf8.h"
#include "platform/display/Stage.h"
#include "shell/F_ETC.h"
#include "shell/F_SAVE_LOAD.h"
#include "shell/MyKazariButton.h"
#include "shell/MyLoading.h"
#include "shell/SettingBoard.h"
#include "sound/SePlayer.h"
#include "sound/SongPlayer.h"
#include "story/MyAnimation.h"
#include "story/MyEvent.h"
#include "story/MyEventLog.h"
#include "story/MyImage.h"
#include "story/MyItem.h"

namespace {

// The largest design side accepted: the window cannot be larger, and every
// full-stage bitmap (overlay, log panel) is allocated at the design size.
constexpr int kMaxDesignSide = platform::Window::MAX_SIZE;

// Where a text stops being UTF-8 as the story reads it: the first byte that
// starts no character, or a NUL (which UTF-16 text is full of, and which a
// story has no use for). npos when the text is UTF-8 throughout.
std::size_t firstNonUtf8Byte(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        if (text[pos] == '\0') return at;
        if (platform::utf8::next(text, pos, platform::utf8::BadBytes::Skip) == platform::utf8::kSkip) return at;
    }
    return std::string_view::npos;
}

// Whether a text that is not UTF-8 looks like UTF-16: it starts with a
// byte-order mark, or NULs stand on one side of many of its byte pairs and
// hardly ever on the other, as they do beside every Latin letter, digit and
// line feed of UTF-16 text (a story's keys and commands are such, even in a
// story of Japanese). A UTF-8 text with a stray NUL has no such pattern.
bool looksLikeUtf16(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
    const std::size_t pairs = std::min<std::size_t>(text.size() / 2, 1 << 16);
    std::size_t nulFirst = 0, nulSecond = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool first = text[2 * i] == '\0', second = text[2 * i + 1] == '\0';
        nulFirst += first && !second;
        nulSecond += second && !first;
    }
    const std::size_t one = std::max(nulFirst, nulSecond), other = std::min(nulFirst, nulSecond);
    return pairs > 0 && one * 16 >= pairs && other * 8 <= one;
}

// A story file that gives no story, or a story the player would see garbled,
// is named in one line; the game plays on with what it has.
void reportStoryFault(const std::string& path, const platform::Expected<std::string>& text, const DataString& events) {
    if (!text) {
        std::cerr << "story file " << path << " cannot be read ("
                  << (text.error().empty() ? "missing, not a file, or not in the manifest" : text.error())
                  << "); the story has no event\n";
        return;
    }
    if (const std::size_t at = firstNonUtf8Byte(*text); at != std::string_view::npos) {
        std::cerr << "story file " << path << " is not UTF-8 text ("
                  << (looksLikeUtf16(*text) ? std::string("it looks like UTF-16; save it as UTF-8")
                      : (*text)[at] == '\0' ? "a NUL byte at byte " + std::to_string(at)
                                             : "a byte that starts no character at byte " + std::to_string(at))
                  << ")" << (events.ids.empty() ? "; the story has no event" : "") << "\n";
        return;
    }
    if (events.ids.empty()) std::cerr << "story file " << path << " holds no event; the story is empty\n";
}

}  // namespace

MorunaNovel::MorunaNovel(Key key) : Sprite(key) {}

MorunaNovel::~MorunaNovel() = default;

const std::vector<std::string>& MorunaNovel::requiredLayoutMembers() {
    static const std::vector<std::string> members{"text_width",   "text_height", "text_x",  "text_y",
                                                  "image_width",  "image_height", "image_x", "image_y",
                                                  "width",        "height"};
    return members;
}

void MorunaNovel::construct() {
    new_settingInfo();

    myStageBmp = platform::Bitmap::create(std::make_shared<platform::BitmapData>(1, 1));

    myEvent = MyEvent::create(this);
    myEvent->new_settingInfo();
    myAnimation = MyAnimation::create(this);
    myItem = MyItem::create(this);
    myEventLog = MyEventLog::create(this);
    // Both boards are made while the design size is still the initial 300 by
    // 300, which is the size of their canvases for the whole run.
    mySettingImageBoard = SettingBoard::create(this, SETTING_BOARD_IMAGE_ID, 0, 0);
    mySettingBoard = SettingBoard::create(this, std::nullopt, 0, 0);
    mySound = std::make_shared<SongPlayer>();
    mySe = std::make_shared<SePlayer>();

    if (!readLayout()) return;
    assembleLoadingStage();
}

bool MorunaNovel::readLayout() {
    const std::string layoutPath = data_dir + GameID + data_exp;
    const auto layoutText = platform::Assets::current().getText(layoutPath);
    if (!layoutText) throw std::runtime_error("layout file " + layoutPath + " is missing");
    infoStr = F_ETC::trim(*layoutText);
    try {
        info = platform::parseJson(infoStr);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("layout file " + layoutPath + " is not valid JSON: " + e.what());
    }

    // Without its required members the layout cannot describe a story
    // screen: the game is not built, and one line says which member is missing.
    for (const std::string& member : requiredLayoutMembers()) {
        if (!info.is_object() || !info.contains(member)) {
            std::cerr << "layout file " << layoutPath << " lacks the required member \"" << member << "\"\n";
            return false;
        }
    }

    basic_width = F_ETC::jsonMemberToInt(info, "width");
    basic_height = F_ETC::jsonMemberToInt(info, "height");
    // The stage is fitted to the window by the design size, and full-stage
    // pictures (the overlay, the log, the boards' canvases) are made at it,
    // so it must have an area and be a size a picture may have.
    if (basic_width <= 0 || basic_height <= 0)
        throw std::runtime_error("layout file " + layoutPath + ": the design size " + std::to_string(basic_width) +
                                 " by " + std::to_string(basic_height) + " has no area; both sides must be at least 1");
    if (basic_width > kMaxDesignSide || basic_height > kMaxDesignSide ||
        !platform::BitmapData::sizeAllowed(basic_width, basic_height))
        throw std::runtime_error("layout file " + layoutPath + ": the design size " + std::to_string(basic_width) +
                                 " by " + std::to_string(basic_height) + " is larger than " +
                                 std::to_string(kMaxDesignSide) + " by " + std::to_string(kMaxDesignSide) +
                                 " or than " + std::to_string(platform::BitmapData::kMaxPixels) + " pixels");
    // The character and back picture slots are pictures made at the sizes
    // the layout gives (a side of 0 or less makes an empty one): one larger
    // than a picture may be cannot be made, and the layout says why.
    for (const std::string slot : {"image", "back_image"}) {
        const int w = F_ETC::jsonMemberToInt(info, slot + "_width"), h = F_ETC::jsonMemberToInt(info, slot + "_height");
        if (!platform::BitmapData::sizeAllowed(std::max(w, 0), std::max(h, 0)))
            throw std::runtime_error("layout file " + layoutPath + ": the picture slot " + slot + "_width by " + slot +
                                     "_height, " + std::to_string(w) + " by " + std::to_string(h) +
                                     ", is larger than a picture may be (" +
                                     std::to_string(platform::BitmapData::kMaxSide) + " pixels a side, " +
                                     std::to_string(platform::BitmapData::kMaxPixels) + " in all)");
    }
    return true;
}

void MorunaNovel::assembleLoadingStage() {
    myStage = platform::Sprite::create();
    myStage->addChild(myStageBmp);
    addChild(myStage);

    if (platform::Application* app = platform::Application::of(platform::Runtime::current()); app && app->hasWindow())
        app->window().resize(basic_width, basic_height);

    if (platform::Stage* st = stage()) {
        // The stage may outlive this object (a test drops its game first), so
        // the listener holds it weakly; its identity is the usual one.
        st->addEventListener(platform::EventType::RESIZE, platform::EventDispatcher::keyOf(this, &MorunaNovel::resize),
                             [weak = weak_from_this()](platform::Event& event) {
                                 if (auto self = alive(weak)) self->resize(event);
                             });
    }

    myLoading = MyLoading::create();
    myLoading->setX(-200);
    myLoading->visible = true;
    myStage->addChild(myLoading);

    loadingLibraryList_c = 0;
    if (loadingLibraryList.empty()) {
        // Nothing to load: the stage is still assembled from the loop, as
        // after any load. Assembled inside this call, it would run before a
        // subclass's own construction and be undone by the loading scene set
        // below, and the game would never start.
        platform::Runtime::current().post([weak = weak_from_this()] {
            if (auto self = alive(weak)) self->LibraryLoad();
        });
    } else {
        LibraryLoad();
    }
    SecneLoading();
}

void MorunaNovel::new_settingInfo() {
    GameID = "9mado";
    loadingLibraryList = {"GameStage", "QuestButton", "Bar", "Bar_back", "goodend"};
    image_choice = 0;
    AllSetting = SettingMap();
    AllSetting.set("e", 0);
    AllSetting.set("sound", 4);
    AllSetting.set("textSpeed", 3);
    data_dir = "data/";
    data_exp = ".dat";
    image_dir = data_dir + "img/";
    sound_dir = data_dir + "audio/";
    sound_exp = ".ogg";
    image_exp = ".pdat";
    SaveFileName = "SettingSave";
    OpeningFile_prf = "opening";
    TitleFile_prf = "title";
    GoodEndFile_prf = "goodend";
    BadEndFile_prf = "badend";
    EventFile_prf = "all";
    ItemFile_prf = "item";
    StageBack_png = "stage_back.png";
    EventKazari_png = "stage_kazari.png";
    EventKazari_Bar_png = "Bar.png";
    EventKazari_BarBack_png = "Bar_back.png";
    StageButton_prf = "stageButton";
    SettingButton_prf = "settingButton";
    SETTING_BOARD_IMAGE_ID = "_image";
    SettingImage_png = "settingImage.png";
    SettingImageChoice_png = "settingImageChoice.png";
    SettingBoard_png = "settingBoard.png";
    SettingBoardChoice_png = "settingBoardChoice.png";
    logBack_png = "logBack.png";
    logBoxBack_png = "logBoxBack.png";
    EventLogButton_prf = "logButton";
}

// ---- Window fitting ----

void MorunaNovel::resize(platform::Event&) {
    platform::Stage* st = stage();
    if (!st || !myStage) return;
    const double w = st->stageWidth();
    const double h = st->stageHeight();
    const double scale = w < h ? w / basic_width : h / basic_height;
    myStage->setScaleX(scale);
    myStage->setScaleY(scale);
    myStage->setX((w - basic_width * scale) * 0.5);
    myStage->setY((h - basic_height * scale) * 0.5);
}

// ---- Library chain and stage assembly ----

void MorunaNovel::LibraryLoad() {
    if (loadingLibraryList_c >= static_cast<int>(loadingLibraryList.size())) {
        new_init();
        SecneLoading_ok();
        return;
    }
    const std::string name = loadingLibraryList[loadingLibraryList_c];
    // The index moves on before the load starts, and a completion that the
    // asset system knows at once is passed through the loop, so every
    // completion moves the chain on exactly once and always after this call.
    ++loadingLibraryList_c;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    // Alive for as long as this call runs: a completion delivered inside it
    // is passed on through the loop instead.
    platform::Lifetime thisCall;
    platform::LibraryFuture future = platform::Assets::current().loadLibrary(name);
    future.onComplete([weak, inCall = thisCall.watch()](const platform::AssetLibraryPtr& library) {
        auto deliver = [weak, library] {
            if (auto self = alive(weak)) self->LoadingCompelete(library);
        };
        if (inCall)
            platform::Runtime::current().post(deliver);
        else
            deliver();
    });
    future.onError([weak](const std::string& error) {
        if (auto self = alive(weak)) self->LoadingError(error);
    });
    future.onProgress([weak](long long loaded, long long total) {
        if (auto self = alive(weak)) self->LoadingProgress(loaded, total);
    });
    thisCall.end();
}

void MorunaNovel::LoadingCompelete(platform::AssetLibraryPtr) { LibraryLoad(); }

void MorunaNovel::LoadingError(const std::string&) {}

void MorunaNovel::LoadingProgress(long long, long long) {}

void MorunaNovel::addHidden(const platform::DisplayObjectPtr& child, std::optional<platform::Point> at) {
    if (at) {
        child->setX(at->x);
        child->setY(at->y);
    }
    myStage->addChild(child);
    child->visible = false;
}

void MorunaNovel::new_init() {
    const int W = basic_width;
    const int H = basic_height;

    const std::string storyPath = data_dir + EventFile_prf + data_exp;
    const auto story = platform::Assets::current().getText(storyPath, platform::OnRefusal::Give);
    myEvent->setting(platform::valueIfAny(story), W, H, info);
    reportStoryFault(storyPath, story, myEvent->allEvents);
    addHidden(myEvent);
    addHidden(myAnimation);

    const std::string itemPath = data_dir + "item" + data_exp;
    myItem->setting_forString(platform::valueIfAny(platform::Assets::current().getText(itemPath)), itemPath);
    addHidden(myItem);

    myStageButton = MyKazariButton::create(this, "myStageButton");
    addHidden(myStageButton);

    myStageFront = platform::Sprite::create();
    myStageFront->addChild(
        platform::Bitmap::create(std::make_shared<platform::BitmapData>(W, H, true, 0x88FFCCCC)));
    myStageFront->setWidth(W);
    myStageFront->setHeight(H);
    addHidden(myStageFront);

    myEventLog->setting(F_ETC::jsonMemberToInt(info, "text_size"));
    addHidden(myEventLog);

    myEventLogButton = MyKazariButton::create(this, "myEventLogButton");
    addHidden(myEventLogButton, platform::Point{40, H - 20.0});
    addHidden(mySettingImageBoard, platform::Point{30, 300});
    addHidden(mySettingBoard);
    mySettingButton = MyKazariButton::create(this, "mySettingButton");
    addHidden(mySettingButton, platform::Point{0, H - 20.0});

    Load();
    new_loadSetKazari();
    mySettingImageBoard->settingShow();
}

void MorunaNovel::new_loadSetKazari() {
    const int W = basic_width;
    const int H = basic_height;
    const std::string dir = getImageDir();

    myStageBmp->bitmapData = getImage(dir + StageBack_png);

    myStageButton->new_loadSetKazari_forImageFile(StageButton_prf, platform::Point{double(W - 20), double(H - 20)},
                                                  platform::Rectangle{0, 0, double(W), double(H)});

    platform::BitmapDataPtr boardBack = getImage(dir + SettingBoard_png);
    mySettingBoard->new_loadSetKazari(boardBack, getImage(dir + SettingBoardChoice_png));
    mySettingBoard->setY(H - boardBack->height() - 23);
    mySettingBoard->setX(0);

    platform::BitmapDataPtr imageBack = getImage(dir + SettingImage_png);
    mySettingImageBoard->new_loadSetKazari(imageBack, getImage(dir + SettingImageChoice_png));
    mySettingImageBoard->setY(H - imageBack->height() - 23);
    mySettingImageBoard->setX((W - imageBack->width()) * 0.5);

    mySettingButton->new_loadSetKazari_forImageFile(SettingButton_prf);

    myItem->setImage();

    myEvent->new_loadSetKazari(getImage(dir + EventKazari_png), getImage(dir + EventKazari_Bar_png),
                               getImage(dir + EventKazari_BarBack_png), std::string("QstButton"));

    myEventLog->new_loadSetKazari(getImage(dir + logBack_png, 0x33EEEEEE, W, H), getImage(dir + logBoxBack_png));

    myEventLogButton->new_loadSetKazari_forImageFile(EventLogButton_prf);
}

// ---- Scene machine ----

std::optional<std::string> MorunaNovel::sequenceListText(const std::string& stem) const {
    return platform::valueIfAny(platform::Assets::current().getText(getImageDir() + stem + data_exp));
}

void MorunaNovel::mouseClick(const std::string& id) {
    if (id.starts_with("qst")) {
        myEvent->QuestionClick(id);
    } else if (id == "myEventLogButton") {
        platform::Event event(platform::EventType::CLICK);
        myEventLogButton_click(event);
    } else if (id == "mySettingButton") {
        platform::Event event(platform::EventType::CLICK);
        mySettingButton_click(event);
    } else if (id == "myStageButton") {
        myStageButton_click();
    }
}

void MorunaNovel::myStageButton_click() {
    if (!stageF) return;
    switch (*stageF) {
        case STAGE_F::EVENT:
            myEvent->click();
            break;
        case STAGE_F::LOADING_OK:
        case STAGE_F::END:
            SecneOpening();
            break;
        case STAGE_F::OPENING:
            SecneOpening_nextTitle();
            break;
        case STAGE_F::TITLE:
            SecneTitle_nextEvent();
            break;
        case STAGE_F::LOADING:
        case STAGE_F::ENDING:
            break;
    }
}

void MorunaNovel::SecneLoading() {
    stageF = STAGE_F::LOADING;
    myLoading->visible = true;
    myLoading->loadingStart();
}

void MorunaNovel::SecneLoading_ok() {
    stageF = STAGE_F::LOADING_OK;
    myLoading->loadingNext();
    myStageButton->show();
}

void MorunaNovel::SecneOpening() {
    Secen_visible_clear();
    myLoading->visible = false;
    stageF = STAGE_F::OPENING;
    myItem->visible = true;
    myItem->start();
    mySound->loopStop();
    myAnimation->new_init();
    myAnimation->add_list_forDataBase("opening", sequenceListText(OpeningFile_prf));
    myAnimation->clearStart();
    myAnimation->visible = true;
    myStageButton->show();
}

void MorunaNovel::SecneOpening_nextTitle() {
    stageF = STAGE_F::TITLE;
    myAnimation->stopAll();
    myAnimation->add_list_forDataBase("title", sequenceListText(TitleFile_prf));
    myAnimation->clearStart();
    mySettingButton->show();
    mySettingImageBoard->visible = true;
}

void MorunaNovel::SecneTitle_nextEvent() {
    myAnimation->end();
    myAnimation->visible = false;
    mySettingImageBoard->visible = false;
    myStageButton->hide();
    SecneEventStart();
}

void MorunaNovel::SecneEventStart() {
    stageF = STAGE_F::EVENT;
    myEventLogButton->show();
    myEventLog->clear();
    myEvent->clear();
    myEvent->start();
    myEvent->visible = true;
}

void MorunaNovel::startEnding(const std::string& id, const std::string& stem) {
    stageF = STAGE_F::ENDING;
    Secen_visible_clear();
    myEvent->end();
    myAnimation->new_init();
    myAnimation->add_list_forDataBase(id, sequenceListText(stem));
    myAnimation->clearStart();
    myAnimation->visible = true;
}

void MorunaNovel::SecneEnding() { startEnding("goodend", GoodEndFile_prf); }

void MorunaNovel::SecneEnding_forBadEnd() { startEnding("badend", BadEndFile_prf); }

void MorunaNovel::prepareEnding(bool good) {
    if (myAnimation) myAnimation->prepareMovie(sequenceListText(good ? GoodEndFile_prf : BadEndFile_prf));
}

void MorunaNovel::Secen_visible_clear() {
    myEvent->visible_clear();
    myEvent->visible = false;
    myAnimation->visible = false;
    mySettingImageBoard->visible = false;
    mySettingBoard_hide();
    mySettingButton->hide();
    myEventLog_hide();
    myStageButton->hide();
}

void MorunaNovel::AnimationStop(const std::string& id) {
    // Each picture slot's fade-out reports its own id, so the fade is
    // finished on the slot that ran it.
    for (const std::shared_ptr<MyImage>& slot : {myEvent ? myEvent->myImage : nullptr,
                                                 myEvent ? myEvent->myBackImage : nullptr}) {
        if (slot && id == slot->fadeoutID()) {
            slot->fadeout_end();
            myEvent->reStart();
            return;
        }
    }
    if (id == "opening") {
        if (myAnimation->stop())
            myAnimation->nextStart();
        else
            SecneOpening_nextTitle();
    } else if (id == "goodend" || id == "badend") {
        if (myAnimation->stop()) {
            myAnimation->nextStart();
        } else {
            stageF = STAGE_F::END;
            myStageButton->show();
        }
    }
}

void MorunaNovel::myEventLogButton_click(platform::Event&) {
    if (myEventLog->visible) {
        myEventLog_hide();
        if (isStage(STAGE_F::EVENT)) myEvent->reStart_forSetting();
    } else {
        myEventLog_show();
        if (isStage(STAGE_F::EVENT)) myEvent->stop_forSetting();
    }
}

void MorunaNovel::mySettingButton_click(platform::Event&) {
    if (mySettingBoard->visible) {
        mySettingBoard_hide();
        if (isStage(STAGE_F::EVENT)) myEvent->reStart_forSetting();
    } else {
        mySettingBoard_show();
        if (isStage(STAGE_F::EVENT)) myEvent->stop_forSetting();
    }
}

void MorunaNovel::myEventLog_show() {
    myStageFront->visible = true;
    myStageFront->addEventListener(platform::EventType::CLICK, this, &MorunaNovel::myEventLogButton_click);
    myEventLog->show();
}

void MorunaNovel::myEventLog_hide() {
    myStageFront->visible = false;
    myStageFront->removeEventListener(platform::EventType::CLICK, this, &MorunaNovel::myEventLogButton_click);
    myEventLog->hide();
}

void MorunaNovel::mySettingBoard_show() {
    mySettingBoard->settingShow();
    mySettingBoard->visible = true;
    myStageFront->visible = true;
    mySettingBoard->SettingBoard_Sprite->addEventListener(platform::EventType::CLICK, this,
                                                   &MorunaNovel::mySettingButton_click);
    myStageFront->addEventListener(platform::EventType::CLICK, this, &MorunaNovel::mySettingButton_click);
}

void MorunaNovel::mySettingBoard_hide() {
    mySettingBoard->visible = false;
    myStageFront->visible = false;
    mySettingBoard->SettingBoard_Sprite->removeEventListener(platform::EventType::CLICK, this,
                                                      &MorunaNovel::mySettingButton_click);
    myStageFront->removeEventListener(platform::EventType::CLICK, this, &MorunaNovel::mySettingButton_click);
}

// ---- Settings ----

void MorunaNovel::Setting(const std::string& key, int value) {
    AllSetting.set(key, value);
    if (key == "sound") {
        mySe->setVolume(value);
        mySound->setVolume(value);
    } else if (key == "e") {
        if (value == image_choice) return;
        image_choice = value;
        if (isStage(STAGE_F::OPENING) || isStage(STAGE_F::TITLE)) {
            new_loadSetKazari();
            SecneOpening();
            mySettingImageBoard->settingShow();
        }
    } else if (key == "textSpeed") {
        long long ms = static_cast<long long>(value) * 10;
        myEvent->setTimerDelay(static_cast<int>(std::clamp<long long>(ms, INT_MIN, INT_MAX)));
    }
}

int MorunaNovel::getSetting(const std::string& key) const { return AllSetting.get(key); }

void MorunaNovel::Save() {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : AllSetting) {
        if (!first) text += ",";
        first = false;
        // The key goes in as a JSON text, so a quote or a backslash in a key
        // stored by a board cannot make the file unreadable; ordinary keys are
        // written exactly as they are.
        text += nlohmann::ordered_json(key).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                ":" + std::to_string(value);
    }
    text += "}";
    try {
        F_SAVE_LOAD::Save(SaveFileName, text);
    } catch (const std::exception& e) {
        // Without the folder the settings live on in memory for this run.
        std::cerr << "settings not saved: " << e.what() << "\n";
    }
}

void MorunaNovel::Load() {
    // Writes stopped half-way in an earlier run leave their temporary files.
    F_SAVE_LOAD::RemoveStaleTemporaries(SaveFileName);
    const F_SAVE_LOAD::SaveFile file = F_SAVE_LOAD::Read(SaveFileName);
    std::string fault;
    nlohmann::ordered_json parsed;
    if (file.state == F_SAVE_LOAD::SaveFile::State::Unreadable) {
        fault = "cannot be read (" + file.why + ")";
    } else {
        if (file.text.empty()) return;
        try {
            parsed = platform::parseJson(file.text);
        } catch (const nlohmann::json::exception&) {
            fault = "is damaged";
        }
    }
    if (!fault.empty()) {
        // A file that cannot serve must not stop the game: the defaults stay,
        // and the file is kept aside for inspection instead of being
        // overwritten by the next save.
        const std::string path = F_SAVE_LOAD::_saveDir + SaveFileName + F_SAVE_LOAD::_saveExp;
        std::string why;
        const std::string aside = F_SAVE_LOAD::KeepAside(SaveFileName, why);
        if (!aside.empty())
            std::cerr << "settings file " << path << " " << fault << "; kept as " << aside
                      << ", default settings used\n";
        else
            std::cerr << "settings file " << path << " " << fault << " and cannot be kept aside (" << why
                      << "); default settings used, and the next saved choice replaces it\n";
        return;
    }
    for (const std::string& key : AllSetting.keys()) {
        if (parsed.is_object() && parsed.contains(key)) AllSetting.set(key, F_ETC::jsonToInt(parsed[key]));
        Setting(key, AllSetting.get(key));
    }
}

// ---- Paths, pictures and sounds ----

std::string MorunaNovel::getDataDir() const { return data_dir; }

std::string MorunaNovel::getImageDir() const { return image_dir + std::to_string(image_choice) + "/"; }

platform::BitmapDataPtr MorunaNovel::getImage(const std::string& path, std::uint32_t colour, int width, int height) {
    if (!platform::AssetManifest::staysInside(path))
        std::cerr << "picture " << path << " lies outside the game folder; it is not read\n";
    else if (F_SAVE_LOAD::CheckFile(path))
        return F_SAVE_LOAD::getImage(path);
    return std::make_shared<platform::BitmapData>(width, height, true, colour);
}

void MorunaNovel::BGM(const std::string& name, bool afterOther) {
    const std::string file = sound_dir + name + sound_exp;
    if (afterOther) {
        mySound->switchTo(file);
    } else {
        mySound->BGM(file);
    }
}

void MorunaNovel::SE(const std::string& name) { mySe->SE(sound_dir + name + sound_exp); }
