// The engine end to end through its door, against nginx on 127.0.0.1: a numbered synthetic camera and a tone
// microphone opened by the device manager reach the server as H.264 and AAC, every frame once and in order, with SEI
// user data inside the pictures' access units; a server that comes back within the retries gets the push again, one
// that is gone for good ends the push with its error answered once; UnInit leaves no thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "libonair/livecontrol/EnginePush.h"
#include "libonair/livecontrol/PushRecording.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

namespace {

using onair_test::LastLines;
using onair_test::Recording;
using onair_test::StreamOf;
using onair_test::WaitLog;

// 16 binary bytes holding 00 00 01, which the unit escapes so that no start code appears inside it.
constexpr uint8_t kIdentifier[16] = {'v', 'k', 0, 0, 1, 'u', 's', 'e', 'r', 0, 0, 3, 'd', 'a', 't', 'a'};

class LiveControlPushMediaTest : public onair_test::EnginePushTest {
protected:
    // A recording ends with its audio and video within 100 ms, holds whole-rate video and the tone.
    static void ExpectWholeRecording(const Recording& r) {
        ASSERT_EQ(r.lastPacketS.count("video"), 1u) << r.streams;
        ASSERT_EQ(r.lastPacketS.count("audio"), 1u) << r.streams;
        EXPECT_LE(std::fabs(r.lastPacketS.at("video") - r.lastPacketS.at("audio")), 0.1)
            << "video ends at " << r.lastPacketS.at("video") << " s, audio at " << r.lastPacketS.at("audio") << " s";
        ASSERT_GE(r.videoPts.size(), 30u);
        EXPECT_TRUE(std::is_sorted(r.videoPts.begin(), r.videoPts.end())) << "decoded frames advance";
        EXPECT_TRUE(std::is_sorted(r.videoDts.begin(), r.videoDts.end())) << "packet times never go back";
        const double span = r.videoPts.back() - r.videoPts.front();
        EXPECT_NEAR(static_cast<double>(r.videoPts.size() - 1) / span, 30.0, 3.0) << "frames per second decoded";
        EXPECT_NEAR(r.toneHz, kToneHz, 20.0);
    }
};

}  // namespace

TEST_F(LiveControlPushMediaTest, CameraAndMicrophoneReachTheServerFrameByFrameWithUserDataInThePictures) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    onair_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartCameraPush(server.AppUrl("rec") + "/camera", 2));
    EXPECT_TRUE(log.Contains("start streaming ... #type:camera,mic"));

    vktest::TempDir dir("probe");
    const std::string live =
        onair_test::Capture(dir, "live.txt",
                            {"ffprobe", "-v", "error", "-rw_timeout", "10000000", "-show_entries",
                             "stream=codec_name,width,height,r_frame_rate,sample_rate,channels:format_tags=encoder",
                             "-of", "default=nw=1", server.AppUrl("rec") + "/camera"});
    auto h264 = StreamOf(live, "h264");
    auto aac = StreamOf(live, "aac");
    ASSERT_FALSE(h264.empty()) << live;
    ASSERT_FALSE(aac.empty()) << live;
    EXPECT_EQ(h264["width"], std::to_string(kWidth));
    EXPECT_EQ(h264["height"], std::to_string(kHeight));
    EXPECT_NEAR(onair_test::Rate(h264["r_frame_rate"]), 30.0, 0.01) << h264["r_frame_rate"];
    EXPECT_EQ(aac["sample_rate"], "44100");
    EXPECT_EQ(aac["channels"], "2");
    EXPECT_NE(live.find("TAG:encoder="), std::string::npos) << "the onMetaData tag arrived: " << live;

    // 239 bytes (a payload size of 255: the size bytes 255, 0), zero runs among them.
    std::vector<uint8_t> payload(239, 0x5A);
    for (size_t i = 0; i + 3 < payload.size(); i += 40) payload[i] = payload[i + 1] = payload[i + 2] = 0;
    const std::string text(payload.begin(), payload.end());
    const char* name = reinterpret_cast<const char*>(kIdentifier);
    ASSERT_TRUE(WaitSent(30));
    for (int i = 0; i < 3; ++i) {
        engine().sendUserData(name, text.c_str(), static_cast<int>(payload.size()));
        ASSERT_TRUE(WaitSent(10));
    }
    ASSERT_TRUE(WaitSent(60));
    EXPECT_GT(engine().getPushBitrate(kCameraPush), 0.0);
    EXPECT_GE(engine().getDroppedFramesPercent(kCameraPush), 0.0);
    const NS_VelkanliveSdk::LocalVideoInfo* video = engine().getVideoInfo(1);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, kWidth);
    EXPECT_GT(video->fpsNum, 0) << "the rate the push sends";
    const NS_VelkanliveSdk::LocalAudioInfo* audio = engine().getAudioInfo(kCameraPush);
    ASSERT_NE(audio, nullptr);

    EXPECT_EQ(engine().stopPush(kCameraPush, ""), 0);
    const onair_test::Lateness late = LatenessOf(avmanager::kDeviceCamera);
    EXPECT_EQ(answers_.Calls().size(), 1u) << "the completion is answered once";
    EndEngine();

    const std::string path = server.RecordingPath("camera");
    // The encoder's own unit (its version) carries an identifier of its own.
    const std::vector<uint8_t> identifier(std::begin(kIdentifier), std::end(kIdentifier));
    std::vector<onair_test::UserData> units = onair_test::UserDataUnits(path, dir);
    std::erase_if(units, [&](const onair_test::UserData& unit) { return unit.identifier != identifier; });
    ASSERT_EQ(units.size(), 3u) << "each unit once, inside a picture's access unit";
    for (const onair_test::UserData& unit : units) EXPECT_EQ(unit.payload, payload);
    const Recording r = onair_test::Examine(path, dir);
    EXPECT_FALSE(StreamOf(r.streams, "h264").empty()) << r.streams;
    EXPECT_FALSE(StreamOf(r.streams, "aac").empty()) << r.streams;
    ExpectWholeRecording(r);
    EXPECT_NEAR(onair_test::AudioKbps(r), 128.0, 12.0) << "the room's audio bit rate";
    onair_test::ExpectEveryFrameOnce(path, dir, late);
}

