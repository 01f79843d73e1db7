// The Zego adapter's event handling: the reconnect wait on the manual clock, publish and play results, statistics,
// relay states, rendered frames, side information and the media player's events, each as the IMergeCallback event
// the room engine receives.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/SystemStatus.h"
#include "libonair/LogCapture.h"
#include "libonair/liveMerge/ZegoAdapterFixture.h"
#include "support/ProcFixture.h"
#include "util/CUtils.h"
#include "win/Clock.h"
#include "zego/LiveRoom.h"

namespace onair_test {
namespace {

using ZegoAdapterEventsTest = ZegoAdapterTest;

// Drives the reconnect wait to the point where its worker blocks in a timed wait again.
void WaitForWaiter(win::ManualClock& clock, size_t baseline) { ASSERT_TRUE(clock.WaitForBlocked(baseline + 1)); }

// The wait lasts 20 seconds. A reconnect at 18 seconds ends it without an event, and it leaves the
// adapter ready for another wait.
TEST_F(ZegoAdapterEventsTest, AReconnectWithinTwentySecondsRaisesNothing) {
    win::ScopedManualClock clock;
    // Counts the threads already blocked on the clock, so that one more means the reconnect worker
    // has begun to wait.
    const size_t baseline = clock->BlockedCount();
    adapter->OnTempBroken(1, "room1");
    // The clock may move only once the worker is waiting; an earlier advance could pass before the
    // worker had taken its start time.
    WaitForWaiter(*clock, baseline);
    clock->Advance(18'000);
    WaitForWaiter(*clock, baseline);
    adapter->OnReconnect(0, "room1");
    // Once the worker has ended, no late event can follow, so the check for an empty list is
    // final.
    peer->JoinWorkers();
    EXPECT_TRUE(Events("onDisconnect").empty());
    // The wait is over: a new broken notice starts a new one.
    adapter->OnTempBroken(1, "room1");
    // A worker left over from the first wait would show here as a count other than 1.
    EXPECT_EQ(peer->RunningWorkers(), 1u);
    adapter->OnReconnect(0, "room1");
    peer->JoinWorkers();
}

// Walks up to the limit: nine steps of 2,000 ms and one of 1,999 make 19,999 ms without an event,
// and the last millisecond raises it.
TEST_F(ZegoAdapterEventsTest, NoReconnectRaisesOneDisconnectAfterTwentySeconds) {
    win::ScopedManualClock clock;
    const size_t baseline = clock->BlockedCount();
    adapter->OnTempBroken(1, "room1");
    WaitForWaiter(*clock, baseline);
    adapter->OnTempBroken(1, "room1");  // during the wait: logged only
    // The second notice neither starts another worker nor, as the timing below shows, restarts the
    // 20 seconds.
    EXPECT_EQ(peer->RunningWorkers(), 1u);
    for (int step = 0; step < 9; ++step) {
        clock->Advance(2'000);
        // After each step the worker must wake, find time left and block again before the clock
        // moves on.
        WaitForWaiter(*clock, baseline);
    }
    clock->Advance(1'999);
    WaitForWaiter(*clock, baseline);
    EXPECT_TRUE(Events("onDisconnect").empty());
    clock->Advance(1);
    // The worker ends at 20,000 ms instead of blocking again, so the test joins it rather than
    // waiting for a waiter.
    peer->JoinWorkers();
    EXPECT_EQ(Events("onDisconnect").size(), 1u);
}

// The clock is not advanced here, so a destructor that sat out the remaining time would hang.
TEST_F(ZegoAdapterEventsTest, DestructionDuringTheWaitReturnsAtOnce) {
    win::ScopedManualClock clock;
    const size_t baseline = clock->BlockedCount();
    adapter->OnTempBroken(1, "room1");
    WaitForWaiter(*clock, baseline);
    // The peer refers to the adapter and so goes first. With the adapter gone, TearDown skips its
    // own uninit.
    peer.reset();
    adapter.reset();
    EXPECT_TRUE(callback.EventsOf("onDisconnect").empty());
}

// No clock is moved: unlike a broken connection, the vendor's disconnect has no waiting time
// before the event.
TEST_F(ZegoAdapterEventsTest, TheVendorsDisconnectRaisesAtOnce) {
    StartInRoom();
    Hub().Client().InjectDisconnect(3);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(Events("onDisconnect").size(), 1u);
}

std::string Base64Json(const std::string& info) { return vklive::CUtils::base64_decode(info); }

// Maps the publish type to the "t" of the stream info: 4|1 gives 1, 1 alone gives 5, 8 gives 2, 16
// gives 3 and 32 gives 4. Type 0 leaves "t" out.
TEST_F(ZegoAdapterEventsTest, TheFirstPublishSuccessRaisesTheStreamInfo) {
    // Channel 0 is the main publish record and 1 the auxiliary one; -1 leaves the stream in
    // neither.
    struct Case {
        int channel;
        int type;
        std::string json;
    };
    const Case cases[] = {
        {0, 4 | 1, R"({"u":"u1","t":1,"s":"sid"})"}, {0, 1, R"({"u":"u1","t":5,"s":"sid"})"},
        {1, 8, R"({"u":"u1","t":2,"s":"sid"})"},     {1, 16, R"({"u":"u1","t":3,"s":"sid"})"},
        {1, 32, R"({"u":"u1","t":4,"s":"sid"})"},    {0, 0, R"({"u":"u1","s":"sid"})"},
        {-1, 0, R"({"u":"u1","s":"sid"})"},
    };
    StartInRoom();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json + " channel " + std::to_string(c.channel));
        callback.Clear();
        // Takes the stream out of the book and blanks both records, so that each case sees its
        // success as the first one.
        peer->Book().DelStreamInfo("sid");
        peer->SetPublishRecord(0, 0, "", false);
        peer->SetPublishRecord(1, 0, "", false);
        if (c.channel >= 0) {
            peer->SetPublishRecord(c.channel, c.type, "sid", true);
        }
        Hub().Client().InjectPublishState("sid", 0);
        // The same success again: the stream is filed by now if a record held it, and then nothing
        // more is raised.
        Hub().Client().InjectPublishState("sid", 0);
        ASSERT_TRUE(Hub().Drain());
        const auto raised = callback.EventsOf("onStartPublish");
        // A stream of neither publish record is not filed, so each success of it raises again.
        ASSERT_EQ(raised.size(), c.channel >= 0 ? 1u : 2u);
        EXPECT_EQ(raised[0].id, "sid");
        EXPECT_EQ(raised[0].code, 0);
        // The event's text is the JSON in base64, so it is decoded before the comparison.
        EXPECT_EQ(Base64Json(raised[0].text), c.json);
        EXPECT_EQ(peer->Book().GetStreamInfo("sid") != nullptr, c.channel >= 0);
    }
}

// The failure code 7 is passed on unchanged. The first result settles the record's wait for a
// state, so the repeated failure stays silent.
TEST_F(ZegoAdapterEventsTest, AFailedFirstPublishStateRaisesItsCodeOnce) {
    StartInRoom();
    peer->SetPublishRecord(1, 8, "screen", true);
    Hub().Client().InjectPublishState("screen", 7);
    Hub().Client().InjectPublishState("screen", 7);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(Events("onStartPublish"), std::vector<std::string>{"screen 7"});
}

TEST_F(ZegoAdapterEventsTest, PlayStatesActivateOrDropTheStream) {
    StartInRoom();
    VKLiveMergeInter::STREAM_INFO info;
    info.streamId = "remote";
    peer->Book().UpdateStreamInfo(info);
    // The vendor's code is not passed on: a failed play is raised as -34, and the stream is
    // dropped from the book.
    Hub().Client().InjectPlayState("remote", 1);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(Events("onPlayState"), std::vector<std::string>{"remote -34"});
    EXPECT_EQ(peer->Book().GetStreamInfo("remote"), nullptr);
    // The stream is no longer in the book at this point, yet a success still raises its event and
    // activates both audio and video.
    Hub().Client().InjectPlayState("remote", 0);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(Events("onPlayState").back(), "remote 0");
    EXPECT_EQ(Hub().CallsOf("ActivateAudioPlayStream")[0].args, (std::vector<std::string>{"remote", "true"}));
    EXPECT_EQ(Hub().CallsOf("ActivateVideoPlayStream")[0].args, (std::vector<std::string>{"remote", "true", "-1"}));
}

TEST_F(ZegoAdapterEventsTest, StatisticsCarryTheNamedFieldsAndWarnOncePerFifteenSeconds) {
    vktest::ProcFixture proc;
    // The first four numbers are user, nice, system and idle time: 95 busy out of 100 gives the 95
    // percent expected as system CPU.
    proc.Stat("95 0 0 5 0 0 0 0");
    VKLIVE_COMMON::SystemStatus status(proc.root);
    peer->SetSystemStatus(&status);
    win::ScopedManualClock clock;
    LogCapture log;
    ZEGO::AV::ZegoPublishQuality quality;
    // The fractions are cut off, not rounded: 15.7 becomes 15, 800.2 becomes 800 and 64.9 becomes
    // 64.
    quality.videoFps = 15.7;
    quality.videoKbps = 800.2;
    quality.audioFps = 50;
    quality.audioKbps = 64.9;
    quality.rtt = 300;
    quality.pktLostRate = 2;
    quality.width = 640;
    quality.height = 360;
    adapter->OnPublishQualityUpdate("sid", quality);
    const auto stats = callback.EventsOf("onStreamStat");
    ASSERT_EQ(stats.size(), 1u);
    // upLoss, 0, app CPU, system CPU, rtt, 0, 0; then the entry.
    const std::string text = stats[0].text;
    EXPECT_EQ(text.substr(0, 2), "2,");
    // Matches from the system CPU on, since the app CPU in front of it is the test process's own
    // load and varies.
    EXPECT_NE(text.find(",95,300,0,0,"), std::string::npos) << text;
    EXPECT_NE(text.find("sid:0,640,360,15,800,50,64"), std::string::npos) << text;
    EXPECT_EQ(log.Count("zego push stream static"), 1u);
    EXPECT_TRUE(log.Contains("SysCpu:95,"));
    adapter->OnPublishQualityUpdate("sid", quality);
    // 14,999 ms after the first log line a further one is still held back; at 15,000 ms it is
    // written.
    clock->Advance(14'999);
    adapter->OnPublishQualityUpdate("sid", quality);
    EXPECT_EQ(log.Count("zego push stream static"), 1u);
    clock->Advance(1);
    adapter->OnPublishQualityUpdate("sid", quality);
    EXPECT_EQ(log.Count("zego push stream static"), 2u);
    quality.rtt = 20;
    // More than 15 seconds pass, so it is the low rtt that keeps the log silent.
    clock->Advance(20'000);
    adapter->OnPublishQualityUpdate("sid", quality);
    EXPECT_EQ(log.Count("zego push stream static"), 2u);
    // Five updates give five events: the interval limits the log line, not the statistics.
    EXPECT_EQ(callback.EventsOf("onStreamStat").size(), 5u);
}

TEST_F(ZegoAdapterEventsTest, ARunningRelayStartsTheMediaFileOnce) {
    StartInRoom();
    ASSERT_TRUE(ZEGO::MEDIAPLAYER::InitWithType(0, 0));
    peer->SetMedia("/nonexistent/clip.mp4", true, false);
    // The file belongs to the auxiliary stream "media", and the relay state has to name that
    // stream.
    peer->SetPublishRecord(1, 32, "media", false);
    LogCapture log;
    // Neither notice may start the file: the first has the running state 1 but names another
    // stream, the second names the right stream but has state 2.
    Hub().Client().InjectRelayState("camera", "rtmp://127.0.0.1/live/a", 1);
    Hub().Client().InjectRelayState("media", "rtmp://127.0.0.1/live/b", 2);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(CallCount("Start"), 0u);
    Hub().Client().InjectRelayState("media", "rtmp://127.0.0.1/live/b", 1);
    // The repeated running state must not start the file from the beginning again.
    Hub().Client().InjectRelayState("media", "rtmp://127.0.0.1/live/b", 1);
    ASSERT_TRUE(Hub().Drain());
    ASSERT_EQ(CallCount("Start"), 1u);
    EXPECT_EQ(Hub().CallsOf("Start")[0].args[0], "/nonexistent/clip.mp4");
    EXPECT_EQ(CallCount("Resume"), 1u);
    EXPECT_TRUE(log.Contains("zego OnRelayCDNStateUpdate bStart media is true"));
}

// Four frames go in and two come out. "unknown" has no play record and the BGRA frame isn't I420,
// so both are dropped. The main publishing stream goes to the local callback, with an empty id and
// kind 4.
TEST_F(ZegoAdapterEventsTest, RenderedFramesWithPaddedStridesArriveTightWithTheirIdAndKind) {
    FrameLog local;
    FrameLog remote;
    adapter->SetLocalVideoCallback(&FrameLog::Callback, &local);
    adapter->SetRemoteVideoCallback(&FrameLog::Callback, &remote);
    // The record supplies the kind 8 that the remote callback receives for this stream.
    peer->AddPlayRecord("shared", 8, true, true);
    // 4 x 2 planes with strides 8 (Y) and 5 (U, V).
    std::vector<uint8_t> y(16), u(5), v(5);
    // The values tell where a byte came from: Y counts from 0, U from 100 and V from 200, padding
    // included.
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(100 + i);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(200 + i);
    unsigned char* planes[3] = {y.data(), u.data(), v.data()};
    int lengths[3] = {16, 5, 5};
    int strides[4] = {8, 5, 5, 0};
    adapter->OnVideoRenderCallback(planes, lengths, "shared", 4, 2, strides, ZEGO::AV::kPixelFormatI420);
    adapter->OnVideoRenderCallback(planes, lengths, "unknown", 4, 2, strides, ZEGO::AV::kPixelFormatI420);
    adapter->OnVideoRenderCallback(planes, lengths, "shared", 4, 2, strides, ZEGO::AV::kPixelFormatBGRA);
    adapter->OnVideoRenderCallback(planes, lengths, ZEGO::AV::kZegoVideoDataMainPublishingStream, 4, 2, strides,
                                   ZEGO::AV::kPixelFormatI420);
    EXPECT_EQ(remote.Entries(), std::vector<std::string>{"shared 8 4x2 12"});
    // Rows are copied without their padding: Y gives bytes 0 to 3 and, one stride later, 8 to 11,
    // and U and V give two bytes each. That makes 8 + 2 + 2 = 12.
    const std::vector<uint8_t> tight = {0, 1, 2, 3, 8, 9, 10, 11, 100, 101, 200, 201};
    EXPECT_EQ(remote.Data()[0], tight);
    EXPECT_EQ(local.Entries(), std::vector<std::string>{" 4 4x2 12"});
}

// Builds a message as it arrives: a 4-byte type in network byte order, a 16-byte id filled up with
// NULs, then the payload. An id longer than 16 bytes would be cut.
std::string SideMessage(const std::string& id, const std::string& payload) {
    std::string message(4, '\0');
    const uint32_t type = htonl(1004);
    std::memcpy(message.data(), &type, 4);
    std::string padded = id;
    padded.resize(16, '\0');
    return message + padded + payload;
}

TEST_F(ZegoAdapterEventsTest, EachSideInformationIdIsDeliveredOnce) {
    LogCapture log;
    win::ScopedManualClock clock;
    auto send = [&](const std::string& message) {
        adapter->OnRecvMediaSideInfo("s1", reinterpret_cast<const unsigned char*>(message.data()),
                                     static_cast<int>(message.size()));
    };
    const std::string first = SideMessage("id-1", "hello");
    send(first);
    send(first);
    send(first);
    // Ids that agree up to a NUL byte are still two ids.
    send(SideMessage(std::string("ab\0x", 4), "one"));
    // The explicit length 4 keeps the byte after the NUL, which is where the two ids differ.
    // Comparing them as C strings would take this one for a repeat.
    send(SideMessage(std::string("ab\0y", 4), "two"));
    // Too short, and another type: dropped.
    send(first.substr(0, 15));
    std::string other = first;
    // Turns the type's last byte from 0xEC into 5, so 1004 becomes 773, while the id and the
    // payload stay the same.
    other[3] = 5;
    send(other);
    // The code is the length of the payload without the 20 bytes before it: 5 for "hello", 3 for
    // "one".
    EXPECT_EQ(Events("onRecvCustem"), (std::vector<std::string>{"s1 5 hello", "s1 3 one", "s1 3 two"}));
    // Three sends of the first message are one delivery and two logged repeats.
    EXPECT_EQ(log.Count("zego uuid is equals"), 2u);
    // The first eight id bytes in hex: "id-1" is 69 64 2d 31, followed by the NUL filling.
    EXPECT_TRUE(log.Contains("uuid='69642d3100000000"));
    // A minute later the id is forgotten; leaving the room forgets every id.
    clock->Advance(60'001);
    // The clock stands 60,001 ms after the first delivery, so the same id now counts as new and
    // makes a fourth event.
    send(first);
    EXPECT_EQ(Events("onRecvCustem").size(), 4u);
}

// The file name and both flags are set directly before each event, so the rows don't depend on one
// another.
TEST_F(ZegoAdapterEventsTest, MediaPlayerEvents) {
    struct Case {
        std::string event;
        bool player;
        bool stopping;
        std::vector<std::string> raised;  // "entry file code"
        // The expected media state, with 9 for rows where it isn't checked.
        int state;
    };
    // An end that nobody asked for is raised as onPlayMediaErr with code 0, while one during
    // stopping counts as a close. A close gives 0 with a player and -1 without. Error -6 raises
    // nothing, whereas -2 is passed on.
    const Case cases[] = {
        {"end", true, false, {"onPlayMediaErr clip 0"}, 0},
        {"end", true, true, {"onCloseMediaFile clip 0"}, 0},
        {"end", false, false, {"onPlayMediaErr clip 0"}, 9},
        {"end", false, true, {"onCloseMediaFile clip -1"}, 9},
        {"stop", true, false, {"onCloseMediaFile clip 0"}, 0},
        {"stop", false, false, {"onCloseMediaFile clip -1"}, 9},
        {"pause", true, false, {"onPauseMediaFile clip 0"}, 3},
        {"resume", true, false, {"onResumeMediaFile clip 0"}, 2},
        {"error -6", true, false, {}, 9},
        {"error -2", true, false, {"onPlayMediaErr clip -2"}, 9},
        {"load", true, false, {"onOpenMediaFile clip 0"}, 2},
        {"start", true, false, {}, 9},
        {"seek", true, false, {}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event + (c.player ? " with player" : " without player") + (c.stopping ? ", stopping" : ""));
        callback.Clear();
        peer->SetMedia("clip", c.player, c.stopping);
        // Marks the auxiliary channel as taken, so that the check at the end can see it freed.
        peer->SetSubDevice(true);
        if (c.event == "end") adapter->OnPlayEnd(0);
        if (c.event == "stop") adapter->OnPlayStop(0);
        if (c.event == "pause") adapter->OnPlayPause(0);
        if (c.event == "resume") adapter->OnPlayResume(0);
        if (c.event == "error -6") adapter->OnPlayError(-6, 0);
        if (c.event == "error -2") adapter->OnPlayError(-2, 0);
        if (c.event == "load") adapter->OnLoadComplete(0);
        if (c.event == "start") adapter->OnPlayStart(0);
        if (c.event == "seek") adapter->OnSeekComplete(0, 1000, 0);
        std::vector<std::string> raised;
        for (const auto& e : callback.Events()) {
            raised.push_back(e.name + " " + e.id + " " + std::to_string(e.code));
        }
        EXPECT_EQ(raised, c.raised);
        if (c.state != 9) {
            EXPECT_EQ(peer->MediaState(), c.state);
        }
        // The release of the channel is checked for rows with a player; for the others nothing is
        // claimed.
        if ((c.event == "end" || c.event == "stop") && c.player) {
            EXPECT_FALSE(peer->SubDeviceOpen());
        }
    }
}

}  // namespace
}  // namespace onair_test
