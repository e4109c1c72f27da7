#include "story/MyEvent.h"

#include "platform/core/Timer.h"
#include "platform/core/Utf8.h"
#include "platform/text/TextField.h"
#include "shell/MorunaNovel.h"
#include "shell/MyKazariButton.h"
#include "story/MyBar.h"
#include "story/MyEventLog.h"
#include "story/MyImage.h"
#include "story/MyItem.h"
#include "story/MyQuestion.h"

std::string MyEvent::ID_GOOD_SE = "goodse";
std::string MyEvent::ID_BAD_SE = "badse";

namespace {

const std::string kNull = "null";

// A layout position: numbers as they are, anything else read as an integer.
double layoutPosition(const nlohmann::ordered_json& d, const std::string& key, double fallback) {
    if (!d.is_object() || !d.contains(key)) return fallback;
    const auto& v = d[key];
    return v.is_number() ? v.get<double>() : F_ETC::jsonToInt(v);
}

bool hasMember(const nlohmann::ordered_json& d, const std::string& key) {
    return d.is_object() && d.contains(key);
}

// The value under a key, or "null" where the key or its value is absent.
std::string joined(const DataString& data, const std::string& key) { return data.get(key).value_or(kNull); }

}  // namespace

MyEvent::MyEvent(Key key, MorunaNovel* myMain) : Sprite(key), myMain(myMain) {
    myBackImage = MyImage::create(myMain, "_back");
    myImage = MyImage::create(myMain, "");
    myBar = MyBar::create(myMain);
    myQuest = MyQuestion::create(myMain);
    myTextBox = platform::Bitmap::create(std::make_shared<platform::BitmapData>(1, 1));
}

MyEvent::~MyEvent() = default;

void MyEvent::new_settingInfo() {
    ID_BAD_SE = "badse";
    ID_GOOD_SE = "goodse";
}

// ---------------------------------------------------------------- screen

void MyEvent::setting(const std::optional<std::string>& datas, int, int, const nlohmann::ordered_json& d) {
    allEvents = F_ETC::getData_forString(datas);

    myBackImage->setting(F_ETC::jsonMemberToInt(d, "back_image_width"), F_ETC::jsonMemberToInt(d, "back_image_height"));
    myBackImage->setX(layoutPosition(d, "back_image_x", layoutPosition(d, "image_x", 0)));
    myBackImage->setY(layoutPosition(d, "back_image_y", layoutPosition(d, "image_y", 0)));
    addChild(myBackImage);

    myTextBox->setX(layoutPosition(d, "kazari_x", 0));
    myTextBox->setY(layoutPosition(d, "kazari_y", 0));
    addChild(myTextBox);

    myImage->setting(F_ETC::jsonMemberToInt(d, "image_width"), F_ETC::jsonMemberToInt(d, "image_height"));
    myImage->setX(layoutPosition(d, "image_x", 0));
    myImage->setY(layoutPosition(d, "image_y", 0));
    addChild(myImage);

    const bool questions = hasMember(d, "qst_max");
    if (questions) {
        myBar->setX(layoutPosition(d, "bar_x", 0));
        myBar->setY(layoutPosition(d, "bar_y", 0));
        addChild(myBar);
    }

    const int size = hasMember(d, "text_size") ? F_ETC::jsonMemberToInt(d, "text_size") : 24;
    myTextF = F_ETC::createTextField("へろー", size, 0xFF000000, layoutPosition(d, "text_width", 0),
                                     layoutPosition(d, "text_height", 0));
    myTextF->setX(layoutPosition(d, "text_x", 0) + 5);
    myTextF->setY(layoutPosition(d, "text_y", 0) + 5);
    addChild(myTextF);

    if (questions) {
        // An entry "qst" written without "=" offers no answer at all.
        auto list = allEvents.get("qst");
        if (list) qst_all = F_ETC::TextSplit(*list, ",");
        std::optional<std::string> type;
        if (hasMember(d, "qst_type")) {
            const auto& t = d["qst_type"];
            if (t.is_string()) type = t.get<std::string>();
            else if (!t.is_null()) type = t.dump();
        }
        const nlohmann::ordered_json textSize = hasMember(d, "qst_text_size") ? d["qst_text_size"] : nullptr;
        myQuest->setting(F_ETC::jsonMemberToInt(d, "qst_max"), type, textSize, 0xFF4D4D4D, qst_all);
        myQuest->setX(layoutPosition(d, "qst_x", 0));
        myQuest->setY(layoutPosition(d, "qst_y", 0));
        addChild(myQuest);
        eventQuestF = true;
    }

    myTimer = std::make_unique<platform::Timer>(30);
    textSpeedF = true;
}

