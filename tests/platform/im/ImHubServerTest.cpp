// Two processes of the IM layer meet through the loopback hub server: group messages with the sender the server
// knows, a second login in another process that kicks the first, a killed process seen leaving its group, and a hub
// server that goes and comes back, heard through the network-status listener and rejoined.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/HubProcesses.h"

namespace {

class ImHubServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hub_.StartServer()) << hub_.Logs();
        ASSERT_NE(nullptr, a_ = hub_.StartChild("a", VK_IM_CHILD));
        ASSERT_NE(nullptr, b_ = hub_.StartChild("b", VK_IM_CHILD));
    }
    void TearDown() override {
        if (HasFailure()) {
            ADD_FAILURE() << hub_.Logs();
        }
    }

    // The signature the platform issues for an IM identifier.
    std::string Sign(const std::string& identifier) { return hub_.Server().Signature("im", identifier); }

    vktest::HubProcesses hub_{VK_HUB_SERVER};
    vktest::DrivenChild* a_ = nullptr;
    vktest::DrivenChild* b_ = nullptr;
};

TEST_F(ImHubServerTest, GroupMessagesReachTheOtherProcessUnderTheSenderTheServerKnows) {
    ASSERT_EQ("0", a_->Ask("login alice " + Sign("alice")));
    ASSERT_EQ("0", a_->Ask("join g"));
    ASSERT_EQ("0", b_->Ask("login bob " + Sign("bob")));
    ASSERT_EQ("0", b_->Ask("join g"));
    EXPECT_EQ("tips:1:g:2", a_->Ask("messages 1"));
    EXPECT_EQ("alice,bob", b_->Ask("members g"));

    ASSERT_EQ("0", b_->Ask("send g hello"));
    ASSERT_EQ("0", b_->Ask("send-user alice psst"));
    EXPECT_EQ("bob:hello | bob:psst", a_->Ask("messages 2"));

    // A peer of the first process hears the second's group message too.
    ASSERT_EQ("0", a_->Ask("peer-login carol " + Sign("carol")));
    ASSERT_EQ("0", a_->Ask("peer-join g"));
    ASSERT_EQ("0", b_->Ask("send g again"));
    EXPECT_EQ("bob:again", a_->Ask("peer-messages 1"));
}

TEST_F(ImHubServerTest, ASecondLoginInAnotherProcessKicksTheFirst) {
    ASSERT_EQ("0", a_->Ask("login alice " + Sign("alice")));
    ASSERT_EQ("0", b_->Ask("login alice " + Sign("alice")));
    EXPECT_EQ("1", a_->Ask("kicked"));
    EXPECT_EQ("6208", a_->Ask("send-user bob hi"));
    EXPECT_EQ("0", b_->Ask("send-user alice still-here"));
    EXPECT_EQ("alice:still-here", b_->Ask("messages 1"));
}

TEST_F(ImHubServerTest, AKilledProcessIsSeenLeavingItsGroup) {
    ASSERT_EQ("0", a_->Ask("login alice " + Sign("alice")));
    ASSERT_EQ("0", a_->Ask("join g"));
    ASSERT_EQ("0", b_->Ask("login bob " + Sign("bob")));
    ASSERT_EQ("0", b_->Ask("join g"));
    EXPECT_EQ("tips:1:g:2", a_->Ask("messages 1"));

    ASSERT_EQ(128 + SIGKILL, b_->Process().Stop(SIGKILL));
    EXPECT_EQ("tips:2:g:1", a_->Ask("messages 1"));
    EXPECT_EQ("alice", a_->Ask("members g"));
}

TEST_F(ImHubServerTest, AHubThatGoesIsHeardAsALostConnectionAndEachProcessIsBackInItsGroupWithIt) {
    ASSERT_EQ("0", a_->Ask("login alice " + Sign("alice")));
    ASSERT_EQ("0", a_->Ask("join g"));
    ASSERT_EQ("0", b_->Ask("login bob " + Sign("bob")));
    ASSERT_EQ("0", b_->Ask("join g"));
    EXPECT_EQ("tips:1:g:2", a_->Ask("messages 1"));

    ASSERT_TRUE(hub_.RestartServer()) << hub_.Logs();
    // Each process hears its connection go and come back, signed in and in its group again.
    EXPECT_EQ("1 | 0", a_->Ask("network 2"));
    EXPECT_EQ("1 | 0", b_->Ask("network 2"));
    ASSERT_EQ("0", b_->Ask("send g again"));
    EXPECT_EQ("bob:again", a_->Ask("skip-to bob:again"));
    ASSERT_EQ("0", a_->Ask("send g back"));
    EXPECT_EQ("alice:back", b_->Ask("skip-to alice:back"));
    EXPECT_EQ("alice,bob", a_->Ask("members g"));
}

}  // namespace
