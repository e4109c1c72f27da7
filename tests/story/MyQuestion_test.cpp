/*
 * Tests the answer panel through a small fixture that writes the button pictures to the working
 * folder, builds the panel on a bare controller and loads them. Parameterised cases check where
 * the buttons land for each layout type and picture size. The other tests follow the panel's life:
 * setting makes hidden buttons, start shows and labels one per answer, and stop or visible_clear
 * hide them. The pictures must be on disk before new_loadSetKazari reads them.
 */
#include "story/MyQuestion.h"

#include <optional>
#include <string>
#include <vector>

#include "PictureKit.h"
#include "platform/text/TextField.h"
#include "shell/MyKazariButton.h"

namespace {

// A panel of three buttons over the controller's picture loading, with the
// "QstButton" pictures of picture set 0 at the given size.
class AnswerPanel {
public:
    // All three button states get the same size and colour, so they give the same bounds. With the
    // default count of three and two answers, one button never gets a label.
    AnswerPanel(std::optional<std::string> type, int pictureWidth, int pictureHeight, int count = 3) {
        for (const char* suffix : {".png", "_over.png", "_down.png"})
            BareController::picture(std::string("data/img/0/QstButton") + suffix, pictureWidth, pictureHeight,
                                    0xFF3366CC);
        // setting takes the answers by address, and the panel keeps that pointer rather than a
        // copy.
        panel = MyQuestion::create(c.game.get());
        panel->setting(count, type, 40, 0xFFFF0000, answers);
        panel->new_loadSetKazari("QstButton");
    }

    // at() throws for an index past the buttons that were made, so a wrong count fails the test at
    // once.
    MyKazariButton& button(int i) { return *panel->QstImage.at(i); }

    // Declared first, so its working folder and controller exist before the constructor body
    // writes pictures.
    BareController c;
    std::vector<std::string> answers{"はい", "いいえ"};
    std::shared_ptr<MyQuestion> panel;
};

struct PlacementCase {
    const char* name;
    std::optional<std::string> type;
    int pictureWidth, pictureHeight;
    bool column;
    double step;  // distance between neighbours along the column or row
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PanelPlacement : public ::testing::TestWithParam<PlacementCase> {};

// The step is the larger of the picture and the 20 by 20 label along the layout axis, plus four.
// That gives 40 + 4 = 44 down a column and 120 + 4 = 124 along a row; where the picture's side is
// 8, the label's 20 wins and the step is 24.
TEST_P(PanelPlacement, ButtonsStandFourUnitsApartByTheirOwnBounds) {
    const PlacementCase& p = GetParam();
    AnswerPanel a(p.type, p.pictureWidth, p.pictureHeight);
    for (int i = 0; i < 3; ++i) {
        // In a row the third button sits at 2 * 124 = 248, and in a column every x stays 0.
        EXPECT_EQ(a.button(i).x(), p.column ? 0 : p.step * i) << "button " << i;
        EXPECT_EQ(a.button(i).y(), p.column ? p.step * i : 0) << "button " << i;
    }
}

// The name generator uses each case's name as the test's suffix, so names must be unique and valid
// as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Story, PanelPlacement,
    ::testing::Values(PlacementCase{"AbsentTypeIsAColumn", std::nullopt, 120, 40, true, 44},
                      PlacementCase{"Tate", "tate", 120, 40, true, 44},
                      PlacementCase{"OtherTypeIsARow", "yoko", 120, 40, false, 124},
                      PlacementCase{"EmptyTypeIsARow", "", 120, 40, false, 124},
                      PlacementCase{"TypeIsComparedExactly", "Tate", 120, 40, false, 124},
                      // The 20 by 20 label is part of the bounds of a smaller picture.
                      PlacementCase{"SmallPictureColumnKeepsTheLabelsHeight", "tate", 60, 8, true, 24},
                      PlacementCase{"SmallPictureRowKeepsTheLabelsWidth", "yoko", 8, 60, false, 24}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(AnswerPanel, SettingMakesHiddenButtonsInIndexOrderAndKeepsTheCallersList) {
    AnswerPanel a("tate", 120, 40);
    EXPECT_TRUE(a.panel->visible);
    EXPECT_EQ(a.panel->QstMax, 3);
    EXPECT_EQ(a.panel->QstAll, &a.answers) << "the caller's list itself, not a copy";
    ASSERT_EQ(a.panel->numChildren(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.panel->getChildAt(i), &a.button(i));
        EXPECT_EQ(a.button(i).myID, "qst_" + std::to_string(i));
        EXPECT_FALSE(a.button(i).visible);
    }

    // A zero or negative count makes neither buttons nor children.
    for (int count : {0, -2}) {
        AnswerPanel none("tate", 120, 40, count);
        EXPECT_TRUE(none.panel->QstImage.empty()) << count;
        EXPECT_EQ(none.panel->numChildren(), 0) << count;
    }
}

TEST(AnswerPanel, StartShowsOnlyTheButtonsThatHaveAnAnswer) {
    AnswerPanel a("tate", 120, 40);
    a.panel->visible = false;
    a.panel->start();
    EXPECT_TRUE(a.panel->visible);
    EXPECT_TRUE(a.button(0).visible);
    EXPECT_TRUE(a.button(1).visible);
    EXPECT_FALSE(a.button(2).visible) << "three buttons, two answers";
    EXPECT_EQ(a.button(0).buttonLabel->text(), "はい");
    EXPECT_EQ(a.button(1).buttonLabel->text(), "いいえ");
    // The text size and colour given to setting are not applied.
    EXPECT_EQ(a.button(0).buttonLabel->defaultTextFormat().size, 18);
    EXPECT_EQ(a.button(0).buttonLabel->defaultTextFormat().color, 0xFF000000u);

    // A list of its own labels the buttons, extra entries get none, and the
    // stored list stays the caller's.
    const std::vector<std::string> own{"A", "B", "C", "D"};
    a.panel->start(&own);  // again without stop: relabelled
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(a.button(i).visible);
        EXPECT_EQ(a.button(i).buttonLabel->text(), own[i]);
    }
    // The list passed to start only labels the buttons: QstAll still points at the fixture's
    // answers, and their contents are unchanged.
    EXPECT_EQ(a.panel->QstAll, &a.answers);
    EXPECT_EQ(a.answers, (std::vector<std::string>{"はい", "いいえ"}));
}

TEST(AnswerPanel, StopHidesEverythingAndVisibleClearOnlyThePanel) {
    AnswerPanel a("tate", 120, 40);
    a.panel->start();
    a.panel->visible_clear();
    EXPECT_FALSE(a.panel->visible);
    EXPECT_TRUE(a.button(0).visible) << "the buttons stay as they are";
    EXPECT_TRUE(a.button(1).visible);

    a.panel->start();
    a.panel->stop();
    EXPECT_FALSE(a.panel->visible);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(a.button(i).visible) << i;

    const std::vector<std::string> none;
    a.panel->start(&none);
    EXPECT_TRUE(a.panel->visible) << "an empty list still shows the panel";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(a.button(i).visible) << i;
}

}  // namespace
