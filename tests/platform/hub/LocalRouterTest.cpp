// The in-process router: the router contract, and a reset that forgets every party and room.
#include <gtest/gtest.h>

#include "FakeParty.h"
#include "RouterContract.h"
#include "hub/LocalRouter.h"

namespace hub_test {

// Puts the in-process router through the shared router contract, then checks Reset and
// LeaveAllRooms on it directly. The maker owns the router and lends it out by reference, so the
// router lasts as long as the maker. There is no connection in between: notices are already in a
// party's log when the router's call returns, so the tests take them without waiting.
struct LocalRouterMaker {
    hub::IRouter& Router() { return router; }
    hub::LocalRouter router;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Local, RouterContractTest, LocalRouterMaker);

}  // namespace hub_test

namespace {

using hub::Result;
using hub_test::FakeParty;

TEST(LocalRouterTest, ResetForgetsEveryPartyAndRoom) {
    hub::LocalRouter router;
    FakeParty a;
    FakeParty b;
    ASSERT_EQ(Result::kOk, router.SignIn(a, "a"));
    ASSERT_EQ(Result::kOk, router.Join(a, "r"));
    ASSERT_EQ(Result::kOk, router.SignIn(b, "b"));
    ASSERT_EQ(Result::kOk, router.Join(b, "r"));
    // When the reset comes, one party is detached and the other still attached.
    router.Detach(b);

    router.Reset();
    EXPECT_TRUE(router.Members("r").empty());
    EXPECT_FALSE(router.StateOf(a).signedIn);
    EXPECT_EQ(Result::kNotSignedIn, router.Join(a, "r"));
}

TEST(LocalRouterTest, LeavingEveryRoomTellsTheOthersAndNeedsASignIn) {
    hub::LocalRouter router;
    FakeParty a;
    FakeParty b;
    ASSERT_EQ(Result::kOk, router.SignIn(a, "a"));
    ASSERT_EQ(Result::kOk, router.SignIn(b, "b"));
    for (const char* room : {"r1", "r2"}) {
        ASSERT_EQ(Result::kOk, router.Join(a, room));
        ASSERT_EQ(Result::kOk, router.Join(b, room));
    }
    // Drops the notices of b's two joins, so that only the partings are compared.
    a.Take();
    router.LeaveAllRooms(b);
    EXPECT_EQ((std::vector<std::string>{"left r1|b|1", "left r2|b|1"}), a.Take());
    EXPECT_EQ((std::vector<std::string>{"a"}), router.Members("r2"));

    // A party that is not signed in leaves nothing: the membership is its identifier's.
    ASSERT_EQ(Result::kOk, router.SignOut(a));
    router.LeaveAllRooms(a);
    EXPECT_EQ((std::vector<std::string>{"a"}), router.Members("r1"));
}

}  // namespace
