/*
 * Checks the display list's rules for children and parents. Covered: moving a child between
 * parents, clamped insertion indices, removing children that are not there, containment, and
 * refusing cycles. It also checks the parent link once the container is gone, size and position
 * through the matrix, and finding the stage from any depth.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/Runtime.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

class DisplayListTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
    // Each sprite gets a one-letter name so order() can spell a container's children as a string,
    // bottom first.
    std::shared_ptr<Sprite> make(const char* name) {
        auto s = Sprite::create();
        s->name = name;
        return s;
    }
    static std::string order(const DisplayObjectContainer& c) {
        std::string out;
        for (auto& child : c.children()) out += child->name;
        return out;
    }
};

TEST_F(DisplayListTest, AddingMovesAChildFromItsOldParent) {
    auto a = make("a"), b = make("b"), x = make("x");
    a->addChild(x);
    b->addChild(x);
    EXPECT_EQ(a->numChildren(), 0);
    EXPECT_EQ(x->parent(), b.get());
    EXPECT_EQ(b->getChildIndex(x.get()), 0);
}

TEST_F(DisplayListTest, IndicesClampAndReorder) {
    auto root = make("root");
    auto a = make("a"), b = make("b"), c = make("c");
    root->addChild(a);
    root->addChild(b);
    root->addChildAt(c, 99);  // past the end: on top
    EXPECT_EQ(order(*root), "abc");
    // a is taken out first, leaving b and c, so index 3 clamps to the end; -5 then clamps to 0.
    root->addChildAt(a, 3);   // re-adding moves it, counting without itself
    EXPECT_EQ(order(*root), "bca");
    root->addChildAt(a, -5);
    EXPECT_EQ(order(*root), "abc");
    root->setChildIndex(c.get(), 0);
    EXPECT_EQ(order(*root), "cab");
    // b is already on top, so the order does not change; re-adding c then moves it above a and b.
    root->addChild(b);        // already there: moves to the top
    EXPECT_EQ(order(*root), "cab");
    root->addChild(c);
    EXPECT_EQ(order(*root), "abc");
}

TEST_F(DisplayListTest, RemovalOfWhatIsNotThereGivesNothing) {
    auto root = make("root"), stranger = make("s"), a = make("a");
    root->addChild(a);
    EXPECT_EQ(root->removeChild(stranger.get()), nullptr);
    // With a single child, index 1 is past the end and gives null, as does -1.
    EXPECT_EQ(root->removeChildAt(1), nullptr);
    EXPECT_EQ(root->removeChildAt(-1), nullptr);
    EXPECT_EQ(root->getChildAt(5), nullptr);
    EXPECT_EQ(root->getChildIndex(stranger.get()), -1);
    EXPECT_EQ(root->removeChild(a.get()), a);
    EXPECT_EQ(a->parent(), nullptr);
}

TEST_F(DisplayListTest, ContainsSeesDescendantsAndItself) {
    auto root = make("root"), mid = make("mid"), leaf = make("leaf"), other = make("o");
    root->addChild(mid);
    mid->addChild(leaf);
    EXPECT_TRUE(root->contains(leaf.get()));
    EXPECT_TRUE(root->contains(root.get()));
    EXPECT_FALSE(mid->contains(root.get()));
    EXPECT_FALSE(root->contains(other.get()));
}

TEST_F(DisplayListTest, LoopsInTheListAreRefused) {
    auto root = make("root"), mid = make("mid"), leaf = make("leaf");
    root->addChild(mid);
    mid->addChild(leaf);
    // Both a descendant adopting its ancestor and a container adopting itself throw, and the
    // failed calls leave both lists as they were.
    EXPECT_THROW(leaf->addChild(root), std::invalid_argument);
    EXPECT_THROW(root->addChild(root), std::invalid_argument);
    EXPECT_EQ(order(*leaf), "");
    EXPECT_EQ(root->parent(), nullptr);
}

TEST_F(DisplayListTest, ChildrenOutlivingTheirContainerHaveNoParent) {
    auto child = make("child");
    {
        auto parent = make("parent");
        parent->addChild(child);
    }
    // When the parent is freed the child does not keep a link to it, and with no ancestors its
    // concatenated matrix is the identity.
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->concatenatedMatrix(), Matrix{});
}

TEST_F(DisplayListTest, SizeAndPositionGoThroughTheMatrix) {
    auto root = make("root");
    auto bmp = Bitmap::create(std::make_shared<BitmapData>(10, 20));
    root->addChild(bmp);
    bmp->setX(5);
    // Width 30 on a 10 wide bitmap sets scaleX to 3; the parent's width is that child's width, as
    // it has no other children.
    bmp->setWidth(30);
    EXPECT_DOUBLE_EQ(bmp->scaleX(), 3);
    EXPECT_DOUBLE_EQ(bmp->width(), 30);
    EXPECT_DOUBLE_EQ(root->width(), 30);
    root->setX(100);
    root->setScaleY(2);
    // Local (1, 1) is scaled by 3 and moved by 5 to x 8, then moved by 100 to 108; y is doubled
    // only by the parent, giving 2.
    Point p = bmp->localToGlobal({1, 1});
    EXPECT_DOUBLE_EQ(p.x, 108);
    EXPECT_DOUBLE_EQ(p.y, 2);
    Point back = bmp->globalToLocal(p);
    EXPECT_DOUBLE_EQ(back.x, 1);
    EXPECT_DOUBLE_EQ(back.y, 1);
    // Alpha clamps to 1 and shows in the colour transform's alpha multiplier.
    root->setAlpha(3);
    EXPECT_EQ(root->alpha(), 1);
    EXPECT_EQ(root->colorTransform().alphaMultiplier, 1);
}

TEST_F(DisplayListTest, StageIsFoundFromAnyDepth) {
    auto stage = Stage::create(100, 100);
    auto a = make("a"), b = make("b");
    stage->addChild(a);
    a->addChild(b);
    EXPECT_EQ(b->stage(), stage.get());
    a->removeChild(b.get());
    EXPECT_EQ(b->stage(), nullptr);
}

}  // namespace
