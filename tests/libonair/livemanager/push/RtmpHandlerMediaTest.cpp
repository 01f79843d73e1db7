// The RTMP output handler against nginx on 127.0.0.1 with the engine's x264 and AAC encoders fed by the global core's
// canvas and mix: what arrives (ffprobe, the recorded tags), the connection callbacks, a refused second start, SEI
// user data and a connection that breaks for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "avmanager/Source.h"
#include "common/GlobalCore.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/livemanager/push/PushTestSupport.h"
#include "livemanager/push/RtmpStream.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"
#include "support/ChildProcess.h"
#include "support/FlvTagReader.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

namespace {

// Bounds each wait on an event. When it runs out, wait_for returns the predicate's last value, so
// a missing event fails the test and does not hang it.
constexpr auto kWait = std::chrono::seconds(20);

// The connection events a handler reports, in order.
class Events : public livemanager::VKLiveConnCallBack {
public:
    void OnConnected() override { add("connected"); }
    void OnDisconnected(int code, const std::string& text) override {
        // Code and text become one string, so a test can match both at once: code -5 with text "X"
        // is kept as "disconnected -5 X".
        add("disconnected " + std::to_string(code) + " " + text);
    }
    void OnReconnect() override { add("reconnect"); }
    void OnReconnectSuccess() override { add("reconnected"); }

    // Searches the whole history, so an event that arrived before the call counts at once. Nothing
    // is consumed: waiting twice for the same event succeeds twice on a single report.
    bool WaitFor(const std::string& event) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, kWait,
                                 [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
    }
    // Hands out a copy made under the lock, so a caller can walk it while further events are being
    // added.
    std::vector<std::string> All() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }

private:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(event);
        // Wakes WaitFor, which looks through the list again, since the new event may not be the
        // one it wants.
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// Gives each test a running global core, a profile with small encoder settings and an event
// recorder. MakeStream ties them to a handler that has not been started.
class RtmpHandlerMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        ASSERT_TRUE(obs_func::GlobalCore::StartVideo()) << "the tests' video comes from libobs's own canvas";
        // MakeStream dereferences audio_, so it has to exist before a test asks for a stream.
        audio_ = std::make_unique<onair_test::SilentAudioOutput>();
        onair_modules::ObsX264::Install();
        onair_modules::LibFdkAac::Install();
        avmanager::Source encoders(nullptr, nullptr);  // registers the stream encoders with the global core
        config_set_uint(profile_, "Video", "VBitrate", 300);
        config_set_uint(profile_, "Video", "Keyint_sec", 1);
        config_set_string(profile_, "Video", "profile", "baseline");
        config_set_string(profile_, "Video", "preset", "ultrafast-and-more");  // cut to "ultrafast-and-m"
        config_set_uint(profile_, "Audio", "ABitrate", 128);
        // With reconnecting off, the delay and retry count below must have no effect. The
        // server-gone test relies on this when it counts zero "reconnect" events.
        config_set_bool(profile_, "Output", "Reconnect", false);
        config_set_int(profile_, "Output", "RetryDelay", 1);
        config_set_int(profile_, "Output", "MaxRetries", 2);
    }

    void TearDown() override {
        // Released ahead of the base class's teardown, the reverse of SetUp, where the core came
        // up first.
        audio_.reset();
        GlobalCoreTest::TearDown();
    }

    // Outputs, profile and callback are all set before the caller starts the stream. The stream
    // gets the fixture's own events_, so the test waits on the same object that the handler
    // reports to.
    std::unique_ptr<livemanager::RtmpStream> MakeStream() {
        auto stream = std::make_unique<livemanager::RtmpStream>();
        stream->setVideoOutput(obs_get_video());
        stream->setAudioOutput(audio_->get());
        stream->setConfig(profile_);
        stream->setConnCallback(events_);
        return stream;
    }

    static std::string Probe(const std::string& url, const vktest::TempDir& dir) {
        const std::string log = dir.File("ffprobe.txt");
        // ffprobe counts rw_timeout in microseconds, so a silent server ends the read after 10
        // seconds. nw=1 drops the section wrappers and leaves plain key=value lines, which the
        // test searches as text.
        vktest::ChildProcess::Run({"ffprobe", "-v", "error", "-rw_timeout", "10000000", "-show_entries",
                                   "stream=codec_name,sample_rate,channels", "-of", "default=nw=1", url},
                                  log, 20'000);
        return dir.Read("ffprobe.txt");
    }

    onair_test::ScratchProfile profile_;
    std::unique_ptr<onair_test::SilentAudioOutput> audio_;
    std::shared_ptr<Events> events_ = std::make_shared<Events>();
};

}  // namespace

