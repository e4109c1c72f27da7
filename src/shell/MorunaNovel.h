#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetLibrary.h"
#include "platform/core/Event.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"
#include "platform/render/BitmapData.h"
#include "shell/STAGE_F.h"
#include "shell/SettingMap.h"

class SePlayer;
class SongPlayer;
class MyKazariButton;
class MyLoading;
class MyAnimation;
class MyEvent;
class MyItem;
class MyEventLog;
class SettingBoard;

// The central controller: one sprite that owns every scene object, the data
// paths and file names, the settings, the parsed layout and the current scene.
// Every own object that reports back holds it as `MorunaNovel* myMain` (the
// controller outlives them all) and calls its operations directly.
//
// Construction runs in two phases: the C++ constructor only fills the field
// defaults; `construct()` then runs the real construction steps, so that the
// overridable hooks (`new_settingInfo` and the later ones) reach the game's
// overrides. The document object's factory calls `construct()` once, after
// the object has joined the display tree.
class MorunaNovel : public platform::Sprite {
public:
    explicit MorunaNovel(Key key);
    static std::shared_ptr<MorunaNovel> create() { return std::make_shared<MorunaNovel>(Key{}); }
    ~MorunaNovel() override;

    // The construction steps: hooks, sub-objects, layout, window, loading.
    // A subclass adds its own steps by overriding and calling the base first.
    virtual void construct();

    // Overridable hooks, in slot order. An override calls the base.
    virtual void new_settingInfo();
    virtual void new_init();
    virtual void new_loadSetKazari();

    // Fits the stage to the window on every "resize" of the stage.
    void resize(platform::Event& event);

    // Library chain and stage assembly.
    void LibraryLoad();
    void LoadingCompelete(platform::AssetLibraryPtr library);
    void LoadingError(const std::string& error);
    void LoadingProgress(long long loaded, long long total);

    // Scene machine and click routing.
    void mouseClick(const std::string& id);
    void myStageButton_click();
    void SecneLoading();
    void SecneLoading_ok();
    void SecneOpening();
    void SecneOpening_nextTitle();
    void SecneTitle_nextEvent();
    void SecneEventStart();
    void SecneEnding();
    void SecneEnding_forBadEnd();
    // Readies the start of the good (or the bad) ending while the story
    // waits for the click that starts it: the first frames of its movie are
    // rasterised ahead at the stage's present size.
    void prepareEnding(bool good);
    void Secen_visible_clear();
    void AnimationStop(const std::string& id);
    void myEventLogButton_click(platform::Event& event);
    void mySettingButton_click(platform::Event& event);
    void myEventLog_show();
    void myEventLog_hide();
    void mySettingBoard_show();
    void mySettingBoard_hide();

    // Settings and their file.
    void Setting(const std::string& key, int value);
    int getSetting(const std::string& key) const;
    void Save();
    void Load();

    // Paths, pictures and sounds.
    std::string getDataDir() const;
    std::string getImageDir() const;
    // Never null: a missing file gives a `width` by `height` bitmap of `colour`,
    // an unreadable one 100 by 100 of 0xCCCCCCCC, an undecodable one 0 by 0.
    // A path that leaves the game folder (absolute, or climbing out with
    // "..") is not read: it counts as missing, with one line naming it.
    platform::BitmapDataPtr getImage(const std::string& path, std::uint32_t colour = 0xFFCCCCCC, int width = 100,
                                     int height = 100);
    // `afterOther`: other music was asked for just before, so `name`
    // starts again even when it is the one playing.
    void BGM(const std::string& name, bool afterOther = false);
    void SE(const std::string& name);

    // Fields, in declaration order.
    std::string GameID;
    int loadingLibraryList_c = 0;
    std::vector<std::string> loadingLibraryList;
    std::shared_ptr<SePlayer> mySe;
    std::shared_ptr<SongPlayer> mySound;
    std::string SaveFileName;
    std::string data_dir;
    std::string data_exp;
    std::string image_dir;
    int image_choice = 0;
    std::string sound_dir;
    std::string sound_exp;
    std::string image_exp;
    std::string OpeningFile_prf;
    std::string TitleFile_prf;
    std::string GoodEndFile_prf;
    std::string BadEndFile_prf;
    std::string EventFile_prf;
    std::string ItemFile_prf;
    std::string StageBack_png;
    std::string EventKazari_png;
    std::string EventKazari_Bar_png;
    std::string EventKazari_BarBack_png;
    std::string StageButton_prf;
    std::string SettingButton_prf;
    std::string SETTING_BOARD_IMAGE_ID;
    std::string SettingImage_png;
    std::string SettingImageChoice_png;
    std::string SettingBoard_png;
    std::string SettingBoardChoice_png;
    std::string logBack_png;
    std::string logBoxBack_png;
    std::string EventLogButton_prf;
    std::shared_ptr<platform::Sprite> myStage;
    std::shared_ptr<platform::Bitmap> myStageBmp;
    std::shared_ptr<MyKazariButton> myStageButton;
    // Empty until construction has finished; stays empty when the layout
    // lacks a required member (the game then never starts).
    std::optional<STAGE_F> stageF;
    int basic_width = 300;
    int basic_height = 300;
    std::shared_ptr<platform::Sprite> myStageFront;
    std::shared_ptr<MyLoading> myLoading;
    std::shared_ptr<MyAnimation> myAnimation;
    std::shared_ptr<MyEvent> myEvent;
    std::shared_ptr<MyItem> myItem;
    std::shared_ptr<MyEventLog> myEventLog;
    std::shared_ptr<MyKazariButton> myEventLogButton;
    SettingMap AllSetting;
    std::shared_ptr<MyKazariButton> mySettingButton;
    std::shared_ptr<SettingBoard> mySettingBoard;
    std::shared_ptr<SettingBoard> mySettingImageBoard;
    std::string infoStr;
    nlohmann::ordered_json info;

    // The members a layout file must have, in the order they are tested.
    static const std::vector<std::string>& requiredLayoutMembers();

private:
    // The controller behind a weak reference, kept alive for the call; null
    // once it is gone. Callbacks that may outlive the controller (stage
    // listeners, posted work, library loads) reach it only through this.
    static std::shared_ptr<MorunaNovel> alive(const std::weak_ptr<platform::DisplayObject>& weak) {
        return std::static_pointer_cast<MorunaNovel>(weak.lock());
    }
    // The text of a picture-sequence list of the current picture set.
    std::optional<std::string> sequenceListText(const std::string& stem) const;
    void startEnding(const std::string& id, const std::string& stem);
    // Construction: reads and checks the layout file (false when a required
    // member is missing), then assembles the stage around the loading clip
    // and starts loading the libraries.
    bool readLayout();
    void assembleLoadingStage();
    // Adds a story-screen part to the stage, placed (when a place is given)
    // and hidden until its scene shows it.
    void addHidden(const platform::DisplayObjectPtr& child, std::optional<platform::Point> at = std::nullopt);
    bool isStage(STAGE_F scene) const { return stageF && *stageF == scene; }
};