void MyEvent::new_loadSetKazari(platform::BitmapDataPtr textBox, platform::BitmapDataPtr bar,
                                platform::BitmapDataPtr barBack, const std::optional<std::string>& qstButton) {
    myTextBox->bitmapData = std::move(textBox);
    if (bar && barBack) myBar->new_loadSetKazari(std::move(bar), std::move(barBack));
    if (qstButton && !qstButton->empty()) myQuest->new_loadSetKazari(*qstButton);
}

void MyEvent::clear() { love = 0; }

void MyEvent::start() {
    id_I = 0;
    // The buttons come first: an opening event that ends at once in a
    // question or an ending hides them again, and must not find them shown
    // afterwards.
    StageButton_show();
    ReadEvent();
}

void MyEvent::end() {
    timerStop();
    myImage->hide();
    visible = false;
    StageButton_hide();
}

void MyEvent::visible_clear() {
    if (!eventQuestF) return;
    myQuest->visible_clear();
    myBar->visible_clear();
}

void MyEvent::stop_forSetting() {
    if (textAnimeNow_F && myTimer && myTimer->running()) myTimer->stop();
}

void MyEvent::reStart_forSetting() {
    if (textAnimeNow_F && myTimer && !myTimer->running()) myTimer->start();
}

void MyEvent::StageButton_hide() {
    for (auto* b : {&myMain->mySettingButton, &myMain->myEventLogButton, &myMain->myStageButton})
        if (*b) (*b)->hide();
}

void MyEvent::StageButton_show() {
    for (auto* b : {&myMain->mySettingButton, &myMain->myEventLogButton, &myMain->myStageButton})
        if (*b) (*b)->show();
}

// ---------------------------------------------------------------- reading

std::string MyEvent::eventKey() const { return nowEventID.value_or(kNull); }

void MyEvent::enterEvent(const std::optional<std::string>& id) {
    if (!id || id->empty()) {
        const auto& ids = allEvents.ids;
        nowEventID = (id_I >= 0 && static_cast<std::size_t>(id_I) < ids.size()) ? std::optional(ids[id_I]) : std::nullopt;
    } else {
        nowEventID = id;
    }
    const std::string key = eventKey();
    const std::string dir = myMain->getImageDir();

    const std::string back = allEvents.has(key + "_backimg") ? joined(allEvents, key + "_backimg") : "none";
    if (back != "none") myBackImage->showLater(dir + back + myMain->image_exp);
    if (allEvents.has(key + "_backimgAnime")) {
        myBackImage->settingAnime_forString(allEvents.get(key + "_backimgAnime").value_or(""));
        myBackImage->startAnime();
    }

    const std::string chara = allEvents.has(key + "_img") ? joined(allEvents, key + "_img") : "none";
    if (chara == "none") myImage->hide();
    else myImage->showLater(dir + chara + myMain->image_exp);
    if (allEvents.has(key + "_imgAnime")) {
        myImage->settingAnime_forString(allEvents.get(key + "_imgAnime").value_or(""));
        myImage->startAnime();
    }

    allNowLine = F_ETC::TextSplit(allEvents.get(key).value_or(""), "\n\n");
    lineI = 0;
    // Moving on before the first reading gives the same order of events as
    // moving on after it, and lets an event that jumps at once reach the next
    // event instead of itself.
    id_I += 1;
}

void MyEvent::ReadEvent(const std::optional<std::string>& id) {
    enterEvent(id);
    ReadLine();
}

void MyEvent::ReadEvent_start(const std::string& text) {
    allNowLine = F_ETC::TextSplit(text, "\n\n");
    lineI = 0;
    ReadLine();
}

void MyEvent::ReadLine() {
    readLines();
    // Only now are the pictures of the event where the reading stopped read:
    // the events jumped through named pictures that nothing would draw.
    myBackImage->showPending();
    myImage->showPending();
}

void MyEvent::readLines() {
    // Every entry moves id_I on, and once id_I is past the list only
    // "goodend", "badend" and "null" can still be entered, with nothing
    // left that could change where they lead. So a chain of jumps within
    // one reading longer than this never ends: it is cut off, its jump line
    // used up, and the story waits for the next click.
    jumpsLeft_ = allEvents.ids.size() + 3;

    for (;;) {
        if (lineI < 0 || static_cast<std::size_t>(lineI) >= allNowLine.size()) {
            playMusic();
            if (eventQuestF) QuestionStart();
            return;
        }
        nowLine = F_ETC::trim(allNowLine[lineI]);
        if (nowLine.empty() || nowLine[0] != '>') {
            playMusic();
            showTextLine();
            return;
        }

        const std::size_t p = nowLine.find(':');
        const std::string word = p == std::string::npos ? nowLine : nowLine.substr(0, p);
        const std::string arg = p == std::string::npos ? std::string() : nowLine.substr(p + 1);

        // Music asked for plays before anything else the script does but
        // ask for more music or jump.
        if (word != ">bgm" && word != ">event" && word != ">jdg") playMusic();
        // A word that is no command is used up and waits for a click.
        const auto& table = commands();
        const auto command = table.find(word);
        switch (command == table.end() ? Then::wait : command->second(*this, arg)) {
        case Then::readNext:
            lineI += 1;
            continue;
        case Then::readEntered:
            continue;
        case Then::wait:
            lineI += 1;
            playMusic();
            return;
        case Then::over:
            return;
        }
    }
}

