// Random play of the sample game for a long time.
//
//   random_play_soak [--seed N] [--clicks N] [--seconds S] [--check-every N] [--game DIR]
//
// Boots the game in a private copy of a game folder through the headless
// harness and plays it at random: clicks anywhere in the window (and a little
// beyond its edges), clicks on whatever listens for the mouse, drags, setting
// changes through the settings and picture-set boards, window resizes from
// 1 by 1 to 2560 by 1600, the clock moved on in random steps (frame by frame,
// and now and then in one leap, as after the process was stopped), and a
// restart now and then. Every frame is drawn by damage, and one in four
// (--check-every) compared with a full redraw. Each time an ending has played
// out it checks that the settings file reads as the settings the game holds,
// and, with the window back at 800 by 600 and two seconds played on, that the
// memory the process holds has not grown past what the first endings held.
//
// The same seed and the same number of clicks play the same game; a finding
// says what to run to replay it. Built on the sanitizer build, a fault the
// sanitizers catch says so too. It stops after --clicks clicks or --seconds
// seconds, whichever comes first, and prints what it did.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/Harness.h"
#include "platform/core/Event.h"
#include "platform/display/DisplayObject.h"
#include "shell/ApplicationMain.h"
#include "shell/DocumentClass.h"
#include "shell/SettingBoard.h"
#include "shell/MyKazariButton.h"
#include "story/MyAnimation.h"
#include "story/MyEvent.h"
#include "story/MyQuestion.h"
#include "support/GameBoot.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NINE_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NINE_SOAK_ASAN 1
#endif
#ifdef NINE_SOAK_ASAN
#include <sanitizer/common_interface_defs.h>
// The sanitizer's allocator: the bytes it has handed out and not taken back,
// and the call that empties its quarantine of freed blocks and gives its
// free pages back to the system (GCC ships no header that declares them).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_purge_allocator();
#else
#include <malloc.h>
#endif

namespace {

namespace fs = std::filesystem;

struct Options {
    std::uint64_t seed = 0;
    long clicks = 100'000;
    double seconds = 0;  // 0: no limit
    int checkEvery = 4;   // frames drawn by damage per comparison with a full redraw
    fs::path game = fs::path(NINE_SOURCE_DIR) / "game";
};

// Where a run stands, for the line that replays it when it fails: its seed,
// the clicks made, and the options that change what is played or checked.
std::uint64_t gSeed = 0;
long gClicks = 0;
std::string gReplayOptions;
std::string gFolder;  // the game folder played, kept when the run fails

void printReplay() {
    std::fprintf(stderr, "random-play soak: replay with  bench/soak.sh --seed %" PRIu64 " --clicks %ld%s\n", gSeed,
                 gClicks, gReplayOptions.c_str());
}

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "random-play soak: FINDING at click %ld (seed %" PRIu64 "): %s\n", gClicks, gSeed,
                 what.c_str());
    if (!gFolder.empty()) std::fprintf(stderr, "random-play soak: its game folder is kept: %s\n", gFolder.c_str());
    printReplay();
    std::exit(1);
}

// What the process holds: resident pages and the heap's live bytes.
struct Memory {
    long rssKiB = 0;
    long long heapBytes = 0;
};

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string want = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(want, 0) == 0) return std::stol(line.substr(want.size()));
    return -1;
}

#ifdef NINE_SOAK_ASAN
// The resident pages outside two regions of the sanitizer's at fixed places
// (x86-64): its shadow, a byte for every eight of the program's, and the
// region of its allocator's small blocks. It keeps pages in both for
// addresses once used, so they grow as the run goes on while the program's
// own memory stays level (in one run's first 26 endings, from 72 to 142 MiB
// and from 12 to 21 MiB, with the heap's live bytes within 27 to 28 MB); the
// heap's live bytes account for those blocks.
long residentOutsideSanitizerKiB() {
    constexpr unsigned long kShadowStart = 0x00007fff8000ul, kShadowEnd = 0x10007fff8000ul;
    constexpr unsigned long kSmallBlocksStart = 0x600000000000ul, kSmallBlocksEnd = 0x640000000000ul;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool counted = false;
    long kib = 0;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        char dash = 0;
        // A mapping's first line: "start-end perms offset device inode path".
        std::istringstream head(line);
        if (line.find(':') > line.find(' ') && (head >> std::hex >> start >> dash >> end) && dash == '-') {
            counted = !(start >= kShadowStart && end <= kShadowEnd) &&
                      !(start >= kSmallBlocksStart && end <= kSmallBlocksEnd);
        } else if (counted && line.rfind("Rss:", 0) == 0) {
            kib += std::stol(line.substr(4));
        }
    }
    return kib;
}
#endif