TEST_F(RtmpHandlerMediaTest, PushArrivesAsH264AndAacWithUserDataAndRefusesASecondStart) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    auto stream = MakeStream();
    ASSERT_TRUE(stream->start(server.AppUrl("rec") + "/handler"));
    EXPECT_FALSE(stream->start(server.AppUrl("rec") + "/other")) << "a push still connecting refuses a second start";
    // The two refused starts sit on either side of this wait, so one meets a push that is still
    // connecting and the other a push that is running.
    ASSERT_TRUE(events_->WaitFor("connected")) << Join(events_->All());
    EXPECT_FALSE(stream->start(server.AppUrl("rec") + "/other")) << "a running push refuses a second start";

    // libobs returns the settings with a reference added, hence the release after the checks.
    obs_data_t* settings = obs_encoder_get_settings(stream->handler()->videoEncoder());
    EXPECT_STREQ(obs_data_get_string(settings, "preset"), "ultrafast-and-m");
    EXPECT_STREQ(obs_data_get_string(settings, "rate_control"), "CBR");
    EXPECT_EQ(obs_data_get_int(settings, "bitrate"), 300);
    obs_data_release(settings);

    vktest::TempDir dir("probe");
    // The probe plays the stream back from the server while the push is still running, so it has
    // to come before stop().
    const std::string live = Probe(server.AppUrl("rec") + "/handler", dir);
    EXPECT_NE(live.find("codec_name=h264"), std::string::npos) << live;
    EXPECT_NE(live.find("codec_name=aac"), std::string::npos) << live;
    EXPECT_NE(live.find("sample_rate=44100"), std::string::npos) << live;

    std::vector<uint8_t> id(16);
    // Gives the bytes 0x30 to 0x3F. None is zero, so no escape bytes are put between them and the
    // recorded identifier can be compared byte for byte.
    std::iota(id.begin(), id.end(), 0x30);
    // Whether nginx recorded the SEI unit: size bytes 255, 0, then the identifier, in a video tag.
    auto recorded = [&] {
        // The file is read afresh on every call because nginx is still adding to it. A file that
        // can't be read yet counts as not found, and the polling loop tries again.
        const auto tags = vktest::FlvTagReader::ReadFile(server.RecordingPath("handler"));
        if (!tags) return false;
        for (const vktest::FlvTag& tag : *tags) {
            // Type 9 marks video in FLV; audio and script tags can't hold the unit.
            if (tag.type != 9) continue;
            const std::vector<uint8_t>& p = tag.payload;
            // The match reads up to index i + 18 (three bytes, then sixteen of identifier), so the
            // bound keeps every read inside the payload.
            for (size_t i = 0; i + 3 + 16 < p.size(); ++i) {
                // 5 is the SEI payload type for unregistered user data. Its size is written as a
                // run of 255s plus a remainder, so 255 becomes the two bytes 255 and 0.
                if (p[i] == 5 && p[i + 1] == 255 && p[i + 2] == 0 &&
                    std::equal(id.begin(), id.end(), p.begin() + i + 3))
                    return true;
            }
        }
        return false;
    };
    // 239 bytes plus the 16 of the identifier make 255, the smallest size that needs a second size
    // byte.
    const std::vector<uint8_t> payload(239, 0x5A);
    stream->sendUserData(id.data(), payload.data(), payload.size());
    EXPECT_GT(stream->bitrate(), 0);
    // The unit waits in the send queue, which a stop drops: stop once the server has it (bounded, in real time,
    // since the server is another process).
    bool found = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         !found && std::chrono::steady_clock::now() < until;) {
        found = recorded();
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stream->stop();
    // One last look after the stop, for a unit that reached the file after the loop's final check.
    found = found || recorded();
    EXPECT_TRUE(found) << "the SEI unit with size bytes 255, 0 and the identifier was recorded";
}

TEST_F(RtmpHandlerMediaTest, ServerGoneWithoutReconnectReportsTheDisconnectText) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    auto stream = MakeStream();
    ASSERT_TRUE(stream->start(server.AppUrl("live") + "/gone"));
    ASSERT_TRUE(events_->WaitFor("connected")) << Join(events_->All());
    // Killed only after "connected" was seen, so the handler loses a working connection and does
    // not merely fail to make one.
    server.Kill();
    // WaitFor compares whole strings, so this fixes the code and the text together.
    ASSERT_TRUE(events_->WaitFor("disconnected -5 Output.ConnectFail.Disconnected")) << Join(events_->All());
    const std::vector<std::string> all = events_->All();
    EXPECT_EQ(std::count(all.begin(), all.end(), "reconnect"), 0) << "\"Reconnect\" false: no retries";
}