void MyEvent::askForMusic(const std::string& name) {
    if (!music_) {
        music_ = MusicRun{name, false};
        return;
    }
    if (name != music_->last) music_->mixed = true;
    music_->last = name;
}

void MyEvent::playMusic() {
    if (!music_) return;
    const MusicRun run = std::move(*music_);
    music_.reset();
    myMain->BGM(run.last, run.mixed);
}

MyEvent::Then MyEvent::jump(const std::optional<std::string>& id) {
    if (jumpsLeft_ == 0) return Then::wait;
    jumpsLeft_ -= 1;
    enterEvent(id);
    return Then::readEntered;
}

const std::unordered_map<std::string, MyEvent::Command>& MyEvent::commands() {
    static const auto table = [] {
        // ">end" and ">badend" count only as the whole line: with an argument
        // they are words like any unknown one.
        auto ending = [](const char* line, void (MorunaNovel::*scene)()) {
            return [line, scene](MyEvent& ev, const std::string&) {
                if (ev.nowLine != line) return Then::wait;
                ev.end();
                (ev.myMain->*scene)();
                return Then::over;
            };
        };

        std::unordered_map<std::string, Command> t{
            {">bgm",
             [](MyEvent& ev, const std::string& arg) {
                 ev.askForMusic(arg);
                 return Then::readNext;
             }},
            {">event", [](MyEvent& ev, const std::string&) { return ev.jump(std::nullopt); }},
            {">jdg",
             [](MyEvent& ev, const std::string& arg) {
                 const auto n = F_ETC::parseInt(arg);
                 return ev.jump(std::string(n && ev.love >= *n ? "goodend" : "badend"));
             }},
            {">kazari",
             [](MyEvent& ev, const std::string& arg) {
                 if (ev.myMain->myItem) {
                     if (arg == "stop") ev.myMain->myItem->stop();
                     else ev.myMain->myItem->start();
                 }
                 return Then::wait;
             }},
            {">end", ending(">end", &MorunaNovel::SecneEnding)},
            {">badend", ending(">badend", &MorunaNovel::SecneEnding_forBadEnd)},
        };

        // The picture commands, the same for both slots: ">img", ">imgAnime",
        // ">imgAnimeStart", ">imgAnimeRemove" and ">move" on the character
        // slot, and these words with "back" after the ">" on the back slot.
        using Slot = std::shared_ptr<MyImage> MyEvent::*;
        const std::pair<const char*, Slot> slots[] = {{"", &MyEvent::myImage}, {"back", &MyEvent::myBackImage}};
        for (const auto& entry : slots) {
            const Slot slot = entry.second;  // a plain copy: lambdas capture it
            const std::string w = std::string(">") + entry.first;
            t.emplace(w + "img", [slot](MyEvent& ev, const std::string& arg) {
                // The argument is the picture's path itself.
                (ev.*slot)->show(arg);
                return Then::wait;
            });
            t.emplace(w + "imgAnime", [slot](MyEvent& ev, const std::string& arg) {
                (ev.*slot)->settingAnime_forString(arg);
                return Then::wait;
            });
            t.emplace(w + "imgAnimeStart", [slot](MyEvent& ev, const std::string&) {
                (ev.*slot)->startAnime();
                return Then::wait;
            });
            t.emplace(w + "imgAnimeRemove", [slot](MyEvent& ev, const std::string&) {
                (ev.*slot)->removeAnime();
                return Then::wait;
            });
            // Fades the first named picture of the set out over the second;
            // the buttons stay hidden until the fade has ended.
            t.emplace(w + "move", [slot](MyEvent& ev, const std::string& arg) {
                const auto names = F_ETC::TextSplit(arg, ":");
                const std::string dir = ev.myMain->getImageDir();
                const std::string& from = names[0];
                const std::string& to = names.size() > 1 ? names[1] : kNull;
                (ev.*slot)->fadeout_start(dir + from + ev.myMain->image_exp, dir + to + ev.myMain->image_exp);
                ev.StageButton_hide();
                return Then::wait;
            });
        }
        return t;
    }();
    return table;
}

