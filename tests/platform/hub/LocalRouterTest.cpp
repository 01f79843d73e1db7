// The in-process router: sign-ins and kicks, rooms of identifiers, routing order and refusals.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "FakeParty.h"
#include "hub/LocalRouter.h"

namespace {

using hub::Result;
using hub_test::FakeParty;
using Lines = std::vector<std::string>;

class LocalRouterTest : public ::testing::Test {
protected:
    void SignInAndJoin(FakeParty& party, const std::string& id, const std::string& room = "r") {
        ASSERT_EQ(Result::kOk, router_.SignIn(party, id));
        ASSERT_EQ(Result::kOk, router_.Join(party, room));
    }

    hub::LocalRouter router_;
    FakeParty a_, b_, c_;
};

TEST_F(LocalRouterTest, RoomMessagesReachEveryOtherSignedInMemberInTheOrderTheRouterActed) {
    SignInAndJoin(a_, "a");
    SignInAndJoin(b_, "b");
    SignInAndJoin(c_, "c");
    a_.Take();
    b_.Take();
    c_.Take();
    ASSERT_EQ(Result::kOk, router_.SendToRoom(a_, "r", "1"));
    ASSERT_EQ(Result::kOk, router_.SendToRoom(b_, "r", "2"));
    ASSERT_EQ(Result::kOk, router_.SendToRoom(a_, "r", "3"));
    EXPECT_EQ((Lines{"msg r|b|2"}), a_.Take());
    EXPECT_EQ((Lines{"msg r|a|1", "msg r|a|3"}), b_.Take());
    EXPECT_EQ((Lines{"msg r|a|1", "msg r|b|2", "msg r|a|3"}), c_.Take());
}

TEST_F(LocalRouterTest, ServerBroadcastsReachEverySignedInMemberFromNoSender) {
    SignInAndJoin(a_, "a");
    SignInAndJoin(b_, "b");
    SignInAndJoin(c_, "c", "other");
    ASSERT_EQ(Result::kOk, router_.SignOut(b_));
    a_.Take();
    c_.Take();
    EXPECT_EQ(Result::kOk, router_.Broadcast("r", "news"));
    EXPECT_EQ((Lines{"msg r||news"}), a_.Take());
    EXPECT_TRUE(b_.Take().empty());
    EXPECT_TRUE(c_.Take().empty());
    EXPECT_EQ(Result::kRoomNotFound, router_.Broadcast("nowhere", "x"));
}

TEST_F(LocalRouterTest, ConcurrentSendersKeepEachSendersOrderAtEveryReceiver) {
    SignInAndJoin(a_, "a");
    SignInAndJoin(b_, "b");
    SignInAndJoin(c_, "c");
    c_.Take();
    constexpr int kCount = 200;
    auto send = [&](FakeParty& from) {
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(Result::kOk, router_.SendToRoom(from, "r", std::to_string(i)));
        }
    };
    std::thread ta(send, std::ref(a_));
    std::thread tb(send, std::ref(b_));
    ta.join();
    tb.join();
    int next[2] = {0, 0};
    for (const auto& line : c_.Take()) {
        const int who = line[6] == 'a' ? 0 : 1;
        EXPECT_EQ("msg r|" + std::string(1, "ab"[who]) + "|" + std::to_string(next[who]), line);
        ++next[who];
    }
    EXPECT_EQ(kCount, next[0]);
    EXPECT_EQ(kCount, next[1]);
}

TEST_F(LocalRouterTest, JoinsAndLeavesAreToldToTheOtherMembersWithTheCountAfterTheChange) {
    SignInAndJoin(a_, "a");
    SignInAndJoin(b_, "b");
    ASSERT_EQ(Result::kOk, router_.Join(b_, "r"));  // joining again tells no one
    ASSERT_EQ(Result::kOk, router_.Leave(b_, "r"));
    EXPECT_EQ((Lines{"joined r|b|2", "left r|b|1"}), a_.Take());
    EXPECT_TRUE(b_.Take().empty());
    EXPECT_EQ((std::vector<std::string>{"a"}), router_.Members("r"));
}

TEST_F(LocalRouterTest, MembershipOutlastsSignOutAndFollowsTheIdentifierToItsNextHolder) {
    SignInAndJoin(a_, "a");
    SignInAndJoin(b_, "b");
    ASSERT_EQ(Result::kOk, router_.SignOut(b_));
    ASSERT_EQ(Result::kOk, router_.SendToRoom(a_, "r", "unheard"));
    ASSERT_EQ(Result::kOk, router_.SignIn(c_, "b"));
    ASSERT_EQ(Result::kOk, router_.SendToRoom(a_, "r", "heard"));
    EXPECT_TRUE(b_.Take().empty());
    EXPECT_EQ((Lines{"msg r|a|heard"}), c_.Take());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), router_.Members("r"));
}

