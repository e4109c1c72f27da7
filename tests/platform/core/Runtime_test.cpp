/*
 * Tests for Runtime: its clock never moves back, and without a frame rate the next update is
 * always due. random stays within range, Runtime::Scope objects make current() the innermost
 * runtime, and services are made once per runtime and destroyed in the reverse order of their
 * making. The scope and service tests build their own Runtime objects rather than using the
 * fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/Runtime.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

class RuntimeTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
    std::vector<std::string> log;
};

TEST_F(RuntimeTest, ClockNeverRunsBackwards) {
    Runtime& rt = Runtime::current();
    rt.update(100);
    // An earlier time is ignored, as is NaN below, so now stays at 100.
    rt.update(50);
    EXPECT_EQ(rt.now(), 100);
    rt.update(std::nan(""));
    EXPECT_EQ(rt.now(), 100);
}

// Without a frame rate (tests driving the runtime by hand) every update
// stands alone: the next one is always due.
TEST_F(RuntimeTest, WithoutAFrameRateTheNextUpdateIsAlwaysDue) {
    Runtime& rt = Runtime::current();
    EXPECT_EQ(rt.nextUpdate(), 0);
    rt.update(250);
    EXPECT_EQ(rt.nextUpdate(), 250);
    // A later catchUp leaves now where the last update put it.
    rt.catchUp(900);
    EXPECT_EQ(rt.now(), 250);
}

TEST_F(RuntimeTest, RandomStaysInRangeAndDrawsNothingForEmptyRanges) {
    Runtime& rt = Runtime::current();
    rt.seed(7);
    EXPECT_EQ(rt.random(0), 0);
    EXPECT_EQ(rt.random(-4), 0);
    // 200 draws from a seeded runtime must all fall in [0, 3).
    for (int i = 0; i < 200; ++i) {
        int v = rt.random(3);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);
    }
}

}  // namespace

namespace {

TEST(RuntimeScope, CurrentIsTheInnermostScopesRuntimeAndThrowsWithoutOne) {
    // With no scope open, current() throws.
    EXPECT_THROW(Runtime::current(), std::logic_error);
    Runtime outer, inner, third;
    {
        Runtime::Scope outerScope(outer);
        EXPECT_EQ(&Runtime::current(), &outer);
        {
            Runtime::Scope innerScope(inner);
            EXPECT_EQ(&Runtime::current(), &inner);
        }
        EXPECT_EQ(&Runtime::current(), &outer);

        // A scope that ends before the one inside it only leaves the chain.
        auto middle = std::make_unique<Runtime::Scope>(inner);
        Runtime::Scope top(third);
        // The middle scope ends while top is still open; current stays with third, and after the
        // block no scope remains.
        middle.reset();
        EXPECT_EQ(&Runtime::current(), &third);
    }
    EXPECT_THROW(Runtime::current(), std::logic_error);
}

// Services that write down when they are made and destroyed.
std::vector<std::string>* serviceLog = nullptr;

struct Plain {
    Plain() { serviceLog->push_back("+plain"); }
    ~Plain() { serviceLog->push_back("-plain"); }
    int value = 0;
};

struct UsesPlain {
    // The constructor asks for Plain, so Plain is made before UsesPlain and, being made first, is
    // destroyed after it.
    explicit UsesPlain(Runtime& runtime) : plain(runtime.service<Plain>()) { serviceLog->push_back("+uses"); }
    ~UsesPlain() {
        ++plain.value;  // still there: made first, destroyed last
        serviceLog->push_back("-uses");
    }
    Plain& plain;
};

TEST(RuntimeServices, MadeOnceOnFirstUseAndDestroyedLastMadeFirst) {
    std::vector<std::string> log;
    serviceLog = &log;
    std::weak_ptr<Plain> kept;
    {
        Runtime runtime;
        EXPECT_TRUE(log.empty());
        UsesPlain& uses = runtime.service<UsesPlain>();
        EXPECT_EQ(&runtime.service<UsesPlain>(), &uses);
        EXPECT_EQ(&runtime.service<Plain>(), &uses.plain);
        // Only a weak_ptr is kept, so nothing here holds Plain past its runtime.
        kept = runtime.sharedService<Plain>();
        EXPECT_EQ(log, (std::vector<std::string>{"+plain", "+uses"}));

        // other is destroyed before runtime, which gives the first "-plain"; runtime then destroys
        // UsesPlain and then its Plain.
        Runtime other;
        EXPECT_NE(&other.service<Plain>(), &uses.plain) << "each runtime has its own";
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"-plain", "-uses", "-plain"}));
    // The kept pointer expires once the runtime that made Plain is gone.
    EXPECT_TRUE(kept.expired());
    serviceLog = nullptr;
}

}  // namespace
