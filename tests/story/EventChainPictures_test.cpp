#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "StoryStage.h"
#include "support/PictureFixtures.h"

namespace {

// Counts the files opened in one folder, by name, through inotify: what the
// player reads of the picture folder, without any hook in the player.
class OpenedFiles {
public:
    explicit OpenedFiles(const std::string& folder) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
    ~OpenedFiles() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool works() const { return fd_ >= 0 && watch_ >= 0; }

    // The files opened since the last call, with how often each was opened.
    std::map<std::string, int> take() {
        std::map<std::string, int> opened;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len > 0 && (e->mask & IN_OPEN)) ++opened[e->name];
                p += sizeof(inotify_event) + e->len;
            }
        }
        return opened;
    }

private:
    int fd_ = -1;
    int watch_ = -1;
};

const std::string kFolder = "data/img/0/";

// A one-colour picture of the picture set, its colour told by its number.
std::pair<std::string, std::string> picture(const std::string& name, std::uint32_t argb) {
    return {kFolder + name + ".pdat", fixtures::solidPng(4, 3, argb)};
}

std::uint32_t colourOf(int n) { return 0xFF000000u | static_cast<std::uint32_t>(n * 2654435761u >> 8); }

std::uint32_t frontPixel(StoryStage& s) { return s.ev().myImage->myImageBitmap->bitmapData->getPixel32(0, 0); }
std::uint32_t backPixel(StoryStage& s) { return s.ev().myBackImage->myImageBitmap->bitmapData->getPixel32(0, 0); }

TEST(EventChainPictures, ALongChainReadsOnlyThePicturesOfTheEventWhereTheReadingStops) {
    // Every event names its own two pictures and jumps on at once; only the
    // last one has a line to show.
    constexpr int kEvents = 200;
    std::string script;
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < kEvents; ++i) {
        const std::string n = std::to_string(i);
        const std::string id = "ev" + n;
        script += id + "=" + (i + 1 < kEvents ? ">event" : "The end of the chain.");
        script += "&" + id + "_backimg=b" + n + "&" + id + "_img=c" + n + "&";
        files.push_back(picture(std::string("b").append(n), colourOf(2 * i)));
        files.push_back(picture(std::string("c").append(n), colourOf(2 * i + 1)));
    }
    StoryStage s(script + "qst=x", storyLayout(), files);
    OpenedFiles opened(kFolder);
    if (!opened.works()) GTEST_SKIP() << "no inotify here";
    s.ev().setTimerDelay(0);
    s.enterStory();

    EXPECT_EQ(s.text(), "The end of the chain.");
    const std::string last = std::to_string(kEvents - 1);
    EXPECT_EQ(opened.take(), (std::map<std::string, int>{{"b" + last + ".pdat", 1}, {"c" + last + ".pdat", 1}}));
    EXPECT_EQ(backPixel(s), colourOf(2 * (kEvents - 1)));
    EXPECT_EQ(frontPixel(s), colourOf(2 * (kEvents - 1) + 1));
    EXPECT_TRUE(s.ev().myImage->visible);
    EXPECT_TRUE(s.ev().myBackImage->visible);
}

// How a chain ends decides which of the pictures named on the way stay on
// screen; each stays exactly as if every picture had been shown in turn, and
// only the pictures that stay are read.
struct ChainEnd {
    const char* what;
    const char* script;  // "a" jumps to "z", where the reading stops
    std::uint32_t back;  // the back slot's picture (0: the empty one it starts with)
    std::uint32_t front;
    bool frontVisible;
    bool frontAnimated;
    std::map<std::string, int> read;
};

constexpr std::uint32_t B1 = 0xFF102030, B2 = 0xFF405060, C1 = 0xFF708090, C2 = 0xFFA0B0C0, C3 = 0xFFD0E0F0,
                        C4 = 0xFF0F1F2F;
constexpr std::uint32_t kEmpty = 0;  // the transparent picture a slot starts with reads as 0

