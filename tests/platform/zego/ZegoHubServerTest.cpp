// Processes of the Zego layer meet through the loopback hub server: one process's streams are announced to and played
// by another with their frames (byte for byte) and side information, a killed publisher's streams end for the others,
// and a player that stops reading loses only frames, counted in the server's log, while a third keeps playing.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/HubProcesses.h"

namespace {

using vktest::HubProcesses;

class ZegoHubServerTest : public ::testing::Test {
protected:
    void StartAll(const std::vector<std::string>& serverArgs = {}) {
        ASSERT_TRUE(hub_.StartServer(serverArgs)) << hub_.Logs();
        ASSERT_NE(nullptr, anchor_ = hub_.StartChild("anchor", VK_ZEGO_CHILD));
        ASSERT_NE(nullptr, viewer_ = hub_.StartChild("viewer", VK_ZEGO_CHILD));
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

TEST_F(ZegoHubServerTest, AStreamOfOneProcessIsPlayedByTheOtherWithItsFramesAndSideInformation) {
    StartAll();
    ASSERT_EQ("0", anchor_->Ask("peer-login anchor room1"));
    ASSERT_EQ("0", anchor_->Ask("peer-publish cam"));
    ASSERT_EQ("OnInitSDK 0", viewer_->Ask("start viewer"));
    EXPECT_EQ("OnLoginRoom 0 room1 [cam@anchor]", viewer_->Ask("login room1"));
    ASSERT_EQ("OnPlayStateUpdate 0 cam", viewer_->Ask("play cam"));

    const std::string last = HubProcesses::AfterOk(anchor_->Ask("peer-frames cam 0 3 64 36"));
    EXPECT_EQ("3 " + last, viewer_->Ask("rendered cam 3"));
    ASSERT_EQ("0", anchor_->Ask("peer-side cam quiz"));
    EXPECT_EQ("OnRecvMediaSideInfo cam \\x00\\x00\\x03\\xecquiz", viewer_->Ask("line OnRecvMediaSideInfo"));

    // A stream published later is announced to the room.
    ASSERT_EQ("0", anchor_->Ask("peer-publish screen"));
    EXPECT_EQ("OnStreamUpdated 2001 room1 [screen@anchor]", viewer_->Ask("line OnStreamUpdated"));
}

TEST_F(ZegoHubServerTest, TheClientsCameraStreamIsPlayedByAPeerOfAnotherProcess) {
    StartAll();
    ASSERT_EQ("OnInitSDK 0", viewer_->Ask("start presenter"));
    ASSERT_EQ("OnLoginRoom 0 room1 []", viewer_->Ask("login room1"));
    ASSERT_EQ("OnPublishStateUpdate 0 live", viewer_->Ask("publish live").substr(0, 27));
    ASSERT_EQ("0", anchor_->Ask("peer-login watcher room1"));
    ASSERT_EQ("0", anchor_->Ask("peer-play live"));
    EXPECT_EQ("3", anchor_->Ask("peer-count live 3"));
}

TEST_F(ZegoHubServerTest, AKilledPublishersStreamsEndForTheOthers) {
    StartAll();
    ASSERT_EQ("0", anchor_->Ask("peer-login anchor room1"));
    ASSERT_EQ("0", anchor_->Ask("peer-publish cam"));
    ASSERT_EQ("OnInitSDK 0", viewer_->Ask("start viewer"));
    ASSERT_EQ("OnLoginRoom 0 room1 [cam@anchor]", viewer_->Ask("login room1"));

    ASSERT_EQ(128 + SIGKILL, anchor_->Process().Stop(SIGKILL));
    EXPECT_EQ("OnStreamUpdated 2002 room1 [cam@anchor]", viewer_->Ask("line OnStreamUpdated"));
}

TEST_F(ZegoHubServerTest, AStuckPlayerLosesOnlyFramesCountedInTheServersLogAndStallsNoOne) {
    StartAll({"--frame-queue-bytes", "1000000"});
    vktest::DrivenChild* third = hub_.StartChild("third", VK_ZEGO_CHILD);
    ASSERT_NE(nullptr, third);
    ASSERT_EQ("0", anchor_->Ask("peer-login anchor room1"));
    ASSERT_EQ("0", anchor_->Ask("peer-publish cam"));
    for (auto [child, user] : {std::pair{viewer_, "stuck"}, std::pair{third, "third"}}) {
        ASSERT_EQ("0", child->Ask(std::string("peer-login ") + user + " room1"));
        ASSERT_EQ("0", child->Ask("peer-play cam"));
    }

    // Reads nothing from now on. What the sockets between the server and it hold (some MB) and its queue at the
    // server fill up long before the frames end.
    ASSERT_TRUE(viewer_->Process().Signal(SIGSTOP));
    const std::string last = HubProcesses::AfterOk(anchor_->Ask("peer-frames cam 0 48 640 360", 60'000));
    EXPECT_EQ("seen", third->Ask("peer-seen cam " + last).substr(0, 4)) << third->Log();
    EXPECT_TRUE(hub_.Server().WaitForLog("(pid " + std::to_string(viewer_->Pid()) + ") does not keep up"));
}

}  // namespace
