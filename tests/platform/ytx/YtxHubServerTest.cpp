// Two processes of the voice-meeting layer meet through the loopback hub server: a chat-room message reaches the other
// with its sender, room, content, user data and extra text; a meeting's joins, leaves and member list are seen by
// both; a killed process is seen leaving its meeting; a second login in another process kicks the first.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/HubProcesses.h"
#include "ytx/YtxCodes.h"

namespace {

class YtxHubServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hub_.StartServer()) << hub_.Logs();
        ASSERT_NE(nullptr, a_ = hub_.StartChild("a", VK_YTX_CHILD));
        ASSERT_NE(nullptr, b_ = hub_.StartChild("b", VK_YTX_CHILD));
    }
    void TearDown() override {
        if (HasFailure()) {
            ADD_FAILURE() << hub_.Logs();
        }
    }
    // Logs alice in at the first process and bob at the second.
    void LogInBoth() {
        ASSERT_EQ("200", a_->Ask("login alice"));
        ASSERT_EQ("200", b_->Ask("login bob"));
    }
    // Both in meeting m, alice first, as alice sees it.
    void BothJoinMeeting() {
        ASSERT_EQ("200", a_->Ask("join m"));
        ASSERT_EQ("200", b_->Ask("join m"));
        ASSERT_EQ("301:bob:m:2", a_->Ask("got meeting 1"));
    }

    vktest::HubProcesses hub_{VK_HUB_SERVER};
    vktest::DrivenChild* a_ = nullptr;
    vktest::DrivenChild* b_ = nullptr;
};

TEST_F(YtxHubServerTest, AChatRoomMessageReachesTheOtherProcessWithSenderRoomContentAndUserData) {
    ASSERT_NO_FATAL_FAILURE(LogInBoth());
    ASSERT_EQ("200", a_->Ask("enter r"));
    ASSERT_EQ("200", b_->Ask("enter r"));
    // A meeting of the same id hears nothing of the chat room.
    ASSERT_EQ("200", a_->Ask("join r"));

    ASSERT_EQ("200", b_->Ask("send r 你好,alice {\"gift\":3} extra:1"));
    EXPECT_EQ("bob:r:你好,alice:{\"gift\":3}:extra:1", a_->Ask("got chat 1"));
    ASSERT_EQ("200", a_->Ask("send r hi - -"));
    EXPECT_EQ("alice:r:hi::", b_->Ask("got chat 1"));

    // Neither heard its own message: it would have come before the other's.
    EXPECT_EQ("1", a_->Ask("count chat"));
    EXPECT_EQ("1", b_->Ask("count chat"));
    EXPECT_EQ("0", a_->Ask("count meeting"));
}

TEST_F(YtxHubServerTest, AMeetingsJoinLeaveAndMemberListAreSeenByTheOtherProcess) {
    ASSERT_NO_FATAL_FAILURE(LogInBoth());
    ASSERT_NO_FATAL_FAILURE(BothJoinMeeting());
    EXPECT_EQ("200:alice,bob", a_->Ask("members m"));
    EXPECT_EQ("200:alice,bob", b_->Ask("members m"));

    EXPECT_EQ("m", b_->Ask("exit m"));
    EXPECT_EQ("302:bob:m:1", b_->Ask("got meeting 1"));  // its own 302, after the exit's report
    EXPECT_EQ("302:bob:m:1", a_->Ask("got meeting 1"));
    EXPECT_EQ("200:alice", a_->Ask("members m"));
    EXPECT_EQ("200:alice", b_->Ask("members m"));

    // The one who joined later was told of no earlier join.
    EXPECT_EQ("1", b_->Ask("count meeting"));
}

TEST_F(YtxHubServerTest, AKilledProcessIsSeenLeavingItsMeeting) {
    ASSERT_NO_FATAL_FAILURE(LogInBoth());
    ASSERT_NO_FATAL_FAILURE(BothJoinMeeting());

    ASSERT_EQ(128 + SIGKILL, b_->Process().Stop(SIGKILL));
    EXPECT_EQ("302:bob:m:1", a_->Ask("got meeting 1"));
    EXPECT_EQ("200:alice", a_->Ask("members m"));
}

TEST_F(YtxHubServerTest, ASecondLoginInAnotherProcessKicksTheFirst) {
    ASSERT_EQ("200", a_->Ask("login alice"));
    ASSERT_EQ("200", b_->Ask("login alice"));
    const std::string kicked = std::to_string(ytx::kErrKicked);
    EXPECT_EQ("2:" + kicked, a_->Ask("got state 1"));
    EXPECT_EQ(kicked, a_->Ask("enter r"));
    EXPECT_EQ("200", b_->Ask("enter r"));
}

}  // namespace
