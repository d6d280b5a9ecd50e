/*
 * Tests that an event survives listeners that remove themselves or others, add new ones, throw, or
 * clear the list while it is being raised.
 */
#include "beatemup/hit_event.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "testing/world_fixture.h"

namespace {

using beatemup::FrequentEvent;

class FrequentEventTest : public testing_support::LogFixture {};

TEST_F(FrequentEventTest, ListenersChangingTheListDuringARaiseAreSafe) {
    FrequentEvent<int> event;
    std::vector<int> heard;
    FrequentEvent<int>::Listener second = [&](int v) { heard.push_back(20 + v); };
    FrequentEvent<int>::Listener late = [&](int v) { heard.push_back(30 + v); };
    // Declared before it is assigned, because the lambda has to name itself to be removed.
    FrequentEvent<int>::Listener first;
    first = [&](int v) {
        heard.push_back(10 + v);
        event.Remove(first);   // itself, while running
        event.Remove(second);  // one still ahead: skipped from now on
        event.Add(late);       // hears the next raise only
    };
    event.Add(first);
    event.Add(second);
    event.Add([](int) { throw std::runtime_error("bad listener"); });
    event.Invoke(1);
    // Only 10 + 1 is heard: 21 is missing because the second listener was removed before its turn,
    // and 31 because the late one was added during this raise.
    EXPECT_EQ(heard, std::vector<int>{11});
    EXPECT_TRUE(log_->Contains(engine::LogType::Exception, "bad listener"));
    EXPECT_EQ(event.size(), 2u);  // the thrower and the late one
    heard.clear();
    event.Invoke(2);
    // The thrower still stands ahead of the late listener, so 30 + 2 also shows that an exception
    // does not stop the ones behind it.
    EXPECT_EQ(heard, std::vector<int>{32});

    FrequentEvent<int>::Listener clearer = [&](int) { event.Clear(); };
    event.Clear();
    event.Add(clearer);
    event.Add(late);
    heard.clear();
    event.Invoke(3);
    EXPECT_TRUE(heard.empty()) << "cleared during the raise";
    EXPECT_EQ(event.size(), 0u);
}

}  // namespace
