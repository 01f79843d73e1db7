// The router contract (hub/IRouter.h), run against each router: sign-ins and kicks, rooms of identifiers, routing
// order and refusals. A test file instantiates it with a maker type whose Router() is the router under test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FakeParty.h"
#include "hub/IRouter.h"

namespace hub_test {

// Checks one set of behaviours against whatever router the maker supplies, as a gtest
// type-parameterised suite. Each test gets a fresh maker and three fake parties, drives the router
// through sign-ins, joins and sends, then compares the text lines each party collected. Take hands
// over those lines and empties the party, so tests call it early to discard join notices they
// don't want to compare. The parties are declared after the maker and so are destroyed before it;
// TearDown detaches them first, so the router is not left holding a party that is gone.
template <typename Maker>
class RouterContractTest : public ::testing::Test {
protected:
    using Result = hub::Result;
    using Lines = std::vector<std::string>;

    // Detaches all three parties whatever the test did, so Detach has to accept a party that never
    // signed in and one that was detached already.
    void TearDown() override {
        for (FakeParty* party : {&a_, &b_, &c_}) {
            router().Detach(*party);
        }
    }
    hub::IRouter& router() { return maker_.Router(); }
    // The first join of a room makes it, so no test needs CreateRoom for "r". A failed ASSERT here
    // leaves only this helper: the calling test is marked failed but runs on.
    void SignInAndJoin(FakeParty& party, const std::string& id, const std::string& room = "r") {
        ASSERT_EQ(Result::kOk, router().SignIn(party, id));
        ASSERT_EQ(Result::kOk, router().Join(party, room));
    }

    Maker maker_;
    FakeParty a_, b_, c_;
};

TYPED_TEST_SUITE_P(RouterContractTest);

// The fixture's base class depends on the type parameter, so its members are reachable only
// through this-> in these bodies.
TYPED_TEST_P(RouterContractTest, RoomMessagesReachEveryOtherSignedInMemberInTheOrderTheRouterActed) {
    this->SignInAndJoin(this->a_, "a");
    this->SignInAndJoin(this->b_, "b");
    this->SignInAndJoin(this->c_, "c");
    this->a_.Take();
    this->b_.Take();
    this->c_.Take();
    ASSERT_EQ(hub::Result::kOk, this->router().SendToRoom(this->a_, "r", "1"));
    ASSERT_EQ(hub::Result::kOk, this->router().SendToRoom(this->b_, "r", "2"));
    ASSERT_EQ(hub::Result::kOk, this->router().SendToRoom(this->a_, "r", "3"));
    EXPECT_EQ((std::vector<std::string>{"msg r|b|2"}), this->a_.Take());
    EXPECT_EQ((std::vector<std::string>{"msg r|a|1", "msg r|a|3"}), this->b_.Take());
    EXPECT_EQ((std::vector<std::string>{"msg r|a|1", "msg r|b|2", "msg r|a|3"}), this->c_.Take());
}

// b_ signs out but stays a member of "r", and c_ is signed in but in another room, so each fails
// exactly one of the two conditions for receiving.
TYPED_TEST_P(RouterContractTest, ServerBroadcastsReachEverySignedInMemberFromNoSender) {
    this->SignInAndJoin(this->a_, "a");
    this->SignInAndJoin(this->b_, "b");
    this->SignInAndJoin(this->c_, "c", "other");
    ASSERT_EQ(hub::Result::kOk, this->router().SignOut(this->b_));
    this->a_.Take();
    this->c_.Take();
    EXPECT_EQ(hub::Result::kOk, this->router().Broadcast("r", "news"));
    // The sender field between the two bars is empty, which tells a server broadcast from a
    // member's message.
    EXPECT_EQ((std::vector<std::string>{"msg r||news"}), this->a_.Take());
    EXPECT_TRUE(this->b_.Take().empty());
    EXPECT_TRUE(this->c_.Take().empty());
    EXPECT_EQ(hub::Result::kRoomNotFound, this->router().Broadcast("nowhere", "x"));
}

// Only the order within each sender is fixed; how the lines of a_ and b_ interleave is left open,
// so the check keeps one counter per sender.
TYPED_TEST_P(RouterContractTest, ConcurrentSendersKeepEachSendersOrderAtEveryReceiver) {
    this->SignInAndJoin(this->a_, "a");
    this->SignInAndJoin(this->b_, "b");
    this->SignInAndJoin(this->c_, "c");
    this->c_.Take();
    constexpr int kCount = 200;
    auto send = [&](FakeParty& from) {
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(hub::Result::kOk, this->router().SendToRoom(from, "r", std::to_string(i)));
        }
    };
    // std::thread copies its arguments, and the lambda takes a FakeParty&, so std::ref is needed
    // to pass the party itself.
    std::thread ta(send, std::ref(this->a_));
    std::thread tb(send, std::ref(this->b_));
    ta.join();
    tb.join();
    int next[2] = {0, 0};
    for (const auto& line : this->c_.Take()) {
        // In a line such as "msg r|a|17" index 6 is the sender's letter, because "msg r|" takes
        // indexes 0 to 5. This holds only while room and sender names are one letter long.
        const int who = line[6] == 'a' ? 0 : 1;
        EXPECT_EQ("msg r|" + std::string(1, "ab"[who]) + "|" + std::to_string(next[who]), line);
        ++next[who];
    }
    // The loop catches gaps, repeats and reordering, but messages missing from the end would pass
    // it; the totals catch those.
    EXPECT_EQ(kCount, next[0]);
    EXPECT_EQ(kCount, next[1]);
}

