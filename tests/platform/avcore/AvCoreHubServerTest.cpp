// Two processes of the core library's layer meet through the loopback hub server: a frame and a PCM block published
// by one are played byte for byte by the other, a live message sent five times under one id arrives once, and a
// killed process is seen leaving the room.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/HubProcesses.h"

namespace {

using vktest::HubProcesses;

class AvCoreHubServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hub_.StartServer()) << hub_.Logs();
        ASSERT_NE(nullptr, anchor_ = hub_.StartChild("anchor", VK_AVCORE_CHILD));
        ASSERT_NE(nullptr, viewer_ = hub_.StartChild("viewer", VK_AVCORE_CHILD));
        ASSERT_EQ("0", anchor_->Ask("login 7"));
        ASSERT_EQ("0", viewer_->Ask("login 7"));
    }
    void TearDown() override {
        if (HasFailure()) {
            ADD_FAILURE() << hub_.Logs();
        }
    }

    HubProcesses hub_{VK_HUB_SERVER};
    vktest::DrivenChild* anchor_ = nullptr;
    vktest::DrivenChild* viewer_ = nullptr;
};

TEST_F(AvCoreHubServerTest, AFrameAndAPcmBlockPublishedInOneProcessArePlayedByteForByteInTheOther) {
    ASSERT_EQ("0", anchor_->Ask("publish 501"));
    ASSERT_EQ("0", viewer_->Ask("play 501"));
    const std::string frame = HubProcesses::AfterOk(anchor_->Ask("video 1"));
    const std::string pcm = HubProcesses::AfterOk(anchor_->Ask("audio 2"));
    const std::string second = HubProcesses::AfterOk(anchor_->Ask("video 3"));
    EXPECT_EQ(frame + " " + second, viewer_->Ask("got video 2"));
    EXPECT_EQ(pcm, viewer_->Ask("got audio 1"));
    // The publisher does not hear itself.
    EXPECT_EQ("0", anchor_->Ask("count video"));
}

TEST_F(AvCoreHubServerTest, ALiveMessageSentFiveTimesUnderOneIdArrivesOnce) {
    ASSERT_EQ("0", anchor_->Ask("publish 501"));
    ASSERT_EQ("0", viewer_->Ask("play 501"));
    ASSERT_EQ("0", anchor_->Ask("live 5 question-1"));
    const std::string marker =
        HubProcesses::AfterOk(anchor_->Ask("audio 9"));  // sent after the five: arrives after them
    EXPECT_EQ(marker, viewer_->Ask("got audio 1"));
    EXPECT_EQ("1", viewer_->Ask("count live"));
    EXPECT_EQ("question-1", viewer_->Ask("got live 1"));
}

TEST_F(AvCoreHubServerTest, AKilledProcessIsSeenLeavingTheRoom) {
    const std::string anchor = anchor_->Ask("identity");
    const std::string viewer = viewer_->Ask("identity");
    ASSERT_NE(anchor, viewer);
    const std::string both = anchor < viewer ? anchor + "," + viewer : viewer + "," + anchor;
    EXPECT_EQ(both, anchor_->Ask("members 7 2"));

    ASSERT_EQ(128 + SIGKILL, viewer_->Process().Stop(SIGKILL));
    EXPECT_EQ(anchor, anchor_->Ask("members 7 1"));
}

}  // namespace
