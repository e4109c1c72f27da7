/*
 * Tests for Lifetime::Watch, which reports whether the Lifetime it came from still exists. A
 * default watch is false, and a watch turns false when its owner is destroyed or end() is called.
 * A copied owner gets a lifetime of its own, and assigning to an owner leaves its lifetime
 * running.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/core/Lifetime.h"

using platform::Lifetime;

namespace {

// An owner that hands out a callback reaching back into it.
struct Owner {
    int calls = 0;
    Lifetime lifetime;
    std::function<void()> callback() {
        // The callback checks its watch before touching this, so calling it after the owner is
        // gone only skips the increment.
        return [this, alive = lifetime.watch()] {
            if (alive) ++calls;
        };
    }
};

}  // namespace

TEST(Lifetime, AWatchSeesItsOwnerGoAndACallbackThenDoesNothing) {
    std::function<void()> later;
    Lifetime::Watch watch;
    EXPECT_FALSE(watch) << "a watch of nothing";
    {
        Owner owner;
        later = owner.callback();
        watch = owner.lifetime.watch();
        later();
        EXPECT_EQ(owner.calls, 1);
        EXPECT_TRUE(watch.alive());
    }
    EXPECT_FALSE(watch.alive());
    later();  // would touch a destroyed owner if it did not check
}

TEST(Lifetime, ACopiedOwnerLivesOnItsOwnAndEndCanComeEarly) {
    std::optional<Owner> first(std::in_place);
    // The copy's lifetime is separate, so destroying first leaves ofSecond true.
    Owner second = *first;
    Lifetime::Watch ofFirst = first->lifetime.watch(), ofSecond = second.lifetime.watch();
    first.reset();
    EXPECT_FALSE(ofFirst);
    EXPECT_TRUE(ofSecond) << "the copy has a lifetime of its own";

    // Assigning a fresh Owner keeps the existing lifetime, so ofSecond stays true until end() is
    // called.
    second = Owner{};
    EXPECT_TRUE(ofSecond) << "assigning to an object does not end it";
    second.lifetime.end();
    EXPECT_FALSE(ofSecond);
}