const ChainEnd kChainEnds[] = {
    {"the last event names both pictures", "a=>event&a_backimg=b1&a_img=c1&z=Here.&z_backimg=b2&z_img=c2", B2, C2,
     true, false, {{"b2.pdat", 1}, {"c2.pdat", 1}}},
    {"the last event keeps the back picture of the chain", "a=>event&a_backimg=b1&a_img=c1&z=Here.&z_img=c2", B1, C2,
     true, false, {{"b1.pdat", 1}, {"c2.pdat", 1}}},
    // The hidden slot still holds the picture the chain put in it.
    {"the last event hides the character", "a=>event&a_img=c1&z=Here.", kEmpty, C1, false, false,
     {{"c1.pdat", 1}}},
    {"the last event's back picture is none", "a=>event&a_backimg=b1&z=Here.&z_backimg=none&z_img=c2", B1, C2, true,
     false, {{"b1.pdat", 1}, {"c2.pdat", 1}}},
    {"the last event's first line shows another character", "a=>event&a_img=c1&z=>img:data/img/0/c2.pdat&z_img=c3",
     kEmpty, C2, true, false, {{"c2.pdat", 1}}},
    {"a colour animation started on the way keeps running",
     R"(a=>event&a_img=c1&a_imgAnime={"delay":1000}&z=Here.&z_img=c2)", kEmpty, C2, true, true, {{"c2.pdat", 1}}},
    {"the chain runs through an event that hides the character",
     "a=>event&a_img=c1&m=>event&z=Here.&z_backimg=b2&z_img=c2", B2, C2, true, false,
     {{"b2.pdat", 1}, {"c2.pdat", 1}}},
};

TEST(EventChainPictures, TheEndOfAChainShowsWhatShowingEveryPictureInTurnShowed) {
    for (const ChainEnd& c : kChainEnds) {
        SCOPED_TRACE(c.what);
        StoryStage s(std::string(c.script) + "&qst=x", storyLayout(),
                     {picture("b1", B1), picture("b2", B2), picture("c1", C1), picture("c2", C2), picture("c3", C3),
                      picture("c4", C4)});
        OpenedFiles opened(kFolder);
        if (!opened.works()) GTEST_SKIP() << "no inotify here";
        s.ev().setTimerDelay(0);
        s.enterStory();
        EXPECT_EQ(s.ev().nowEventID, "z");
        EXPECT_EQ(opened.take(), c.read);
        EXPECT_EQ(backPixel(s), c.back);
        EXPECT_EQ(frontPixel(s), c.front);
        EXPECT_EQ(s.ev().myImage->visible, c.frontVisible);
        EXPECT_EQ(s.ev().myImage->animeF, c.frontAnimated);
        EXPECT_EQ(s.ev().myImage->myImageBitmap->bitmapData->width(), 4);
    }
}

TEST(EventChainPictures, AFadeAtTheEndOfAChainReplacesThePicturesTheChainNamed) {
    StoryStage s("a=>event&a_img=c1&z=>move:c2:c3\n\nHere.&z_img=c4&qst=x", storyLayout(),
                 {picture("c1", C1), picture("c2", C2), picture("c3", C3), picture("c4", C4)});
    OpenedFiles opened(kFolder);
    if (!opened.works()) GTEST_SKIP() << "no inotify here";
    s.ev().setTimerDelay(0);
    s.enterStory();
    EXPECT_EQ(opened.take(), (std::map<std::string, int>{{"c2.pdat", 1}, {"c3.pdat", 1}}));
    MyImage& slot = *s.ev().myImage;
    EXPECT_EQ(frontPixel(s), C2);
    EXPECT_TRUE(slot.myImageBitmap_back->visible);
    EXPECT_EQ(slot.myImageBitmap_back->bitmapData->getPixel32(0, 0), C3);
    EXPECT_TRUE(s.buttonsHidden());

    s.settle();  // the fade ends, and the incoming picture is the front one
    EXPECT_EQ(frontPixel(s), C3);
    EXPECT_FALSE(slot.myImageBitmap_back->visible);
    EXPECT_EQ(slot.myImageBitmap->colorTransform().alphaMultiplier, 1);
    EXPECT_TRUE(s.buttonsShown());
    s.clickStage();
    EXPECT_EQ(s.text(), "Here.");
    EXPECT_EQ(frontPixel(s), C3);
}

}  // namespace
