/*
 * Loads the sample script once per test into a DataString and reads it through small helpers.
 * lines cuts a key's text at blank lines, scriptKeys gathers each event id with its result keys,
 * and exists and expectPicture look for files under the game folder. Each test then checks what it
 * finds against the files, the full command set, the scoring tiers and the two endings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/core/Utf8.h"
#include "shell/F_ETC.h"
#include "story/MyEvent.h"

// Checks the sample game's script against its own files: every picture and
// piece of music it names exists, it uses every command, its questions reach
// every scoring tier and its judgement can reach both endings.
namespace {

// NINE_SOURCE_DIR comes from the build; every checked path is relative to this folder.
const std::string kGame = std::string(NINE_SOURCE_DIR) + "/game/";

class SampleStory : public ::testing::Test {
protected:
    void SetUp() override {
        // Read in binary so the text reaches the parser exactly as stored; a missing file stops
        // the test in SetUp.
        std::ifstream in(kGame + "data/all.dat", std::ios::binary);
        ASSERT_TRUE(in) << "no sample script";
        data = F_ETC::getData_forString(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::vector<std::string> lines(const std::string& key) {
        auto text = data.get(key);
        // A key that is missing yields no lines, so callers need no check of their own.
        return text ? F_ETC::TextSplit(*text, "\n\n") : std::vector<std::string>{};
    }
    static bool exists(const std::string& path) { return std::filesystem::is_regular_file(kGame + path); }
    static void expectPicture(const std::string& name) {
        // A picture counts only if both picture sets, 0 and 1, hold its .pdat file.
        for (const char* set : {"0", "1"})
            EXPECT_TRUE(exists(std::string("data/img/") + set + "/" + name + ".pdat")) << name << " in set " << set;
    }
    // Every script of the story: the events and the answers' results.
    std::vector<std::string> scriptKeys() {
        std::vector<std::string> keys;
        for (const auto& id : data.ids) {
            keys.push_back(id);
            for (const char* suffix : {"_good", "_good2", "_good3", "_bad"})
                if (data.has(id + suffix)) keys.push_back(id + suffix);
        }
        return keys;
    }

    DataString data;
};

TEST_F(SampleStory, PicturesAndMusicItNamesExist) {
    for (const auto& id : data.ids) {
        for (const char* suffix : {"_backimg", "_img"}) {
            auto name = data.get(id + suffix);
            // "none" hides the slot and names no file.
            if (name && *name != "none") expectPicture(*name);
        }
    }
    for (const auto& key : scriptKeys()) {
        for (std::string line : lines(key)) {
            line = F_ETC::trim(line);
            const auto colon = line.find(':');
            // Only commands with an argument matter here, so text lines and bare commands such as
            // ">end" are skipped.
            if (line.empty() || line[0] != '>' || colon == std::string::npos) continue;
            const std::string word = line.substr(0, colon), arg = line.substr(colon + 1);
            if (word == ">bgm") {
                EXPECT_TRUE(exists("data/audio/" + arg + ".ogg")) << arg;
            }
            if (word == ">img" || word == ">backimg") {
                EXPECT_TRUE(exists(arg)) << arg;
            }
            if (word == ">move" || word == ">backmove") {
                // The argument keeps everything after the first colon, so ">move:street:bus" gives
                // the names street and bus.
                const auto names = F_ETC::TextSplit(arg, ":");
                ASSERT_EQ(names.size(), 2u) << line;
                for (const auto& name : names) expectPicture(name);
            }
        }
    }
}

TEST_F(SampleStory, UsesEveryCommand) {
    std::set<std::string> used;
    for (const auto& key : scriptKeys())
        for (const auto& line : lines(key)) {
            const std::string t = F_ETC::trim(line);
            // Without a colon, find returns npos and the whole line is the word.
            if (!t.empty() && t[0] == '>') used.insert(t.substr(0, t.find(':')));
        }
    const std::set<std::string> all{">bgm",          ">event",         ">jdg",     ">kazari",
                                    ">img",          ">imgAnime",      ">imgAnimeStart",
                                    ">imgAnimeRemove", ">backimg",     ">backimgAnime",
                                    ">backimgAnimeStart", ">backimgAnimeRemove", ">move",
                                    ">backmove",     ">end",           ">badend"};
    // Set equality fails both for a command never used and for one not in the list.
    EXPECT_EQ(used, all);
    // Both forms of ">kazari".
    int stops = 0, starts = 0;
    for (const auto& key : scriptKeys())
        for (const auto& line : lines(key)) {
            const std::string t = F_ETC::trim(line);
            if (t == ">kazari:stop") ++stops;
            else if (t.rfind(">kazari", 0) == 0) ++starts;
        }
    EXPECT_GT(stops, 0);
    EXPECT_GT(starts, 0);
}

TEST_F(SampleStory, AnswersAreSingleCharactersAndEveryTierIsReached) {
    auto list = data.get("qst");
    ASSERT_TRUE(list);
    const auto answers = F_ETC::TextSplit(*list, ",");
    ASSERT_GE(answers.size(), 2u);
    // The length is counted in UTF-16 code units, so a character outside the Basic Multilingual
    // Plane would count as two.
    for (const auto& a : answers) EXPECT_EQ(platform::utf8::utf16Length(a), 1u) << a;

    std::set<int> points;
    int best = 0, worst = 0;
    for (const auto& id : data.ids) {
        if (!data.has(id + "_ok")) continue;  // events that move on before asking
        // Starting at the extreme tiers, -1 and 10, keeps max and min right even when every answer
        // scores the same.
        int high = -1, low = 10;
        auto all = answers;
        all.push_back("無");  // the time-out
        for (const auto& a : all) {
            const int p = MyEvent::grade(data, id, a).points;
            points.insert(p);
            high = std::max(high, p);
            low = std::min(low, p);
        }
        // best sums each asking event's highest grade and worst its lowest.
        best += high;
        worst += low;
    }
    EXPECT_EQ(points, (std::set<int>{-1, 5, 8, 10}));

    // The judgement can go either way.
    int threshold = 0;
    bool judged = false;
    // Only event scripts are searched, not result keys; if several hold ">jdg:", the last one
    // found wins.
    for (const auto& id : data.ids)
        for (const auto& line : lines(id))
            if (F_ETC::trim(line).rfind(">jdg:", 0) == 0) {
                // substr(5) drops ">jdg:", and a threshold that cannot be read counts as 0.
                threshold = F_ETC::parseInt(F_ETC::trim(line).substr(5)).value_or(0);
                judged = true;
            }
    ASSERT_TRUE(judged);
    EXPECT_GE(best, threshold);
    EXPECT_LT(worst, threshold);
    EXPECT_EQ(F_ETC::trim(lines("goodend").back()), ">end");
    EXPECT_EQ(F_ETC::trim(lines("badend").back()), ">badend");
}

}  // namespace
