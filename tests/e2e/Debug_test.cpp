/*
 * Prints where the question panel, its four buttons and the stage sit once the sample game asks a
 * question, and which object lies under one stage point; it only prints and checks nothing beyond
 * the question being asked.
 */
#include "SampleGame.h"
#include <iostream>
namespace {
class Dbg : public SampleGame {};
TEST_F(Dbg, Where) {
    stageClick(); stageClick(); stageClick();
    // Reads on one click at a time until a question is asked, giving up after 200 clicks.
    for (int i = 0; i < 200 && !asking(); ++i) stageClick();
    ASSERT_TRUE(asking());
    auto& q = *story().myQuest;
    auto b = q.getBounds(&harness->stage());
    std::cout << "panel " << q.x() << "," << q.y() << " bounds " << b.x << "," << b.y << " " << b.width << "x" << b.height << "\n";
    for (int i = 0; i < 4; ++i) {
        auto& btn = *q.QstImage[i];
        auto bb = btn.getBounds(&harness->stage());
        std::cout << "btn " << i << " " << btn.x() << "," << btn.y() << " vis " << btn.visible << " bounds " << bb.x << "," << bb.y << " " << bb.width << "x" << bb.height << "\n";
    }
    auto* hit = harness->stage().hitTestPoint(338, 400, true);
    // Prints "none" and an empty name when nothing lies under the point.
    std::cout << "hit " << (hit ? typeid(*hit).name() : "none") << " name " << (hit ? hit->name : "") << "\n";
    std::cout << "stage scale " << game->myStage->scaleX() << " at " << game->myStage->x() << "," << game->myStage->y() << "\n";
}
}