TYPED_TEST_P(RouterContractTest, JoinsAndLeavesAreToldToTheOtherMembersWithTheCountAfterTheChange) {
    this->SignInAndJoin(this->a_, "a");
    this->SignInAndJoin(this->b_, "b");
    ASSERT_EQ(hub::Result::kOk, this->router().Join(this->b_, "r"));  // joining again tells no one
    ASSERT_EQ(hub::Result::kOk, this->router().Leave(this->b_, "r"));
    // Nothing was taken from a_ before, so this also shows that a_ was not told of its own join.
    // The count is 2 with b_ in and 1 once it has left.
    EXPECT_EQ((std::vector<std::string>{"joined r|b|2", "left r|b|1"}), this->a_.Take());
    EXPECT_TRUE(this->b_.Take().empty());
    EXPECT_EQ((std::vector<std::string>{"a"}), this->router().Members("r"));
}

// A room holds identifiers, not parties: c_ never joins, yet it receives for "b" as soon as it
// signs in under that name.
TYPED_TEST_P(RouterContractTest, MembershipOutlastsSignOutAndFollowsTheIdentifierToItsNextHolder) {
    this->SignInAndJoin(this->a_, "a");
    this->SignInAndJoin(this->b_, "b");
    ASSERT_EQ(hub::Result::kOk, this->router().SignOut(this->b_));
    // Sending succeeds although "b" has no holder. The message is not kept for later, so c_ must
    // not find it after signing in.
    ASSERT_EQ(hub::Result::kOk, this->router().SendToRoom(this->a_, "r", "unheard"));
    ASSERT_EQ(hub::Result::kOk, this->router().SignIn(this->c_, "b"));
    ASSERT_EQ(hub::Result::kOk, this->router().SendToRoom(this->a_, "r", "heard"));
    EXPECT_TRUE(this->b_.Take().empty());
    EXPECT_EQ((std::vector<std::string>{"msg r|a|heard"}), this->c_.Take());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), this->router().Members("r"));
}

TYPED_TEST_P(RouterContractTest, SecondSignInKicksTheHolderUntilItSignsInAgain) {
    this->SignInAndJoin(this->a_, "u");
    ASSERT_EQ(hub::Result::kOk, this->router().SignIn(this->b_, "u"));
    EXPECT_EQ((std::vector<std::string>{"kicked"}), this->a_.Take());
    EXPECT_TRUE(this->router().StateOf(this->a_).kicked);
    // A kicked party is no longer signed in but keeps its identifier, and its calls are refused
    // with kKicked instead of kNotSignedIn, so a caller can tell the two apart.
    EXPECT_FALSE(this->router().StateOf(this->a_).signedIn);
    EXPECT_EQ("u", this->router().StateOf(this->a_).identifier);
    EXPECT_EQ(hub::Result::kKicked, this->router().Join(this->a_, "r"));
    EXPECT_EQ(hub::Result::kKicked, this->router().SendToParty(this->a_, "u", "x"));

    // Taking the identifier back kicks the other holder.
    ASSERT_EQ(hub::Result::kOk, this->router().SignIn(this->a_, "u"));
    // The single line also proves that the refused "x", addressed to "u" while b_ held it, was not
    // delivered.
    EXPECT_EQ((std::vector<std::string>{"kicked"}), this->b_.Take());
    EXPECT_FALSE(this->router().StateOf(this->a_).kicked);
    EXPECT_EQ(hub::Result::kOk, this->router().Join(this->a_, "r"));
}

// No room is joined here, since direct messages need only a sign-in. Their room field is empty, as
// in "msg |a|hi".
TYPED_TEST_P(RouterContractTest, DirectMessagesReachTheIdentifiersHolderIncludingTheSenderItself) {
    ASSERT_EQ(hub::Result::kOk, this->router().SignIn(this->a_, "a"));
    ASSERT_EQ(hub::Result::kOk, this->router().SignIn(this->b_, "b"));
    ASSERT_EQ(hub::Result::kOk, this->router().SendToParty(this->a_, "b", "hi"));
    ASSERT_EQ(hub::Result::kOk, this->router().SendToParty(this->a_, "a", "me"));
    // A message to an identifier nobody holds is lost but still returns kOk, so kOk does not mean
    // delivered.
    ASSERT_EQ(hub::Result::kOk, this->router().SendToParty(this->a_, "nobody", "lost"));
    EXPECT_EQ((std::vector<std::string>{"msg |a|hi"}), this->b_.Take());
    EXPECT_EQ((std::vector<std::string>{"msg |a|me"}), this->a_.Take());
}