// Read once the allocator has given back what it keeps of freed blocks (the
// sanitizer's quarantine alone holds up to 256 MiB of them), so that the
// resident figure follows what the program holds; under the sanitizer, what
// it keeps for itself is left out.
Memory memoryNow() {
    Memory m;
#ifdef NINE_SOAK_ASAN
    __sanitizer_purge_allocator();
    m.heapBytes = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    m.rssKiB = residentOutsideSanitizerKiB();
#else
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    m.heapBytes = static_cast<long long>(info.uordblks + info.hblkhd);
    m.rssKiB = statusKiB("VmRSS");
#endif
    return m;
}

// A private copy of a game folder, the working directory while it lives.
class GameCopy {
public:
    explicit GameCopy(const fs::path& source) : previous_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "nine-soak-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        dir_ = pattern;
        for (const auto& entry : fs::directory_iterator(source))
            if (entry.path().filename() != "Save")
                fs::copy(entry.path(), dir_ / entry.path().filename(), fs::copy_options::recursive);
        fs::current_path(dir_);
        gFolder = dir_.string();
    }
    ~GameCopy() {
        gFolder.clear();
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::remove_all(dir_, ec);
    }
    GameCopy(const GameCopy&) = delete;
    GameCopy& operator=(const GameCopy&) = delete;

private:
    fs::path previous_;
    fs::path dir_;
};

// The soak's own random numbers, apart from the game's.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : rng_(seed) {}
    // 0 .. n-1
    long below(long n) { return n <= 1 ? 0 : static_cast<long>(rng_() % static_cast<std::uint64_t>(n)); }
    // [a, b)
    double between(double a, double b) { return a + (b - a) * static_cast<double>(rng_() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return between(0, 1) < p; }

private:
    std::mt19937_64 rng_;
};

#ifdef NINE_SOAK_ASAN
constexpr const char* kResident = "resident outside the sanitizer's own";
#else
constexpr const char* kResident = "resident";
#endif

// How far the memory after an ending may rise above the first endings'
// highest, and why (see checkMemory).
constexpr int kBaselineEndings = 3;
constexpr long kRssSlackKiB = 64 * 1024;
constexpr long long kHeapSlackBytes = 8ll << 20;

class Soak {
public:
    explicit Soak(const Options& options) : options_(options), dice_(options.seed) {}

    int run() {
        GameCopy copy(options_.game);
        const auto start = std::chrono::steady_clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        boot();
        double lastReport = 0;
        while (gClicks < options_.clicks && (options_.seconds <= 0 || elapsed() < options_.seconds)) {
            act();
            observe();
            if (elapsed() - lastReport >= 30) {
                lastReport = elapsed();
                std::fprintf(stderr, "random-play soak: %ld clicks, %ld endings, %.0f s\n", gClicks,
                             goodEndings_ + badEndings_, lastReport);
            }
        }
        shutdown();
        report(elapsed());
        return 0;
    }

private:
    // ---- The game -----------------------------------------------------------

    void boot() {
        shutdown();
        harness_ = std::make_unique<platform::Harness>(ApplicationMain::windowAttributes());
        harness_->runtime().seed(static_cast<std::uint32_t>(options_.seed + static_cast<std::uint64_t>(boots_)));
        harness_->setCheckDamage(true, options_.checkEvery);
        ++boots_;
        guarded([&] { game_boot::startProgram(*harness_, preloading_, game_, 300); });
        if (!game_ || scene() != STAGE_F::LOADING_OK) finding("the game did not load within 30 s of its clock");
        lastScene_ = scene();
        // Whatever the last run saved is what this one starts with.
        expectSettingsFile("at start");
    }

