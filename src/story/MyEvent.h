#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"
#include "shell/F_ETC.h"

namespace platform {
class TextField;
class Timer;
}  // namespace platform

class MorunaNovel;
class MyImage;
class MyBar;
class MyQuestion;

// The story player and the story screen: walks the events of the script line
// by line, reveals text lines one UTF-16 code unit per timer tick, carries out
// command lines, asks the question that ends an event and scores the answers.
// Its children, bottom to top: back picture, text box, character picture,
// time bar, story text, answer panel.
class MyEvent : public platform::Sprite {
public:
    MyEvent(Key key, MorunaNovel* myMain);
    static std::shared_ptr<MyEvent> create(MorunaNovel* myMain) { return std::make_shared<MyEvent>(Key{}, myMain); }
    ~MyEvent() override;

    // Sound effects of a right and of a wrong answer.
    static std::string ID_GOOD_SE;
    static std::string ID_BAD_SE;
    void new_settingInfo();

    // ---- Screen and lifecycle ----

    // Reads the script and builds the screen from the layout object. The
    // design size is accepted and not needed.
    void setting(const std::optional<std::string>& datas, int width, int height, const nlohmann::ordered_json& d);
    // Pictures of the current picture set; the bar pictures only when both are given.
    void new_loadSetKazari(platform::BitmapDataPtr textBox, platform::BitmapDataPtr bar = nullptr,
                           platform::BitmapDataPtr barBack = nullptr,
                           const std::optional<std::string>& qstButton = std::nullopt);
    void clear();
    void start();
    void end();
    void visible_clear();
    // Pause and resume a running reveal while the log or the settings board is open.
    void stop_forSetting();
    void reStart_forSetting();
    // The controller's three picture buttons, hidden or shown together.
    void StageButton_hide();
    void StageButton_show();
    void stop() { StageButton_hide(); }
    void reStart() { StageButton_show(); }

    // ---- Reading the script ----

    // Enters an event (the next one of `ids` when the id is absent or empty)
    // and reads its first lines.
    void ReadEvent(const std::optional<std::string>& id = std::nullopt);
    // Reads lines from `lineI` on until one waits for a click.
    void ReadLine();
    // Plays a text as the running script, without entering an event.
    void ReadEvent_start(const std::string& text);
    // A stage click: completes a line being revealed, or reads on.
    void click();
    void updateAnimation(platform::Event& event);
    void timerStop();
    // 0 shows every line whole at once.
    void setTimerDelay(int ms);

    // ---- Questions ----

    void QuestionStart();
    // `name` is the reported id: "qst_" + answer index, "qst_-1" for a time-out.
    void QuestionClick(const std::string& name);

    // ---- Rules, kept pure so they can be checked on their own ----

    // How an answer fared: the key of its result script, the points, the
    // log mark and whether it was right.
    struct Grade {
        std::string resultKey;
        int points;
        std::string mark;
        bool right;
    };
    // Grades an answer against the answer keys of the event whose key prefix
    // is `eventKey`. An absent answer, like an empty one, is never accepted.
    static Grade grade(const DataString& data, const std::string& eventKey, const std::optional<std::string>& answer);
    // Whether the answer's first occurrence in ":" + value starts at index 1 or later.
    static bool occurs(const std::string& answer, const std::string& value);
    static constexpr int LOVE_MIN = -100;
    static constexpr int LOVE_MAX = 200;
    static int clampLove(int love);
    // The first `units` UTF-16 code units of a UTF-8 text. A surrogate pair
    // cut in two leaves its first half, encoded alone, which draws nothing.
    static std::string utf16Prefix(const std::string& text, std::size_t units);

    // ---- Fields, in declaration order ----

    MorunaNovel* myMain;
    DataString allEvents;
    int id_I = 0;
    std::vector<std::string> allNowLine;
    std::shared_ptr<platform::TextField> myTextF;
    std::shared_ptr<MyImage> myBackImage;
    std::shared_ptr<MyImage> myImage;
    std::shared_ptr<platform::Bitmap> myTextBox;
    std::shared_ptr<MyBar> myBar;
    bool eventQuestF = false;
    std::shared_ptr<MyQuestion> myQuest;
    std::unique_ptr<platform::Timer> myTimer;
    bool textSpeedF = true;
    bool textAnimeNow_F = false;
    int love = 0;
    std::string nowLine;
    int lineI = 0;
    int textI = 0;
    // Absent once the id list is used up; its keys then join as "null".
    std::optional<std::string> nowEventID;
    std::vector<std::string> qst_all;

private:
    // Steps of entering an event up to reading its first line: pictures
    // (read when the reading stops), animations, the script's lines; `id_I`
    // moves on here, before the reading.
    void enterEvent(const std::optional<std::string>& id);
    // ReadLine without reading the pictures the entered events named.
    void readLines();
    // The running event's key prefix: its id, or "null" when absent.
    std::string eventKey() const;
    // One text line: starts its reveal (or shows it whole) and logs it.
    void showTextLine();

    // What the reading does after a command line.
    enum class Then {
        readNext,     // the line is used up; the next one is read at once
        readEntered,  // an event was entered; its first line is read at once
        wait,         // the line is used up; the story waits for a click
        over,         // the story has left for an ending
    };
    // A command, given its argument: the text after the first ":" of the line.
    using Command = std::function<Then(MyEvent&, const std::string& arg)>;
    // Every command, by its command word.
    static const std::unordered_map<std::string, Command>& commands();
    // Enters an event for a jump command, unless the reading has used up its jumps.
    Then jump(const std::optional<std::string>& id);

    // UTF-16 length of `nowLine`, counted once per line rather than per tick.
    int nowLineUnits_ = 0;
    // Jumps the current reading may still make.
    std::size_t jumpsLeft_ = 0;

    // The music that a run of ">bgm" lines (jumps between them included)
    // asked for and that has not played yet. The run plays as one when the
    // reading stops or reaches any other line: the music it leaves is the
    // last one named, started again when the run named other music before
    // it, so that a run of any length costs one change of music.
    struct MusicRun {
        std::string last;
        bool mixed = false;  // the run named other music before `last`
    };
    std::optional<MusicRun> music_;
    void askForMusic(const std::string& name);
    void playMusic();
};
