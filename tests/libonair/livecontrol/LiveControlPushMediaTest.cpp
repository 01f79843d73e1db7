// The engine end to end through its door, against nginx on 127.0.0.1: a synthetic camera and microphone opened by the
// device manager reach the server as H.264 and AAC with SEI user data; a server that comes back within the retries
// gets the push again, one that is gone for good ends the push with its error answered once; UnInit leaves no thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "avmanager/AVDeviceEntry.h"
#include "avmanager/AVManager.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "libonair/livemanager/push/PushTestSupport.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"
#include "support/ChildProcess.h"
#include "support/FlvTagReader.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"
#include "support/ThreadCount.h"

namespace {

using NS_VelkanliveSdk::LiveControl;
using NS_VelkanliveSdk::LiveControlImpl;
using obs_func::SyntheticDeviceKind;
using obs_func::SyntheticDevices;

constexpr auto kWait = std::chrono::seconds(20);
constexpr int kCameraPush = 3;
constexpr uint32_t kToneHz = 1000;
constexpr char kIdentifier[] = "vk-user\0data-id!";  // 16 binary bytes, a zero among them

// Waits (real time) until a captured line holds `part`; the log offers no notice, so it is read every 50 ms.
bool WaitLog(const onair_test::LogCapture& log, const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!log.Contains(part)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The last `count` captured lines of the push and its connection (not the video pipeline's), for a failure's message.
std::string LastLines(const onair_test::LogCapture& log, size_t count) {
    std::vector<std::string> kept;
    for (const auto& line : log.Lines())
        if (line.text.find("VideoPipeline.cpp") == std::string::npos) kept.push_back(line.text);
    std::string text;
    for (size_t i = kept.size() > count ? kept.size() - count : 0; i < kept.size(); ++i) text += kept[i] + "\n";
    return text;
}

// Figures of one recording, from ffprobe and ffmpeg.
struct Recording {
    std::string streams;                        // ffprobe's codec, size, rate and layout lines
    std::map<std::string, double> lastPacketS;  // "video"/"audio" → the last packet's end in seconds
    std::vector<double> videoPts;               // decoded video frames' times, in order
    double toneHz = 0;                          // the decoded audio's frequency by zero crossings
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The number a text begins with, or nothing ("N/A", a side-data line).
std::optional<double> Number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return std::nullopt;
    return value;
}

std::string Capture(const vktest::TempDir& dir, const std::string& name, const std::vector<std::string>& argv) {
    vktest::ChildProcess::Run(argv, dir.File(name), 30'000);
    return dir.Read(name);
}

Recording Examine(const std::string& path, const vktest::TempDir& dir) {
    Recording r;
    r.streams = Capture(
        dir, "streams.txt",
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels", "-of", "default=nw=1", path});
    for (const std::string& line :
         Lines(Capture(dir, "packets.txt",
                       {"ffprobe", "-v", "error", "-show_entries", "packet=codec_type,pts_time,duration_time", "-of",
                        "csv=p=0", path}))) {
        std::istringstream fields(line);
        std::string type, pts, duration;
        std::getline(fields, type, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, duration, ',');
        const std::optional<double> start = Number(pts);
        if (!start) continue;
        const double end = *start + Number(duration).value_or(0);
        r.lastPacketS[type] = std::max(r.lastPacketS[type], end);
    }
    for (const std::string& line : Lines(Capture(dir, "frames.txt",
                                                 {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                                  "frame=pts_time", "-of", "csv=p=0", path}))) {
        if (const std::optional<double> pts = Number(line)) r.videoPts.push_back(*pts);
    }
    const std::string pcm = dir.File("tone.raw");
    vktest::ChildProcess::Run(
        {"ffmpeg", "-v", "error", "-y", "-i", path, "-vn", "-ac", "1", "-ar", "44100", "-f", "s16le", pcm},
        dir.File("ffmpeg.txt"), 30'000);
    const std::vector<uint8_t> bytes = vktest::FlvTagReader::FileBytes(pcm);
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // Up to a second from the middle: the encoder's start and end are left out.
    const size_t window = std::min<size_t>(44100, samples.size() / 2);
    if (window >= 4410) {
        const size_t from = (samples.size() - window) / 2;
        int crossings = 0;
        for (size_t i = from; i < from + window; ++i) crossings += (samples[i] < 0) != (samples[i + 1] < 0) ? 1 : 0;
        r.toneHz = crossings / 2.0 * 44100.0 / static_cast<double>(window);
    }
    return r;
}

// Whether the recording holds an SEI unit of user data: size bytes 255, 0, the identifier, then the payload.
bool HasUserData(const std::string& path, const std::vector<uint8_t>& payload) {
    const auto tags = vktest::FlvTagReader::ReadFile(path);
    if (!tags) return false;
    std::vector<uint8_t> unit(3 + 16 + payload.size());
    unit[0] = 5;  // user data unregistered
    unit[1] = 255;
    unit[2] = 0;
    std::copy(kIdentifier, kIdentifier + 16, unit.begin() + 3);
    std::copy(payload.begin(), payload.end(), unit.begin() + 19);
    for (const vktest::FlvTag& tag : *tags) {
        if (tag.type == 9 &&
            std::search(tag.payload.begin(), tag.payload.end(), unit.begin(), unit.end()) != tag.payload.end())
            return true;
    }
    return false;
}

// ffprobe's "key=value" lines of each stream; a stream begins at its "codec_name" line.
std::vector<std::map<std::string, std::string>> StreamFields(const std::string& text) {
    std::vector<std::map<std::string, std::string>> streams;
    for (const std::string& line : Lines(text)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        if (key == "codec_name") streams.emplace_back();
        if (!streams.empty()) streams.back()[key] = line.substr(eq + 1);
    }
    return streams;
}

// The fields of the stream with that codec, empty when there is none.
std::map<std::string, std::string> StreamOf(const std::string& text, const std::string& codec) {
    for (const auto& fields : StreamFields(text)) {
        auto it = fields.find("codec_name");
        if (it != fields.end() && it->second == codec) return fields;
    }
    return {};
}

// "30/1" → 30.
double Rate(const std::string& fraction) {
    const size_t slash = fraction.find('/');
    if (slash == std::string::npos) return 0;
    const double den = std::stod(fraction.substr(slash + 1));
    return den != 0 ? std::stod(fraction.substr(0, slash)) / den : 0;
}

class LiveControlPushMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        onair_test::KeepGlModulesLoaded();
        onair_modules::ObsX264::Install();
        onair_modules::LibFdkAac::Install();
        obs_func::TestPatternSource::SetFormat({1280, 720, 30, 1});
        obs_func::ToneSource::SetTone({kToneHz, 0.5, 480});
        camera_ = SyntheticDevices::PlugCamera("Cam One", "/dev/video0");
        mic_ = SyntheticDevices::PlugAudio(SyntheticDeviceKind::Microphone, "Mic One", "{mic-1}");
        params_.camera.fps = params_.superDefinition.fps1 = "30";
        params_.camera.outputwidth = params_.superDefinition.outputwidth1 = "1280";
        params_.camera.outputheight = params_.superDefinition.outputheight1 = "720";
        params_.camera.videorate = params_.superDefinition.videorate1 = "1500";
        params_.camera.keyinsec = "1";
        params_.camera.presetcpu = "ultrafast";
        params_.camera.audiobitrate = "128";
        baselineThreads_ = test_support::BaselineThreadCount();
    }

    void TearDown() override {
        if (!ended_) engine().UnInit();  // a test that failed half way
        obs_func::ToneSource::SetTone({});
    }

    // Init, the camera and the microphone, the retry figures of the camera's profile, and the camera push to `url`.
    void StartCameraPush(const std::string& url, int maxRetries) {
        ASSERT_TRUE(engine().Init(&params_));
        ASSERT_EQ(engine().openCamera(camera_.c_str()), 0);
        ASSERT_EQ(engine().openMic(mic_.c_str()), 0);
        std::shared_ptr<avmanager::AVDeviceEntry> camera = devices_->findDevice(avmanager::kDeviceCamera);
        ASSERT_NE(camera, nullptr);
        config_set_int(camera->profile, "Output", "RetryDelay", 1);
        config_set_int(camera->profile, "Output", "MaxRetries", maxRetries);
        ASSERT_EQ(engine().startPush(
                      kCameraPush, url.c_str(),
                      [this](int code, const char* text) { answers_.Record(code, text != nullptr ? text : ""); }),
                  0);
        ASSERT_TRUE(answers_.WaitCount(1));
        EXPECT_EQ(answers_.Calls()[0], std::make_pair(0, std::string("connect success")));
    }

    // Waits (real time) until the push has sent `frames` more video frames; a count that starts again after a
    // reconnect counts from zero.
    bool WaitSent(uint64_t frames) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        uint64_t last = SentFrames();
        uint64_t sent = 0;
        while (sent < frames) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const uint64_t now = SentFrames();
            sent += now >= last ? now - last : now;
            last = now;
        }
        return true;
    }

    uint64_t SentFrames() {
        std::shared_ptr<livemanager::Stream> stream = streams_->getStream(kCameraPush);
        return stream != nullptr ? stream->getVideoSentCount() : 0;
    }

    void EndEngine() {
        engine().UnInit();
        ended_ = true;
        const size_t left = test_support::WaitForThreadCount(baselineThreads_);
        EXPECT_LE(left, baselineThreads_) << test_support::ProcessThreadNames();
    }

    LiveControl& engine() { return facade_; }

    // A recording ends with its audio and video within 100 ms, holds whole-rate video and the tone.
    static void ExpectWholeRecording(const Recording& r) {
        ASSERT_EQ(r.lastPacketS.count("video"), 1u) << r.streams;
        ASSERT_EQ(r.lastPacketS.count("audio"), 1u) << r.streams;
        EXPECT_LE(std::fabs(r.lastPacketS.at("video") - r.lastPacketS.at("audio")), 0.1)
            << "video ends at " << r.lastPacketS.at("video") << " s, audio at " << r.lastPacketS.at("audio") << " s";
        ASSERT_GE(r.videoPts.size(), 30u);
        EXPECT_TRUE(std::is_sorted(r.videoPts.begin(), r.videoPts.end())) << "decoded frames advance";
        const double span = r.videoPts.back() - r.videoPts.front();
        EXPECT_NEAR(static_cast<double>(r.videoPts.size() - 1) / span, 30.0, 3.0) << "frames per second decoded";
        EXPECT_NEAR(r.toneHz, kToneHz, 20.0);
    }

    onair_test::ScopedConfigHome configHome_;
    onair_test::SyntheticKinds kinds_;
    std::string camera_;
    std::string mic_;
    NS_VelkanliveSdk::AV_PARMS params_;
    size_t baselineThreads_ = 0;
    bool ended_ = false;
    std::shared_ptr<avmanager::AVManager> devices_ = std::make_shared<avmanager::AVManager>();
    std::shared_ptr<livemanager::LiveManager> streams_ = std::make_shared<livemanager::LiveManager>();
    LiveControlImpl facade_{devices_, streams_};
    onair_test::PushAnswers answers_;
};

}  // namespace

TEST_F(LiveControlPushMediaTest, CameraAndMicrophoneReachTheServerAsH264AndAacWithUserData) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    onair_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartCameraPush(server.AppUrl("rec") + "/camera", 2));
    EXPECT_TRUE(log.Contains("start streaming ... #type:camera,mic"));

    vktest::TempDir dir("probe");
    const std::string live =
        Capture(dir, "live.txt",
                {"ffprobe", "-v", "error", "-rw_timeout", "10000000", "-show_entries",
                 "stream=codec_name,width,height,r_frame_rate,sample_rate,channels:format_tags=encoder", "-of",
                 "default=nw=1", server.AppUrl("rec") + "/camera"});
    auto h264 = StreamOf(live, "h264");
    auto aac = StreamOf(live, "aac");
    ASSERT_FALSE(h264.empty()) << live;
    ASSERT_FALSE(aac.empty()) << live;
    EXPECT_EQ(h264["width"], "1280");
    EXPECT_EQ(h264["height"], "720");
    EXPECT_NEAR(Rate(h264["r_frame_rate"]), 30.0, 0.01) << h264["r_frame_rate"];
    EXPECT_EQ(aac["sample_rate"], "44100");
    EXPECT_EQ(aac["channels"], "2");
    EXPECT_NE(live.find("TAG:encoder="), std::string::npos) << "the onMetaData tag arrived: " << live;

    const std::vector<uint8_t> payload(239, 0x5A);
    const std::string text(payload.begin(), payload.end());
    engine().sendUserData(kIdentifier, text.c_str(), static_cast<int>(payload.size()));
    ASSERT_TRUE(WaitSent(60));
    EXPECT_GT(engine().getPushBitrate(kCameraPush), 0.0);
    EXPECT_GE(engine().getDroppedFramesPercent(kCameraPush), 0.0);
    const NS_VelkanliveSdk::LocalVideoInfo* video = engine().getVideoInfo(1);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, 1280);
    EXPECT_GT(video->fpsNum, 0) << "the rate the push sends";
    const NS_VelkanliveSdk::LocalAudioInfo* audio = engine().getAudioInfo(kCameraPush);
    ASSERT_NE(audio, nullptr);

    EXPECT_EQ(engine().stopPush(kCameraPush, ""), 0);
    EXPECT_EQ(answers_.Calls().size(), 1u) << "the completion is answered once";
    EndEngine();

    const std::string path = server.RecordingPath("camera");
    EXPECT_TRUE(HasUserData(path, payload)) << "the SEI unit with size bytes 255, 0, the identifier and the payload";
    const Recording r = Examine(path, dir);
    EXPECT_FALSE(StreamOf(r.streams, "h264").empty()) << r.streams;
    EXPECT_FALSE(StreamOf(r.streams, "aac").empty()) << r.streams;
    ExpectWholeRecording(r);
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
    EXPECT_EQ(answers_.Calls().size(), 1u) << "the completion is not answered again";
    EndEngine();

    const std::vector<std::string> files = server.UniqueRecordings("again");
    ASSERT_EQ(files.size(), 2u) << "one recording before the break and one after it";
    vktest::TempDir dir("probe");
    ExpectWholeRecording(Examine(files[1], dir));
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