TEST_F(LiveControlPushMediaTest, AServerBackWithinTheRetriesGetsThePushAgain) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    onair_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartCameraPush(server.AppUrl("recu") + "/again", 2));
    ASSERT_TRUE(WaitSent(60));

    ASSERT_TRUE(server.Restart()) << server.Log();
    ASSERT_TRUE(WaitLog(log, "reconnect rtmp server success.")) << LastLines(log, 60);
    EXPECT_TRUE(log.Contains("retry to connect rtmp server. times:1"));
    EXPECT_TRUE(log.Contains("#OnReconnect - set source:4 drop frame flag:1"));
    EXPECT_TRUE(log.Contains("#OnReconnectSuccess - set source:4 drop frame flag:0"));
    ASSERT_TRUE(WaitSent(60)) << "frames flow again";
    EXPECT_EQ(engine().stopPush(kCameraPush, ""), 0);
    const onair_test::Lateness late = LatenessOf(avmanager::kDeviceCamera);
    EXPECT_EQ(answers_.Calls().size(), 1u) << "the completion is not answered again";
    EndEngine();

    const std::vector<std::string> files = server.UniqueRecordings("again");
    ASSERT_EQ(files.size(), 2u) << "one recording before the break and one after it";
    vktest::TempDir dir("probe");
    ExpectWholeRecording(onair_test::Examine(files[1], dir));
    onair_test::ExpectEveryFrameOnce(files[0], dir, late, false);
    onair_test::ExpectEveryFrameOnce(files[1], dir, late);
}

TEST_F(LiveControlPushMediaTest, AServerGoneForGoodEndsThePushWithItsErrorOnce) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    onair_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartCameraPush(server.Url("gone"), 1));
    // The port stays bound: the reconnect is refused, never answered by another program that took the port.
    server.KillAndHoldPort();
    ASSERT_TRUE(answers_.WaitCount(2)) << LastLines(log, 40);
    ASSERT_TRUE(WaitLog(log, "#StopStreaming  done . . ."));
    // The message thread stops the push under the facade's lock: this stop waits for it and finds nothing.
    EXPECT_EQ(engine().stopPush(kCameraPush, ""), -1);
    const auto calls = answers_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_LT(calls[1].first, 0);
    EXPECT_EQ(calls[1].second.rfind("Output.ConnectFail.", 0), 0u) << calls[1].second;
    EXPECT_TRUE(log.Contains("retry to connect rtmp server. times:1"));
    EXPECT_EQ(streams_->getStream(kCameraPush), nullptr) << "the push is stopped and removed";
    EndEngine();
    EXPECT_EQ(answers_.Calls().size(), 2u);
}