TYPED_TEST_P(RouterContractTest, OperationsAreRefusedWithoutEffect) {
    this->SignInAndJoin(this->a_, "a");
    ASSERT_EQ(hub::Result::kOk, this->router().SignIn(this->b_, "b"));
    // The room exists without members, so leaving it must give kNotMember, while the unknown
    // "none" must give kRoomNotFound.
    this->router().CreateRoom("empty");
    struct Case {
        const char* what;
        // The call is stored and runs only when the loop reaches its case, so its result is
        // printed against the right name.
        std::function<hub::Result()> op;
        hub::Result expected;
    };
    const Case cases[] = {
        {"join unsigned", [&] { return this->router().Join(this->c_, "r"); }, hub::Result::kNotSignedIn},
        {"send unsigned", [&] { return this->router().SendToRoom(this->c_, "r", "x"); }, hub::Result::kNotSignedIn},
        {"direct unsigned", [&] { return this->router().SendToParty(this->c_, "a", "x"); }, hub::Result::kNotSignedIn},
        {"send to room not joined", [&] { return this->router().SendToRoom(this->b_, "r", "x"); },
         hub::Result::kNotMember},
        {"send to unknown room", [&] { return this->router().SendToRoom(this->b_, "none", "x"); },
         hub::Result::kRoomNotFound},
        {"leave unknown room", [&] { return this->router().Leave(this->b_, "none"); }, hub::Result::kRoomNotFound},
        {"leave room not joined", [&] { return this->router().Leave(this->b_, "empty"); }, hub::Result::kNotMember},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.op()) << c.what;
    }
    // One refused case addressed "a" directly and others its room, so an empty inbox shows that no
    // refusal leaked a message.
    EXPECT_TRUE(this->a_.Take().empty());
    EXPECT_EQ((std::vector<std::string>{"a"}), this->router().Members("r"));
    EXPECT_TRUE(this->router().Members("empty").empty());

    // From here a join no longer makes a missing room: "unmade" is refused, while "empty", made by
    // CreateRoom, still accepts members.
    this->router().SetRequireExistingRooms(true);
    EXPECT_EQ(hub::Result::kRoomNotFound, this->router().Join(this->b_, "unmade"));
    EXPECT_EQ(hub::Result::kOk, this->router().Join(this->b_, "empty"));
    EXPECT_TRUE(this->router().Members("unmade").empty());
}

TYPED_TEST_P(RouterContractTest, DetachedPartiesReceiveNothing) {
    this->SignInAndJoin(this->a_, "a");
    this->SignInAndJoin(this->b_, "b");
    this->a_.Take();
    this->router().Detach(this->b_);
    EXPECT_EQ(hub::Result::kNotSignedIn, this->router().SendToRoom(this->b_, "r", "x"));
    ASSERT_EQ(hub::Result::kOk, this->router().SendToRoom(this->a_, "r", "x"));
    EXPECT_TRUE(this->b_.Take().empty());
    // Detaching forgets the identifier, unlike a kick, which keeps it; that is why the send above
    // is refused as not signed in.
    EXPECT_EQ("", this->router().StateOf(this->b_).identifier);
}

TYPED_TEST_P(RouterContractTest, DroppableRoomMessagesArriveMarkedAndInOrderWithTheOthers) {
    this->SignInAndJoin(this->a_, "a");
    this->SignInAndJoin(this->b_, "b");
    ASSERT_EQ(hub::Result::kOk, this->router().SendToRoom(this->a_, "r", "1"));
    ASSERT_EQ(hub::Result::kOk, this->router().SendDroppableToRoom(this->a_, "r", "frame"));
    ASSERT_EQ(hub::Result::kOk, this->router().SendToRoom(this->a_, "r", "2"));
    // The droppable frame keeps its place between the two ordinary messages; a router that queued
    // the kinds separately could break this order.
    EXPECT_EQ((std::vector<std::string>{"msg r|a|1", "msg r|a|frame (droppable)", "msg r|a|2"}), this->b_.Take());
    EXPECT_EQ(hub::Result::kNotSignedIn, this->router().SendDroppableToRoom(this->c_, "r", "x"));
}

// gtest needs every TYPED_TEST_P name listed here. A new test must be added to this list, or gtest
// reports the mismatch.
REGISTER_TYPED_TEST_SUITE_P(RouterContractTest, RoomMessagesReachEveryOtherSignedInMemberInTheOrderTheRouterActed,
                            ServerBroadcastsReachEverySignedInMemberFromNoSender,
                            ConcurrentSendersKeepEachSendersOrderAtEveryReceiver,
                            JoinsAndLeavesAreToldToTheOtherMembersWithTheCountAfterTheChange,
                            MembershipOutlastsSignOutAndFollowsTheIdentifierToItsNextHolder,
                            SecondSignInKicksTheHolderUntilItSignsInAgain,
                            DirectMessagesReachTheIdentifiersHolderIncludingTheSenderItself,
                            OperationsAreRefusedWithoutEffect, DetachedPartiesReceiveNothing,
                            DroppableRoomMessagesArriveMarkedAndInOrderWithTheOthers);

}  // namespace hub_test
