// The media server's relay of a core-library publish to its push URL, read back from nginx's recordings: moving H.264
// pictures and AAC sound, the live messages inside the pictures only when the URL asks for them, nothing but RTMP
// URLs, a relay that comes back after the server went and that ends with its publish.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "support/ChildProcess.h"
#include "support/FlvTagReader.h"
#include "support/PollUntil.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

namespace {

using namespace VKL::AVCORE;
using avcore::AvCoreHub;

constexpr char kServers[] = "127.0.0.1:9000;";
constexpr uint32_t kRoom = 1234;
constexpr uint32_t kStream = 501;
constexpr char kCamera[] = "cam-hash";
constexpr char kMic[] = "mic-hash";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 15;
constexpr int kSampleRate = 16000;
constexpr uint64_t kWaitMs = 60'000;
constexpr uint8_t kVideoTag = 9;
constexpr uint8_t kAudioTag = 8;
constexpr char kMessageId[] = "relay-message-01";  // 16 bytes
constexpr char kMessage[] = "quiz step seven";

// Sends the captures' pictures (a bright bar moving down a grey picture) and sound (a tone) at the capture's rate
// until it ends, as a camera and a microphone would.
class Feeder {
public:
    Feeder() : thread_([this] { Run(); }) {}
    ~Feeder() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void Run() {
        std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
        std::vector<int16_t> sound(kSampleRate / kFps);
        int64_t sample = 0;
        auto next = std::chrono::steady_clock::now();
        for (int frame = 0;; ++frame) {
            std::fill(picture.begin(), picture.begin() + kWidth * kHeight, 64);
            const int bar = (frame * 8) % (kHeight - 16);
            std::fill(picture.begin() + bar * kWidth, picture.begin() + (bar + 16) * kWidth, 235);
            SendExternalVideoData(kCamera, 0.0, picture.data(), static_cast<int>(picture.size()), 0);
            for (int16_t& s : sound) {
                s = static_cast<int16_t>(((sample++ / 8) % 2 == 0) ? 8000 : -8000);  // 1 kHz
            }
            SendExternalAudioData(kMic, 0.0, reinterpret_cast<const uint8_t*>(sound.data()),
                                  static_cast<int>(sound.size() * sizeof(int16_t)), 0);
            next += std::chrono::milliseconds(1000 / kFps);
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_until(lock, next, [this] { return stop_; })) {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// The tags nginx recorded so far.
std::vector<vktest::FlvTag> Tags(const std::string& path) {
    return vktest::FlvTagReader::ParseWhole(vktest::FlvTagReader::FileBytes(path));
}

size_t CountOf(const std::vector<vktest::FlvTag>& tags, uint8_t type) {
    return static_cast<size_t>(
        std::count_if(tags.begin(), tags.end(), [type](const vktest::FlvTag& t) { return t.type == type; }));
}

// Whether a picture carries the live message (its id, then its bytes, as a user-data unit holds them).
bool CarriesMessage(const std::vector<vktest::FlvTag>& tags) {
    const std::string wanted = std::string(kMessageId) + kMessage;
    return std::any_of(tags.begin(), tags.end(), [&](const vktest::FlvTag& t) {
        return t.type == kVideoTag &&
               std::search(t.payload.begin(), t.payload.end(), wanted.begin(), wanted.end()) != t.payload.end();
    });
}

class AvCoreRelayMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rtmp_.Ok()) << rtmp_.Log();
        hub_.Reset();
        ASSERT_EQ(kOk, Init(1, "", 0));
        ASSERT_EQ(kOk, SetServerInfo(kServers, "other"));
        ASSERT_EQ(kOk, LoginRoom(kRoom, kStream, kLoginModeOther, 1));
        ASSERT_EQ(kOk, EnableExternalCapture(kCamera, 0x9, 1));
        ASSERT_EQ(kOk, EnableExternalCapture(kMic, 0x3, 1));
        ASSERT_EQ(kOk, SetExternalVideoParam(kCamera, 0x9, {kWidth, kHeight, kFps, 500'000}));
        ASSERT_EQ(kOk, SetExternalAudioParam(kMic, 0x3, {kSampleRate, 1, 16}));
    }
    void TearDown() override {
        UnInit();
        hub_.Reset();
    }

    // ffprobe's view of a recording: "key=value" lines of its streams.
    std::string Probe(const std::string& path) {
        const std::string log = dir_.File("probe.txt");
        vktest::ChildProcess::Run({"ffprobe", "-v", "error", "-show_entries",
                                   "stream=codec_name,width,height,sample_rate,channels", "-of", "default=nw=1", path},
                                  log);
        return dir_.Read("probe.txt");
    }
    // The distinct pictures of a recording's decoded video.
    size_t DistinctPictures(const std::string& path) {
        const std::string out = dir_.File("frames.txt");
        vktest::ChildProcess::Run({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", out});
        std::istringstream lines(dir_.Read("frames.txt"));
        std::set<std::string> hashes;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] != '#') {
                hashes.insert(line.substr(line.rfind(',') + 1));
            }
        }
        return hashes.size();
    }

    vktest::RtmpServer rtmp_;
    vktest::TempDir dir_;
    AvCoreHub& hub_ = AvCoreHub::Instance();
};

TEST_F(AvCoreRelayMediaTest, APublishGoesToItsPushUrlAsMovingPicturesAndSoundWithItsLiveMessagesWhenAsked) {
    // The same captures published three times: to a push URL that asks for live messages, to one that does not, and
    // to a file URL, which the server does not relay.
    const std::string fileTarget = dir_.File("written.flv");
    ASSERT_EQ(kOk, StartPublishExternal(kStream, 0xB, "mic-hash;cam-hash", 1,
                                        (rtmp_.AppUrl("rec") + "/with-messages&sei=true").c_str()));
    ASSERT_EQ(kOk, StartPublishExternal(kStream + 1, 0xB, "mic-hash;cam-hash", 1,
                                        (rtmp_.AppUrl("rec") + "/without-messages").c_str()));
    ASSERT_EQ(kOk, StartPublishExternal(kStream + 2, 0xB, "mic-hash;cam-hash", 1, ("file://" + fileTarget).c_str()));
    const std::string withMessages = rtmp_.RecordingPath("with-messages");
    const std::string withoutMessages = rtmp_.RecordingPath("without-messages");
    {
        Feeder feeder;
        // The message goes out once the streams are on the server, as a live message is sent again and again.
        ASSERT_TRUE(vktest::PollUntil([&] { return CountOf(Tags(withMessages), kVideoTag) > 0; }, kWaitMs))
            << rtmp_.Log();
        ASSERT_EQ(kOk, sendLiveMessage(reinterpret_cast<const unsigned char*>(kMessageId), kMessage,
                                       static_cast<int>(std::strlen(kMessage))));
        ASSERT_TRUE(vktest::PollUntil(
            [&] {
                const auto tags = Tags(withMessages);
                return CarriesMessage(tags) && CountOf(tags, kVideoTag) >= 3 * kFps &&
                       CountOf(tags, kAudioTag) >= 2 * kFps && CountOf(Tags(withoutMessages), kVideoTag) >= 3 * kFps;
            },
            kWaitMs))
            << rtmp_.Log();
        ASSERT_EQ(kOk, StopPublish(kStream));
        ASSERT_EQ(kOk, StopPublish(kStream + 1));
        ASSERT_EQ(kOk, StopPublish(kStream + 2));
    }

    const std::string probe = Probe(withMessages);
    EXPECT_NE(probe.find("codec_name=h264\nwidth=320\nheight=240"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac\nsample_rate=16000\nchannels=1"), std::string::npos) << probe;
    EXPECT_GE(DistinctPictures(withMessages), 10u);
    EXPECT_FALSE(CarriesMessage(Tags(withoutMessages)));
    EXPECT_FALSE(std::filesystem::exists(fileTarget));
}

TEST_F(AvCoreRelayMediaTest, TheRelayComesBackAfterTheServerWentAndEndsWithThePublish) {
    const std::string url = rtmp_.AppUrl("recu") + "/comeback&sei=true";
    const auto recorded = [&](size_t files) {
        const auto paths = rtmp_.UniqueRecordings("comeback");
        return paths.size() >= files && CountOf(Tags(paths[files - 1]), kVideoTag) >= kFps;
    };
    Feeder feeder;
    ASSERT_EQ(kOk, StartPublishExternal(kStream, 0xB, "mic-hash;cam-hash", 1, url.c_str()));
    ASSERT_TRUE(vktest::PollUntil([&] { return recorded(1); }, kWaitMs)) << rtmp_.Log();

    // The server goes and comes back on its port: the relay publishes again.
    ASSERT_TRUE(rtmp_.Restart()) << rtmp_.Log();
    ASSERT_TRUE(vktest::PollUntil([&] { return recorded(2); }, kWaitMs)) << rtmp_.Log();

    // A publish that ended left the stream's name free: a new publish under it is on the server at once. nginx names
    // a publish's file by the second it began, so the next publish waits for the second after the last one's.
    const std::string last = rtmp_.UniqueRecordings("comeback")[1];
    const std::string name = std::filesystem::path(last).stem().string();
    const std::time_t began = std::stoll(name.substr(name.rfind('-') + 1));
    ASSERT_TRUE(vktest::PollUntil([&] { return std::time(nullptr) > began; }, kWaitMs)) << last;
    ASSERT_EQ(kOk, StopPublish(kStream));
    ASSERT_EQ(kOk, StartPublishExternal(kStream, 0xB, "mic-hash;cam-hash", 1, url.c_str()));
    ASSERT_TRUE(vktest::PollUntil([&] { return recorded(3); }, kWaitMs)) << rtmp_.Log();
}

}  // namespace
