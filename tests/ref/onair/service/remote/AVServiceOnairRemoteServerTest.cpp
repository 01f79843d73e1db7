// A remote stream over the real media library: the anchor, a peer of the core-library layer, is on air in the media
// room; the viewer's room entry announces the anchor's stream, the service fires its added event, the client pulls it
// through the library's core road, and the anchor's frames reach OnVideoDataIncoming as 32-bit pixels; the room's
// exit stops the pull.
#include <algorithm>
#include <mutex>

#include "avcore/AvCorePeer.h"
#include "ref/onair/service/AVServiceOnairFixture.h"

namespace {

using namespace avonair;

using AVServiceOnairRemote = AVServiceOnairTest;

// What the service told the client, in order, and the frames it handed over.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> frames;  // "user WxH size first-byte"

    void Add(std::string text) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(text));
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::vector<std::string> Frames() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceOnairRemote, AStreamAPeerPublishesIsAnnouncedPulledAndItsFramesReachTheClient) {
    ASSERT_NO_FATAL_FAILURE(LoginAndStart());
    auto anchor = avcore::AvCoreHub::Instance().AddPeer("anchor");
    ASSERT_EQ(0, anchor->Login(kMediaServers, 77));
    ASSERT_EQ(0, anchor->Publish(5));

    Seen seen;
    av->OnRemoteCameraAdded += [&](std::string streamId) { seen.Add("camera+ " + streamId); };
    av->OnDeviceOpened += [&](int bit) { seen.Add("opened " + std::to_string(bit)); };
    av->OnFirstRemoteFrame += [&](std::string user, int, int) { seen.Add("first " + user); };
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* record) {
        const auto* f = record->frame;
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.frames.push_back(record->userId + " " + std::to_string(f->width) + "x" + std::to_string(f->height) + " " +
                              std::to_string(f->size) + " " + std::to_string(f->format));
    };

    Live(kApplyPath, kOneStream);
    Live(kLeavePath, kOk);
    Live(kEnterPath, kEnterMeeting);
    // The entry announces the anchor's stream; once the room is entered, the client pulls it.
    Result entered = EnterRoom();
    ASSERT_EQ(entered.code, 0) << entered.text;
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return !seen.Events().empty();
    }));
    ASSERT_EQ(seen.Events(), (std::vector<std::string>{"camera+ s-anchor"}));
    av->OpenRemoteCamera("s-anchor", NS_VelkanliveSdk::LIVE_STREAM_TC_ORIGINAL,
                         [&](int code, std::string text, std::string id) {
                             seen.Add("open " + std::to_string(code) + " '" + text + "' " + id);
                         });
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return seen.Events().size() >= 3;
    })) << ::testing::PrintToString(seen.Events());
    EXPECT_EQ(seen.Events(), (std::vector<std::string>{"camera+ s-anchor", "open 0 '' s-anchor", "opened 1"}));
    EXPECT_EQ(av->GetRemoteStreamIndex("anchor"), av->RemoteStreams().at("s-anchor").index);
    const auto plays = avcore::AvCoreHub::Instance().CallsOf("StartPlay");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays.at(0).args.at(0), "5");

    // The anchor's frames reach the client as 32-bit pixels of the stream's size.
    const std::string i420(4 * 2 * 3 / 2, '\x40');
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        anchor->SendVideo(5, 4, 2, i420);
        avcore::AvCoreHub::Instance().Drain();
        Retry(1);
        return seen.Frames().size() >= 2;
    }));
    const std::string expected = "anchor 4x2 32 " + std::to_string(NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32);
    for (const auto& frame : seen.Frames()) EXPECT_EQ(frame, expected);
    const auto events = seen.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "first anchor"), 1);

    // The exit closes every remote stream: the library stops playing it.
    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
    EXPECT_FALSE(av->HasRemoteStream());
    EXPECT_EQ(avcore::AvCoreHub::Instance().CallsOf("StopPlay").size(), 1u);
}

}  // namespace
