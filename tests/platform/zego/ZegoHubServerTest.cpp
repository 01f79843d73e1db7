// Processes of the Zego layer meet through the loopback hub server: one process's streams are announced to and played
// by another with their frames (byte for byte) and side information, one process's camera reaches another frame by
// frame and its screen share as the picture its X server shows, a killed publisher's streams end for the others, and
// a player that stops reading loses only frames, counted in the server's log, while a third keeps playing.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "support/HubProcesses.h"
#include "support/x11/XvfbDisplay.h"

// Xlib's macros (None, Bool, ...) clash with gtest's names: its headers come last.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace {

using vktest::HubProcesses;

// The "key=value" fields of an answer.
std::map<std::string, long> Fields(const std::string& answer) {
    std::map<std::string, long> fields;
    std::istringstream words(answer);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) {
            fields[word.substr(0, equals)] = std::strtol(word.c_str() + equals + 1, nullptr, 10);
        }
    }
    return fields;
}

// Whether each channel of the RRGGBB text lies within `tolerance` of the colour's.
bool Near(const std::string& hex, uint32_t colour, int tolerance = 24) {
    const uint32_t seen = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(static_cast<int>((seen >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) >
            tolerance) {
            return false;
        }
    }
    return hex.size() == 6;
}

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
    ASSERT_EQ("ok", viewer_->Ask("camera \\\\?\\synthetic#cam 320 180 15"));
    ASSERT_EQ("OnInitSDK 0", viewer_->Ask("start presenter"));
    ASSERT_EQ("OnLoginRoom 0 room1 []", viewer_->Ask("login room1"));
    ASSERT_EQ("OnPublishStateUpdate 0 live", viewer_->Ask("publish live").substr(0, 27));
    ASSERT_EQ("0", anchor_->Ask("peer-login watcher room1"));
    ASSERT_EQ("0", anchor_->Ask("peer-play live"));
    EXPECT_EQ("3", anchor_->Ask("peer-count live 3"));
}

TEST_F(ZegoHubServerTest, ANumberedCameraOfOneProcessReachesTheViewerProcessFrameByFrame) {
    StartAll();
    ASSERT_EQ("ok", anchor_->Ask("camera \\\\?\\synthetic#numbered 320 240 15"));
    ASSERT_EQ("OnInitSDK 0", anchor_->Ask("start anchor"));
    ASSERT_EQ("OnLoginRoom 0 room1 []", anchor_->Ask("login room1"));
    ASSERT_EQ("OnPublishStateUpdate 0 cam", anchor_->Ask("publish cam").substr(0, 26));
    ASSERT_EQ("OnInitSDK 0", viewer_->Ask("start viewer"));
    ASSERT_EQ("OnLoginRoom 0 room1 [cam@anchor]", viewer_->Ask("login room1"));
    ASSERT_EQ("OnPlayStateUpdate 0 cam", viewer_->Ask("play cam"));

    // Two seconds of the camera: every frame the camera's (its code readable), in order, and every one missing a frame
    // the viewer's render thread counted as dropped.
    const std::string answer = viewer_->Ask("numbers cam 30");
    std::map<std::string, long> numbers = Fields(answer);
    EXPECT_GE(numbers["frames"], 30) << answer;
    EXPECT_EQ(numbers["unreadable"], 0) << answer;
    EXPECT_EQ(numbers["backwards"], 0) << answer;
    EXPECT_EQ(numbers["gaps"], numbers["dropped"]) << answer;
    EXPECT_GE(numbers["last"] - numbers["first"] + 1, 30) << answer;
}

TEST_F(ZegoHubServerTest, TheScreenShareOfAnXServerArrivesAsThePictureItShows) {
    vktest::XvfbDisplay* x = vktest::XvfbDisplay::Get();
    ASSERT_NE(x, nullptr) << vktest::XvfbDisplay::LastError();
    // Four quadrants of the 1920 x 1080 screen.
    Display* display = x->Connection();
    const Window root = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root, 0, nullptr);
    const struct {
        int x, y;
        uint32_t colour;
    } quadrants[] = {{0, 0, 0xFF0000}, {960, 0, 0x00FF00}, {0, 540, 0x0000FF}, {960, 540, 0xFFFFFF}};
    for (const auto& q : quadrants) {
        XSetForeground(display, gc, q.colour);
        XFillRectangle(display, root, gc, q.x, q.y, 960, 540);
    }
    XFreeGC(display, gc);
    XSync(display, False);

    ASSERT_TRUE(hub_.StartServer()) << hub_.Logs();
    ASSERT_NE(nullptr, anchor_ = hub_.StartChild("anchor", VK_ZEGO_CHILD, {"DISPLAY=" + x->Name()}));
    ASSERT_NE(nullptr, viewer_ = hub_.StartChild("viewer", VK_ZEGO_CHILD));
    ASSERT_EQ("OnInitSDK 0", anchor_->Ask("start anchor"));
    ASSERT_EQ("OnLoginRoom 0 room1 []", anchor_->Ask("login room1"));
    ASSERT_EQ("OnPublishStateUpdate 0 share", anchor_->Ask("share-screen share").substr(0, 28));
    ASSERT_EQ("OnInitSDK 0", viewer_->Ask("start viewer"));
    ASSERT_EQ("OnLoginRoom 0 room1 [share@anchor]", viewer_->Ask("login room1"));
    ASSERT_EQ("OnPlayStateUpdate 0 share", viewer_->Ask("play share"));
    const std::string rendered = viewer_->Ask("rendered share 2");
    ASSERT_GE(std::atoi(rendered.c_str()), 2) << rendered;
    const std::string answer = viewer_->Ask("colours share 480,270 1440,270 480,810 1440,810");
    std::istringstream words(answer);
    std::string size;
    words >> size;
    EXPECT_EQ(size, "1920x1080") << answer;
    for (const auto& q : quadrants) {
        std::string hex;
        words >> hex;
        EXPECT_TRUE(Near(hex, q.colour)) << answer;
    }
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
