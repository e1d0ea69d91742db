// The medium stack: the index of the medium on top, and taking out the lowest equal entry.
#include "render/medium_stack.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvante::testing {
namespace {

// The stack holds pointers, so each record made here must stay in a named variable for as long as
// a stack refers to it.
MaterialRecord materialOfIndex(double refractionIndex) {
    MaterialRecord material{};
    material.refractionIndex = refractionIndex;
    return material;
}

// The entries in use, bottom first; anything at or above depth is left out.
std::vector<const MaterialRecord*> inUse(const MediumStack& stack) {
    return {stack.entries, stack.entries + stack.depth};
}

// An empty stack has no material to point to, so top() is null while topIndex() still gives a
// usable number.
TEST(MediumStack, EmptyMeansAirOfIndexOne) {
    const MediumStack stack;
    EXPECT_EQ(stack.depth, 0u);
    EXPECT_EQ(stack.top(), nullptr);
    EXPECT_EQ(stack.topIndex(), 1.0);
}

TEST(MediumStack, TopIsTheLastPushed) {
    const MaterialRecord water = materialOfIndex(1.33);
    const MaterialRecord glass = materialOfIndex(1.5);
    MediumStack stack;
    stack.push(&water);
    stack.push(&glass);
    EXPECT_EQ(stack.top(), &glass);
    EXPECT_EQ(stack.topIndex(), 1.5);
    // Lowering depth is the pop: the entry stays in the array but no longer counts.
    --stack.depth;
    EXPECT_EQ(stack.top(), &water);
    EXPECT_EQ(stack.topIndex(), 1.33);
}

// Entries above the removed one move down and keep their order. With a, b, a the bottom a goes, so
// the top is still a and topIndex() stays 1.1. Removing an absent entry changes nothing.
TEST(MediumStack, RemoveTakesOutTheLowestEqualEntry) {
    const MaterialRecord a = materialOfIndex(1.1);
    const MaterialRecord b = materialOfIndex(1.2);
    const MaterialRecord c = materialOfIndex(1.3);
    struct Case {
        const char* name;
        std::vector<const MaterialRecord*> before;
        const MaterialRecord* removed;
        std::vector<const MaterialRecord*> after;
    };
    const Case cases[] = {
        {"Bottom", {&a, &b, &c}, &a, {&b, &c}},
        {"Middle", {&a, &b, &c}, &b, {&a, &c}},
        {"Top", {&a, &b, &c}, &c, {&a, &b}},
        {"LowestOfTwo", {&a, &b, &a}, &a, {&b, &a}},
        {"AbsentLeavesItAlone", {&a, &b}, &c, {&a, &b}},
        {"EmptyStaysEmpty", {}, &a, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MediumStack stack;
        for (const MaterialRecord* m : k.before) stack.push(m);
        stack.remove(k.removed);
        EXPECT_EQ(inUse(stack), k.after);
    }
}

// A search that ignored depth would find the stale a in entry 1 and could lower depth to 0, losing
// b, which is still in use.
TEST(MediumStack, RemoveReadsNothingAboveTheDepth) {
    const MaterialRecord a = materialOfIndex(1.1);
    const MaterialRecord b = materialOfIndex(1.2);
    MediumStack stack;
    stack.push(&b);
    stack.push(&a);
    --stack.depth;  // a is left above the depth in use, as a pop leaves it
    stack.remove(&a);
    EXPECT_EQ(inUse(stack), std::vector<const MaterialRecord*>{&b});
    EXPECT_EQ(stack.entries[1], &a);
}

}  // namespace
}  // namespace morvante::testing