void MyEvent::showTextLine() {
    nowLineUnits_ = static_cast<int>(platform::utf8::utf16Length(nowLine));
    if (textSpeedF) {
        myTextF->setText("");
        textI = 0;
        textAnimeNow_F = true;
        myTimer->addEventListener(platform::EventType::TIMER, this, &MyEvent::updateAnimation);
        myTimer->start();
    } else {
        textAnimeNow_F = false;
        myTextF->setText(nowLine);
    }
    if (myMain->myEventLog) myMain->myEventLog->add(nowLine);
    lineI += 1;
    // The line before an ending: the ending's start is readied while it is read.
    if (lineI < static_cast<int>(allNowLine.size())) {
        const std::string next = F_ETC::trim(allNowLine[lineI]);
        if (next == ">end" || next == ">badend") myMain->prepareEnding(next == ">end");
    }
}

void MyEvent::click() {
    if (textAnimeNow_F) {
        myTextF->setText(nowLine);
        timerStop();
    } else {
        ReadLine();
    }
}

void MyEvent::updateAnimation(platform::Event&) {
    myTextF->setText(utf16Prefix(nowLine, static_cast<std::size_t>(textI)));
    textI += 1;
    if (textI > nowLineUnits_) timerStop();
}

void MyEvent::timerStop() {
    textAnimeNow_F = false;
    if (!myTimer) return;
    myTimer->removeEventListener(platform::EventType::TIMER, this, &MyEvent::updateAnimation);
    myTimer->stop();
}

void MyEvent::setTimerDelay(int ms) {
    if (ms != 0) {
        textSpeedF = true;
        if (myTimer) myTimer->setDelay(ms);
        return;
    }
    if (textAnimeNow_F) {
        myTextF->setText(nowLine);
        timerStop();
    }
    textSpeedF = false;
}

// ---------------------------------------------------------------- questions

void MyEvent::QuestionStart() {
    StageButton_hide();
    myBar->start();
    myQuest->start();
}

void MyEvent::QuestionClick(const std::string& name) {
    const std::size_t us = name.find('_');
    const auto n = F_ETC::parseInt(us == std::string::npos ? name : name.substr(us + 1));
    std::optional<std::string> answer;
    if (n && *n == -1) {
        answer = "無";
    } else {
        const int i = n.value_or(0);
        if (i >= 0 && static_cast<std::size_t>(i) < qst_all.size()) answer = qst_all[i];
    }

    myBar->stop();
    myQuest->stop();
    StageButton_show();

    const Grade g = grade(allEvents, eventKey(), answer);
    myMain->SE(g.right ? ID_GOOD_SE : ID_BAD_SE);
    love = clampLove(love + g.points);
    if (myMain->myEventLog) myMain->myEventLog->add(" ---「" + answer.value_or(kNull) + "」" + g.mark);
    ReadEvent_start(joined(allEvents, g.resultKey) + "\n\n>event");
}

// ---------------------------------------------------------------- rules

bool MyEvent::occurs(const std::string& answer, const std::string& value) {
    const std::size_t at = (":" + value).find(answer);
    return at != std::string::npos && at >= 1;
}

MyEvent::Grade MyEvent::grade(const DataString& data, const std::string& e, const std::optional<std::string>& answer) {
    // An absent answer would be found at the very start, like an empty one,
    // so no tier takes it.
    if (answer) {
        if (occurs(*answer, joined(data, e + "_ok"))) return {e + "_good", 10, "♪♪♪", true};
        if (data.has(e + "_ok2")) {
            if (occurs(*answer, joined(data, e + "_ok2"))) return {e + "_good2", 8, "♪♪", true};
        } else if (data.has(e + "_ok3") && occurs(*answer, joined(data, e + "_ok3"))) {
            return {e + "_good3", 5, "♪", true};
        }
    }
    return {e + "_bad", -1, "", false};
}

int MyEvent::clampLove(int v) { return v > LOVE_MAX ? LOVE_MAX : (v < LOVE_MIN ? LOVE_MIN : v); }

std::string MyEvent::utf16Prefix(const std::string& text, std::size_t units) {
    std::string out;
    std::size_t taken = 0;
    for (std::size_t pos = 0; pos < text.size() && taken < units;) {
        const std::size_t begin = pos;
        const char32_t cp = platform::utf8::next(text, pos, platform::utf8::BadBytes::Skip);
        const bool pair = cp != platform::utf8::kSkip && cp >= 0x10000;
        if (pair && taken + 1 == units) {
            // Half a pair: its first half alone, which the text draws as nothing.
            platform::utf8::append(out, 0xD800 + ((cp - 0x10000) >> 10));
            break;
        }
        out.append(text, begin, pos - begin);
        taken += pair ? 2 : 1;
    }
    return out;
}
