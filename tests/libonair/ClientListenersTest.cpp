// The SDK object's stored completions: each is taken out once, per role or per stream key; a replaced one is dropped
// uncalled.
#include <gtest/gtest.h>

#include "libVkLiveSdk/ClientListeners.h"

namespace {

using NS_VelkanliveSdk::ClientListeners;
using NS_VelkanliveSdk::SdkCompletion;

// Exercises a store of pending completions: storing fills a slot, and taking hands the callable
// out and leaves the slot empty, so a second take gives an empty callable. Role completions sit in
// fixed slots, while push completions are found by a text key and can also carry an owner pointer
// that has to match. Each test works on its own local store, so nothing carries over between them.
TEST(ClientListenersTest, CompletionOfARoleIsTakenOnce) {
    ClientListeners listeners;
    int calls = 0;
    for (auto slot : {ClientListeners::Slot::Init, ClientListeners::Slot::UnInit, ClientListeners::Slot::EnterRoom,
                      ClientListeners::Slot::LeaveRoom}) {
        EXPECT_FALSE(listeners.has(slot));
        listeners.store(slot, [&](int, const char*) { ++calls; });
        EXPECT_TRUE(listeners.has(slot));
        SdkCompletion fn = listeners.take(slot);
        ASSERT_TRUE(fn);
        fn(0, "");
        EXPECT_FALSE(listeners.take(slot));
    }
    EXPECT_EQ(4, calls);
}

TEST(ClientListenersTest, ReplacedCompletionIsDroppedUncalled) {
    ClientListeners listeners;
    int first = 0;
    int second = 0;
    listeners.store(ClientListeners::Slot::EnterRoom, [&](int, const char*) { ++first; });
    listeners.store(ClientListeners::Slot::EnterRoom, [&](int, const char*) { ++second; });
    // The slot holds one callable, so the second store overwrote the first and this call can only
    // raise second.
    listeners.take(ClientListeners::Slot::EnterRoom)(0, "");
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, second);
}

TEST(ClientListenersTest, PushCompletionsAreKeptPerStreamKey) {
    ClientListeners listeners;
    std::vector<std::string> seen;
    listeners.storePush("{A}", [&](int code, std::string text) { seen.push_back("A" + std::to_string(code) + text); });
    listeners.storePush("{B}", [&](int code, std::string text) { seen.push_back("B" + std::to_string(code) + text); });
    EXPECT_FALSE(listeners.takePush("{C}"));
    // Taken in the opposite order to storing, so the sequence B8203x, A0y shows a lookup by key
    // and not by age.
    listeners.takePush("{B}")(8203, "x");
    listeners.takePush("{A}")(0, "y");
    EXPECT_FALSE(listeners.takePush("{A}"));
    EXPECT_EQ((std::vector<std::string>{"B8203x", "A0y"}), seen);
}

TEST(ClientListenersTest, APushCompletionIsTakenByItsOwnerOnly) {
    ClientListeners listeners;
    const int older = 0, newer = 0;
    int called = 0;
    listeners.storePush(
        "{K}", [&](int, std::string) { ++called; }, &newer);
    // A wrong owner or a wrong key has to leave the entry in place, or the matching take below
    // would come back empty.
    EXPECT_FALSE(listeners.takePushOf("{K}", &older));
    EXPECT_FALSE(listeners.takePushOf("{X}", &newer));
    ClientListeners::PushCompletion fn = listeners.takePushOf("{K}", &newer);
    ASSERT_TRUE(fn);
    fn(0, "");
    EXPECT_FALSE(listeners.takePush("{K}"));
    EXPECT_EQ(1, called);
}

}  // namespace
