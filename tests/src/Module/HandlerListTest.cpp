// Event lists: order, removal by handler type, and changes made while firing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Module/HandlerList.h"

namespace {

// Binding OnEvent to two different subscribers gives objects of one and the same type, because the
// subscriber's address is a stored value and not part of the type. The removal test depends on
// this.
struct Subscriber {
    std::vector<std::string>* log;
    std::string name;
    void OnEvent(int v) { log->push_back(name + std::to_string(v)); }
};

TEST(HandlerList, FiresInOrderWithDuplicates) {
    std::vector<std::string> log;
    HandlerList<void(int)> list;
    list += [&](int v) { log.push_back("a" + std::to_string(v)); };
    // Named so that the same closure can be added twice; each addition must count and fire
    // separately.
    auto b = [&](int v) { log.push_back("b" + std::to_string(v)); };
    list += b;
    list += b;
    list.Fire(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "b1"}));
    EXPECT_EQ(list.size(), 3u);
}

TEST(HandlerList, RemoveTakesOutOnlyTheFirstHandlerOfThatType) {
    std::vector<std::string> log;
    Subscriber s1{&log, "s1:"}, s2{&log, "s2:"};
    HandlerList<void(int)> list;
    auto other = [&](int) { log.push_back("other"); };
    list += other;
    list += std::bind(&Subscriber::OnEvent, &s1, std::placeholders::_1);
    list += std::bind(&Subscriber::OnEvent, &s2, std::placeholders::_1);
    // Removal compares only the type: binding s2 takes out the first handler of that bound type (s1's).
    list -= std::bind(&Subscriber::OnEvent, &s2, std::placeholders::_1);
    // The call operator fires the list just as Fire does. With s1's handler gone, s2 still answers
    // although the removal named s2.
    list(7);
    EXPECT_EQ(log, (std::vector<std::string>{"other", "s2:7"}));
    // It has the same signature as `other` but, like each lambda expression, a type of its own, so
    // it matches nothing in the list.
    auto missing = [](int) {};
    list -= missing;  // no handler of that type: nothing happens
    EXPECT_EQ(list.size(), 2u);
}

// The list is walked by position. The remover sits at 1 and takes itself out, the next handler
// slides from 2 to 1, and the walk goes on at 2 with "self". The second firing starts from the
// shortened list and reaches all three.
TEST(HandlerList, HandlerRemovingItselfSkipsTheNextInThatFiringOnly) {
    std::vector<std::string> log;
    HandlerList<void()> list;
    auto self = [&] { log.push_back("self"); };
    // A named struct rather than a lambda, because the handler must pass an object of its own type
    // to the removal. The removal is its last step, so no member is read after the list has erased
    // the stored handler.
    struct Remover {
        HandlerList<void()>* list;
        std::vector<std::string>* log;
        void operator()() const {
            log->push_back("remover");
            *list -= *this;
        }
    };
    list += [&] { log.push_back("first"); };
    list += Remover{&list, &log};
    list += [&] { log.push_back("skipped once"); };
    list += self;
    list.Fire();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "remover", "self"}));
    log.clear();
    list.Fire();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "skipped once", "self"}));
}

TEST(HandlerList, HandlerAddedDuringFiringRunsInThatFiring) {
    std::vector<std::string> log;
    HandlerList<void(const std::string&)> list;
    // Limits the additions to the first call, so a further firing would not add twenty more
    // handlers.
    bool added = false;
    list += [&](const std::string& s) {
        // One entry from this handler plus twenty from those it adds makes the 21 expected below.
        // The new ones go to the end, so "x19" comes last.
        log.push_back("adder " + s);
        if (!added) {
            added = true;
            // Enough handlers to make the vector reallocate while this one runs.
            for (int i = 0; i < 20; ++i) list += [&, i](const std::string& t) { log.push_back(t + std::to_string(i)); };
        }
    };
    list.Fire("x");
    ASSERT_EQ(log.size(), 21u);
    EXPECT_EQ(log.back(), "x19");
}

}  // namespace