TEST_F(LocalRouterTest, SecondSignInKicksTheHolderUntilItSignsInAgain) {
    SignInAndJoin(a_, "u");
    ASSERT_EQ(Result::kOk, router_.SignIn(b_, "u"));
    EXPECT_EQ((Lines{"kicked"}), a_.Take());
    EXPECT_TRUE(router_.StateOf(a_).kicked);
    EXPECT_FALSE(router_.StateOf(a_).signedIn);
    EXPECT_EQ("u", router_.StateOf(a_).identifier);
    EXPECT_EQ(Result::kKicked, router_.Join(a_, "r"));
    EXPECT_EQ(Result::kKicked, router_.SendToParty(a_, "u", "x"));

    // Taking the identifier back kicks the other holder.
    ASSERT_EQ(Result::kOk, router_.SignIn(a_, "u"));
    EXPECT_EQ((Lines{"kicked"}), b_.Take());
    EXPECT_FALSE(router_.StateOf(a_).kicked);
    EXPECT_EQ(Result::kOk, router_.Join(a_, "r"));
}

TEST_F(LocalRouterTest, DirectMessagesReachTheIdentifiersHolderIncludingTheSenderItself) {
    ASSERT_EQ(Result::kOk, router_.SignIn(a_, "a"));
    ASSERT_EQ(Result::kOk, router_.SignIn(b_, "b"));
    ASSERT_EQ(Result::kOk, router_.SendToParty(a_, "b", "hi"));
    ASSERT_EQ(Result::kOk, router_.SendToParty(a_, "a", "me"));
    ASSERT_EQ(Result::kOk, router_.SendToParty(a_, "nobody", "lost"));
    EXPECT_EQ((Lines{"msg |a|hi"}), b_.Take());
    EXPECT_EQ((Lines{"msg |a|me"}), a_.Take());
}

TEST_F(LocalRouterTest, OperationsAreRefusedWithoutEffect) {
    SignInAndJoin(a_, "a");
    ASSERT_EQ(Result::kOk, router_.SignIn(b_, "b"));
    router_.CreateRoom("empty");
    struct Case {
        const char* what;
        std::function<Result()> op;
        Result expected;
    };
    const Case cases[] = {
        {"join unsigned", [&] { return router_.Join(c_, "r"); }, Result::kNotSignedIn},
        {"send unsigned", [&] { return router_.SendToRoom(c_, "r", "x"); }, Result::kNotSignedIn},
        {"direct unsigned", [&] { return router_.SendToParty(c_, "a", "x"); }, Result::kNotSignedIn},
        {"send to room not joined", [&] { return router_.SendToRoom(b_, "r", "x"); }, Result::kNotMember},
        {"send to unknown room", [&] { return router_.SendToRoom(b_, "none", "x"); }, Result::kRoomNotFound},
        {"leave unknown room", [&] { return router_.Leave(b_, "none"); }, Result::kRoomNotFound},
        {"leave room not joined", [&] { return router_.Leave(b_, "empty"); }, Result::kNotMember},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.op()) << c.what;
    }
    EXPECT_TRUE(a_.Take().empty());
    EXPECT_EQ((std::vector<std::string>{"a"}), router_.Members("r"));
    EXPECT_TRUE(router_.Members("empty").empty());

    router_.SetRequireExistingRooms(true);
    EXPECT_EQ(Result::kRoomNotFound, router_.Join(b_, "unmade"));
    EXPECT_EQ(Result::kOk, router_.Join(b_, "empty"));
    EXPECT_TRUE(router_.Members("unmade").empty());
}

TEST_F(LocalRouterTest, DetachedAndResetPartiesReceiveNothing) {
    SignInAndJoin(a_, "a");
    SignInAndJoin(b_, "b");
    a_.Take();
    router_.Detach(b_);
    EXPECT_EQ(Result::kNotSignedIn, router_.SendToRoom(b_, "r", "x"));
    ASSERT_EQ(Result::kOk, router_.SendToRoom(a_, "r", "x"));
    EXPECT_TRUE(b_.Take().empty());
    EXPECT_EQ("", router_.StateOf(b_).identifier);

    router_.Reset();
    EXPECT_TRUE(router_.Members("r").empty());
    EXPECT_FALSE(router_.StateOf(a_).signedIn);
    EXPECT_EQ(Result::kNotSignedIn, router_.Join(a_, "r"));
}

}  // namespace