    void shutdown() {
        if (harness_) playedMs_ += harness_->now();
        game_.reset();
        preloading_ = {};
        harness_.reset();
    }

    STAGE_F scene() const { return game_->stageF.value_or(STAGE_F::LOADING); }

    std::map<std::string, int> settings() const {
        std::map<std::string, int> all;
        for (const auto& [key, value] : game_->AllSetting) all[key] = value;
        return all;
    }

    // ---- Time and input -----------------------------------------------------

    // The clock moves on frame by frame, each frame drawn by damage (and some
    // compared with a full redraw); any error the game lets out of an update
    // is a finding.
    void advance(double ms) {
        guarded([&] { harness_->advance(ms); });
    }
    // One update after a long gap, as when the process was stopped and goes on.
    void leap(double ms) {
        guarded([&] {
            harness_->runtime().update(harness_->now() + ms);
            harness_->advance(0);
        });
        ++leaps_;
    }
    template <class F>
    void guarded(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            finding(std::string("an error left the game: ") + e.what());
        } catch (...) {
            finding("an error of no known type left the game");
        }
    }

    int width() const { return harness_->window().width(); }
    int height() const { return harness_->window().height(); }

    // Counted first, so that a run replayed up to the click named in a
    // finding makes that click.
    void click(double x, double y) {
        ++gClicks;
        guarded([&] {
            harness_->move(x, y);
            harness_->click(x, y);
        });
    }

    // A random step of the clock after an action: mostly within a few frames,
    // now and then seconds (a question's time runs out after ten).
    void passTime() {
        const double p = dice_.between(0, 1);
        if (p < 0.01) leap(dice_.between(1000, 30000));
        else if (p < 0.65) advance(dice_.between(0, 50));
        else if (p < 0.90) advance(dice_.between(50, 400));
        else if (p < 0.98) advance(dice_.between(400, 2000));
        else advance(dice_.between(2000, 12000));
    }

    // The objects a click can reach: visible, listening for the mouse or a
    // button, with a part inside the window. Their stage bounds.
    std::vector<platform::Rectangle> targets() const {
        std::vector<platform::Rectangle> found;
        const platform::Stage& stage = harness_->stage();
        std::vector<const platform::DisplayObject*> todo{&stage};
        while (!todo.empty()) {
            const platform::DisplayObject* o = todo.back();
            todo.pop_back();
            if (!o->visible) continue;
            const bool listens = o->hasEventListener(platform::EventType::CLICK) ||
                                 o->hasEventListener(platform::EventType::MOUSE_DOWN) ||
                                 o->hasEventListener(platform::EventType::MOUSE_UP);
            if (o != &stage && (listens || dynamic_cast<const platform::SimpleButton*>(o))) {
                platform::Rectangle r = o->getBounds(&stage);
                if (r.width > 0 && r.height > 0 && r.x < width() && r.y < height() && r.x + r.width > 0 &&
                    r.y + r.height > 0)
                    found.push_back(r);
            }
            if (auto* c = dynamic_cast<const platform::DisplayObjectContainer*>(o))
                for (const auto& child : c->children()) todo.push_back(child.get());
        }
        return found;
    }

    // A click at a random point of the part of `r` inside the window (which a
    // small window may not show at all: then anywhere).
    void clickInside(const platform::Rectangle& r) {
        const double x0 = std::max(r.x, 0.0), y0 = std::max(r.y, 0.0);
        const double x1 = std::min(r.x + r.width, double(width())), y1 = std::min(r.y + r.height, double(height()));
        if (x1 <= x0 || y1 <= y0) return clickAnywhere();
        click(dice_.between(x0, x1), dice_.between(y0, y1));
    }

    // The choice boxes of a board, when it shows.
    static std::vector<platform::Rectangle> boxes(const SettingBoard& board, const platform::Stage& stage) {
        std::vector<platform::Rectangle> found;
        if (!board.visible) return found;
        for (const auto& child : board.children())
            if (child->visible && dynamic_cast<const platform::SimpleButton*>(child.get()))
                found.push_back(child->getBounds(&stage));
        return found;
    }

    // A setting chosen as a player does: the board opened by its button when
    // it is closed, then one of its boxes.
    void changeSetting() {
        const platform::Stage& stage = harness_->stage();
        std::vector<platform::Rectangle> choices = boxes(*game_->mySettingImageBoard, stage);
        if (choices.empty() || dice_.chance(0.5)) {
            if (!game_->mySettingBoard->visible && game_->mySettingButton->visible) {
                clickInside(game_->mySettingButton->getBounds(&stage));
                advance(dice_.between(0, 100));
            }
            const auto more = boxes(*game_->mySettingBoard, stage);
            if (!more.empty()) choices = more;
        }
        if (choices.empty()) return clickAnywhere();
        clickInside(choices[dice_.below(static_cast<long>(choices.size()))]);
    }

    void clickAnywhere() { click(dice_.between(-4, width() + 4), dice_.between(-4, height() + 4)); }

    void drag() {
        ++gClicks;
        const double x = dice_.between(0, width()), y = dice_.between(0, height());
        guarded([&] {
            harness_->move(x, y);
            harness_->press(x, y);
        });
        advance(dice_.between(0, 300));
        const double x2 = dice_.between(0, width()), y2 = dice_.between(0, height());
        guarded([&] {
            harness_->move(x2, y2);
            harness_->release(x2, y2);
        });
    }

    void resize() {
        const double p = dice_.between(0, 1);
        int w = 800, h = 600;
        if (p < 0.35) {
            w = static_cast<int>(dice_.between(200, 1280));
            h = static_cast<int>(dice_.between(150, 1024));
        } else if (p < 0.50) {
            w = static_cast<int>(dice_.between(1, 17));
            h = static_cast<int>(dice_.between(1, 17));
        } else if (p < 0.65) {  // a strip, either way
            w = static_cast<int>(dice_.between(1, 65));
            h = static_cast<int>(dice_.between(200, 2000));
            if (dice_.chance(0.5)) std::swap(w, h);
        } else if (p < 0.70) {
            w = static_cast<int>(dice_.between(1280, 2561));
            h = static_cast<int>(dice_.between(960, 1601));
        }
        harness_->window().resize(w, h);
        ++resizes_;
    }

    // A right answer's button, when a question shows.
    std::optional<platform::Rectangle> rightAnswer() const {
        const MyEvent& story = *game_->myEvent;
        const MyQuestion& panel = *story.myQuest;
        if (scene() != STAGE_F::EVENT || !story.visible || !panel.visible || !panel.QstAll || !story.nowEventID)
            return std::nullopt;
        for (std::size_t i = 0; i < panel.QstImage.size() && i < panel.QstAll->size(); ++i)
            if (panel.QstImage[i]->visible &&
                MyEvent::grade(story.allEvents, *story.nowEventID, (*panel.QstAll)[i]).points > 0)
                return panel.QstImage[i]->getBounds(&harness_->stage());
        return std::nullopt;
    }

    void act() {
        const auto before = settings();
        const double p = dice_.between(0, 1);
        // Half the play-throughs know the answers, so that both endings come.
        const auto right = knowing_ && dice_.chance(0.5) ? rightAnswer() : std::nullopt;
        if (right) clickInside(*right);
        else if (p < 0.015) resize();
        else if (p < 0.065) changeSetting();
        else if (p < 0.145) drag();
        else if (p < 0.40) {
            const auto all = targets();
            if (all.empty()) clickAnywhere();
            else clickInside(all[dice_.below(static_cast<long>(all.size()))]);
        } else clickAnywhere();
        if (dice_.chance(0.3)) {
            const double x = dice_.between(0, width()), y = dice_.between(0, height());
            guarded([&] { harness_->move(x, y); });
        }
        passTime();
        if (settings() != before) ++settingChanges_;
    }

    // ---- Checks -------------------------------------------------------------

    void observe() {
        const STAGE_F now = scene();
        if (now == lastScene_) {
            if (gClicks - lastEndingClick_ > 20'000)
                finding("no ending in 20,000 clicks: the game no longer moves on");
            return;
        }
        if (now == STAGE_F::EVENT) knowing_ = dice_.chance(0.5);
        if (now == STAGE_F::ENDING) {
            if (game_->myAnimation->AnimationID == "goodend") ++goodEndings_;
            else ++badEndings_;
        }
        lastScene_ = now;
        if (now == STAGE_F::END) afterEnding();
    }

    void afterEnding() {
        lastEndingClick_ = gClicks;
        expectSettingsFile("after an ending");
        // The window back at the size of the first endings' readings, and two
        // seconds of frames, in which pictures no longer shown are let go.
        harness_->window().resize(800, 600);
        advance(2000);
        checkMemory();
        if (dice_.chance(0.1)) {
            boot();
            ++restarts_;
        }
    }

    // The settings file, read as a JSON object of integers, holds exactly the
    // settings the game holds; before anything was chosen there may be none.
    void expectSettingsFile(const char* when) {
        std::ifstream in("Save/SettingSave.dat", std::ios::binary);
        if (!in) {
            if (settingChanges_ == 0) return;
            finding(std::string("Save/SettingSave.dat cannot be read ") + when + ", after " +
                    std::to_string(settingChanges_) + " setting changes");
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        nlohmann::json parsed;
        try {
            parsed = nlohmann::json::parse(text);
        } catch (const std::exception& e) {
            finding(std::string("Save/SettingSave.dat is not JSON ") + when + ": " + e.what() + ": " + text);
        }
        std::map<std::string, int> saved;
        if (!parsed.is_object()) finding(std::string("Save/SettingSave.dat is not an object ") + when + ": " + text);
        for (const auto& [key, value] : parsed.items()) {
            if (!value.is_number_integer())
                finding(std::string("Save/SettingSave.dat holds a value that is no integer ") + when + ": " + text);
            saved[key] = value.get<int>();
        }
        if (saved != settings()) {
            std::string held;
            for (const auto& [key, value] : settings()) held += (held.empty() ? "" : ",") + key + ":" + std::to_string(value);
            finding(std::string("Save/SettingSave.dat differs from the game's settings ") + when + ": " + text +
                    " while the game holds " + held);
        }
    }

    // The first endings' highest figures stand as the baseline; every later
    // ending's must stay within a slack above them. The resident slack covers
    // what the allocator keeps of freed blocks (the sanitizer's quarantine of
    // recently freed memory, and pages of small blocks kept for reuse); the
    // heap's live bytes move only by what the game holds, whose caches are
    // bounded (shape pictures within four screens of the window, glyphs of
    // the game's text), so its slack is small.
    void checkMemory() {
        const Memory m = memoryNow();
        ++measured_;
        std::fprintf(stderr, "random-play soak: ending %ld (%s) after click %ld: %.1f MiB %s, heap %.1f MiB\n",
                     measured_, game_->myAnimation->AnimationID.c_str(), gClicks, m.rssKiB / 1024.0, kResident,
                     m.heapBytes / 1048576.0);
        readings_.push_back(m);
        if (measured_ <= kBaselineEndings) {
            baseline_.rssKiB = std::max(baseline_.rssKiB, m.rssKiB);
            baseline_.heapBytes = std::max(baseline_.heapBytes, m.heapBytes);
            return;
        }
        if (m.rssKiB > baseline_.rssKiB + kRssSlackKiB)
            finding("the memory after ending " + std::to_string(measured_) + " is " + std::to_string(m.rssKiB / 1024) +
                    " MiB, above the first endings' " + std::to_string(baseline_.rssKiB / 1024) + " MiB by more than " +
                    std::to_string(kRssSlackKiB / 1024) + " MiB");
        if (m.heapBytes > baseline_.heapBytes + kHeapSlackBytes)
            finding("the heap after ending " + std::to_string(measured_) + " holds " +
                    std::to_string(m.heapBytes >> 20) + " MiB, above the first endings' " +
                    std::to_string(baseline_.heapBytes >> 20) + " MiB by more than " +
                    std::to_string(kHeapSlackBytes >> 20) + " MiB");
    }

    void report(double seconds) const {
        auto mib = [](double kib) { return kib / 1024; };
        Memory low{1L << 60, 1LL << 60}, high{};
        for (const Memory& m : readings_) {
            low.rssKiB = std::min(low.rssKiB, m.rssKiB);
            low.heapBytes = std::min(low.heapBytes, m.heapBytes);
            high.rssKiB = std::max(high.rssKiB, m.rssKiB);
            high.heapBytes = std::max(high.heapBytes, m.heapBytes);
        }
        std::printf("random-play soak, seed %" PRIu64 ": %ld clicks, %ld endings (%ld good, %ld bad), %ld resizes, "
                    "%ld setting changes, %ld restarts, %ld leaps of the clock; %.0f s of play in %.0f s\n",
                    gSeed, gClicks, goodEndings_ + badEndings_, goodEndings_, badEndings_, resizes_, settingChanges_,
                    restarts_, leaps_, playedMs_ / 1000, seconds);
        std::printf("memory: peak %.0f MiB resident; after each ending %.0f to %.0f MiB %s, heap %.1f to %.1f MiB "
                    "(baseline: the first %d endings, %.0f MiB, heap %.1f MiB); no finding\n",
                    mib(statusKiB("VmHWM")), readings_.empty() ? 0 : mib(low.rssKiB), mib(high.rssKiB), kResident,
                    readings_.empty() ? 0 : low.heapBytes / 1048576.0, high.heapBytes / 1048576.0, kBaselineEndings,
                    mib(baseline_.rssKiB), baseline_.heapBytes / 1048576.0);
    }

    Options options_;
    Dice dice_;
    std::unique_ptr<platform::Harness> harness_;
    ApplicationMain::Preloading preloading_;
    std::shared_ptr<DocumentClass> game_;
    STAGE_F lastScene_ = STAGE_F::LOADING;
    bool knowing_ = false;  // this play-through answers right when it can
    long boots_ = 0, restarts_ = 0, resizes_ = 0, settingChanges_ = 0, leaps_ = 0;
    long goodEndings_ = 0, badEndings_ = 0, lastEndingClick_ = 0, measured_ = 0;
    double playedMs_ = 0;  // the clocks of the runs that ended
    Memory baseline_;
    std::vector<Memory> readings_;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "%s\nusage: random_play_soak [--seed N] [--clicks N] [--seconds S] [--check-every N] [--game DIR]\n"
                 "  --seed N     the soak's random choices (default: from the clock, printed)\n"
                 "  --clicks N   clicks to play (default 100000)\n"
                 "  --seconds S  stop after S seconds, whatever the clicks (default: no limit)\n"
                 "  --check-every N  compare one frame in N with a full redraw (default 4; 1: every frame)\n"
                 "  --game DIR   the game folder to copy and play (default: the repository's game/)\n",
                 why);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    o.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) % 1'000'000'007u;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) usage(("no value after " + a).c_str());
        const std::string v = argv[++i];
        try {
            if (a == "--seed") o.seed = std::stoull(v);
            else if (a == "--clicks") o.clicks = std::stol(v);
            else if (a == "--seconds") o.seconds = std::stod(v);
            else if (a == "--game") o.game = v;
            else if (a == "--check-every") o.checkEvery = std::stoi(v);
            else usage(("unknown option " + a).c_str());
            if (a == "--game" || a == "--check-every") gReplayOptions += " " + a + " " + v;
        } catch (const std::logic_error&) {
            usage(("not a number: " + a + " " + v).c_str());
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    gSeed = options.seed;
    std::fprintf(stderr, "random-play soak: seed %" PRIu64 ", up to %ld clicks%s\n", options.seed, options.clicks,
                 options.seconds > 0 ? (" or " + std::to_string(long(options.seconds)) + " s").c_str() : "");
    // A fault the sanitizers catch ends the process after their report; the
    // line that replays it comes last.
#ifdef NINE_SOAK_ASAN
    __sanitizer_set_death_callback(printReplay);
#endif
    std::set_terminate([] {
        std::fprintf(stderr, "random-play soak: terminated at click %ld\n", gClicks);
        printReplay();
        std::abort();
    });
    try {
        return Soak(options).run();
    } catch (const std::exception& e) {
        finding(std::string("the soak itself failed: ") + e.what());
    }
}
