#include "engine/core/delegate.h"

#include <gtest/gtest.h>

namespace {

int Twice(int x) { return 2 * x; }
int Thrice(int x) { return 3 * x; }

struct Counter {
    int Add(int x) { return value += x; }
    int Sub(int x) { return value -= x; }
    int value = 0;
};

using IntDelegate = engine::Delegate<int(int)>;

TEST(Delegate, IdentityFollowsTargetAndFunction) {
    Counter a, b;
    auto lambda = [](int x) { return x; };
    const IntDelegate lambda_delegate(lambda);
    struct Row {
        const char* name;
        IntDelegate left, right;
        bool equal;
    };
    const Row rows[] = {
        {"same free function", IntDelegate(&Twice), IntDelegate(&Twice), true},
        {"other free function", IntDelegate(&Twice), IntDelegate(&Thrice), false},
        {"same object and method", IntDelegate(&a, &Counter::Add), IntDelegate(&a, &Counter::Add),
         true},
        {"same object, other method", IntDelegate(&a, &Counter::Add),
         IntDelegate(&a, &Counter::Sub), false},
        {"other object, same method", IntDelegate(&a, &Counter::Add),
         IntDelegate(&b, &Counter::Add), false},
        {"copy of a lambda delegate", lambda_delegate, IntDelegate(lambda_delegate), true},
        {"two delegates of one lambda", IntDelegate(lambda), IntDelegate(lambda), false},
        {"empty and empty", IntDelegate(), IntDelegate(), true},
        {"empty and function", IntDelegate(), IntDelegate(&Twice), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.left == row.right, row.equal);
    }
}

TEST(Delegate, CallsItsTarget) {
    Counter c;
    IntDelegate add(&c, &Counter::Add);
    add(5);
    add(2);
    EXPECT_EQ(c.value, 7);
    EXPECT_EQ(IntDelegate(&Thrice)(4), 12);
    EXPECT_FALSE(static_cast<bool>(IntDelegate()));
}

}  // namespace
