// The RTMP stream output against nginx on 127.0.0.1: what arrives (ffprobe and the recorded tags), end codes, stop
// and destroy, bind address and the encrypted audio header. Encoders replay ffmpeg-made H.264 and AAC units.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <obs-avc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ReplayEncoders.h"
#include "common/KeyValueStore.h"
#include "common/ObsExt.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "module/obs-outputs/RtmpStream.h"
#include "module/rtmp-services/RtmpCustom.h"
#include "support/ChildProcess.h"
#include "support/FlvTagReader.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"
#include "support/UnusedPort.h"

using onair_test::LogCapture;
using onair_test::ReplayEncoders;
using vktest::FlvTag;

namespace {

// SetUp registers the output kind under this id and MakeOutput creates the output by it, so both
// must use the same constant.
constexpr char kOutputId[] = "rtmp_output";
// Upper bound of one wait. It ends early once the condition holds, so a long bound costs time just
// when a test is failing.
constexpr auto kWait = std::chrono::seconds(20);

// Every tag the output writes, per connection, with an optional gate that holds writes and a count of writes that
// are to fail.
class TagRecorder {
public:
    // The bytes of successful and failed real writes alike, in the order they came; the queries
    // parse them again on each call.
    struct Connection {
        std::vector<uint8_t> bytes;
    };

    // Stands between the output and the real sink of one connection. It holds references, so both
    // the recorder and the real sink must outlive it.
    class Sink : public rtmp_output::IFlvSink {
    public:
        Sink(TagRecorder& owner, rtmp_output::IFlvSink& real, size_t index)
            : owner_(owner), real_(real), index_(index) {}
        // Input draining bypasses the gate and the failure count, so a closed gate stops outgoing
        // data but not the reading of server messages.
        bool DrainInput(int& error, int& bytesLeft) override { return real_.DrainInput(error, bytesLeft); }
        bool Write(const uint8_t* data, size_t size, size_t stream) override {
            // A refused write returns before the real sink and the recording are touched, so
            // neither the server nor Tags sees its data.
            if (!owner_.Pass()) return false;
            const bool ok = real_.Write(data, size, stream);
            // Recording comes after the real write has returned, so a tag that WaitForVideoTags
            // counts has already been handed on.
            owner_.Record(index_, data, size);
            return ok;
        }

    private:
        TagRecorder& owner_;
        rtmp_output::IFlvSink& real_;
        size_t index_;
    };

    TagRecorder() {
        // A recorder has to exist before the output starts, or the connection gets no Sink. The
        // index is the order of connecting: 0 is the first connection, 1 the one after a
        // reconnect.
        rtmp_output::test::SetSinkDecorator([this](rtmp_output::IFlvSink& real) {
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back();
            return std::make_unique<Sink>(*this, real, connections_.size() - 1);
        });
    }
    ~TagRecorder() {
        // The decorator captures this object, so it is removed first and later connections get no
        // Sink pointing here. Open then frees a writer still waiting at the gate.
        rtmp_output::test::SetSinkDecorator({});
        Open();
    }

    // Holds every write from the next one on, until Open.
    void Close() {
        // A write that has already left Pass still finishes; the next call to Pass is the one that
        // waits.
        std::lock_guard<std::mutex> lock(mutex_);
        gateClosed_ = true;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            gateClosed_ = false;
        }
        changed_.notify_all();
    }
    // The next `count` writes fail (after the ones already counted).
    void FailWritesAfter(int videoTags) {
        // Arms a single failure: the first write of whatever kind that comes once the newest
        // connection holds this many video frames. With 2, the write after the second frame fails,
        // be it audio or video; with 0 the very first write fails. -1 means not armed.
        std::lock_guard<std::mutex> lock(mutex_);
        failAtVideoTags_ = videoTags;
    }
    // A connection that does not exist yet counts as zero frames, so a test may wait on connection
    // 1 before the reconnect has happened. Gives false on timeout.
    bool WaitForVideoTags(size_t connection, size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return VideoTagsLocked(connection) >= count; });
    }
    // Pass keeps the mutex from raising held_ to lowering it unless it waits at the gate, so
    // another thread sees a value above zero only if a write was stopped there.
    bool WaitForHeldWrite() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return held_ > 0; });
    }
    // Returns a copy, so the caller can go through it while the output keeps writing. An unknown
    // connection and bytes that do not parse both give an empty list.
    std::vector<FlvTag> Tags(size_t connection) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connection >= connections_.size()) return {};
        return vktest::FlvTagReader::Parse(connections_[connection].bytes).value_or(std::vector<FlvTag>{});
    }
    size_t Connections() {
        std::lock_guard<std::mutex> lock(mutex_);
        return connections_.size();
    }

private:
    // Called by a Sink before its real write. It waits while the gate is closed, then decides
    // whether this write is the one to fail.
    bool Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !gateClosed_; });
        --held_;
        // A Sink is made only after its connection was appended, so the list has at least one
        // entry here and size() - 1 cannot wrap.
        if (failAtVideoTags_ >= 0 &&
            VideoTagsLocked(connections_.size() - 1) >= static_cast<size_t>(failAtVideoTags_)) {
            // Disarmed before the failure is returned, so the connection that libobs makes
            // afterwards can write normally.
            failAtVideoTags_ = -1;
            return false;
        }
        return true;
    }
    void Record(size_t index, const uint8_t* data, size_t size) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connections_[index].bytes.insert(connections_[index].bytes.end(), data, data + size);
        }
        // Wakes WaitForVideoTags, which counts again. The lock is already released, so the woken
        // thread can take it at once.
        changed_.notify_all();
    }
    // The caller must hold mutex_; it is not recursive, so locking here would deadlock Pass and
    // the wait predicate.
    size_t VideoTagsLocked(size_t connection) const {
        if (connection >= connections_.size()) return 0;
        const auto tags = vktest::FlvTagReader::Parse(connections_[connection].bytes);
        size_t count = 0;
        if (tags) {
            // In FLV, type 9 is video and the second payload byte is the AVC packet type: 0 is the
            // sequence header, 1 is coded frame data. Headers are therefore not counted, and a
            // connection that has sent metadata and both headers still stands at 0.
            for (const FlvTag& tag : *tags) count += tag.type == 9 && tag.payload.size() > 1 && tag.payload[1] == 1;
        }
        return count;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    // One entry per connection, never removed, so a Sink's index stays valid even when the vector
    // grows.
    std::vector<Connection> connections_;
    bool gateClosed_ = false;
    int held_ = 0;
    int failAtVideoTags_ = -1;
};

// The output's start, stop and reconnect signals.
class OutputSignals {
public:
    // The handler belongs to the output, so this object must go before the output is released.
    explicit OutputSignals(obs_output_t* output) : handler_(obs_output_get_signal_handler(output)) {
        signal_handler_connect(handler_, "start", OnStart, this);
        signal_handler_connect(handler_, "stop", OnStop, this);
        signal_handler_connect(handler_, "reconnect", OnReconnect, this);
    }
    ~OutputSignals() {
        // libobs finds a connection by signal name, callback and data together, so these have to
        // repeat the constructor's arguments exactly.
        signal_handler_disconnect(handler_, "start", OnStart, this);
        signal_handler_disconnect(handler_, "stop", OnStop, this);
        signal_handler_disconnect(handler_, "reconnect", OnReconnect, this);
    }
    // The counters run from construction on, so a signal that fired before the call satisfies the
    // wait too. A second stop needs WaitStops(2).
    bool WaitStarts(int count) {
        return Wait([&] { return starts_ >= count; });
    }
    bool WaitStops(int count) {
        return Wait([&] { return stops_ >= count; });
    }
    // 0 before the first stop, the same as a clean end, so wait for the stop before reading it.
    int LastCode() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastCode_;
    }
    int Reconnects() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reconnects_;
    }
    int Stops() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stops_;
    }

private:
    // The predicate runs with mutex_ held, so it reads the counters directly; calling LastCode,
    // Stops or Reconnects in it would deadlock.
    template <typename Pred>
    bool Wait(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, pred);
    }
    static void OnStart(void* data, calldata_t*) {
        static_cast<OutputSignals*>(data)->Bump(&OutputSignals::starts_, 0);
    }
    static void OnStop(void* data, calldata_t* params) {
        static_cast<OutputSignals*>(data)->Bump(&OutputSignals::stops_, static_cast<int>(calldata_int(params, "code")));
    }
    static void OnReconnect(void* data, calldata_t*) {
        static_cast<OutputSignals*>(data)->Bump(&OutputSignals::reconnects_, 0);
    }
    // Runs on whichever thread raises the signal, hence the lock. The member pointer picks the
    // counter to raise.
    void Bump(int OutputSignals::*counter, int code) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++(this->*counter);
            // Start and reconnect pass a dummy 0; without this check a reconnect after a stop with
            // -5 would wipe that code.
            if (counter == &OutputSignals::stops_) lastCode_ = code;
        }
        changed_.notify_all();
    }

    signal_handler_t* handler_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int starts_ = 0;
    int stops_ = 0;
    int reconnects_ = 0;
    int lastCode_ = 0;
};

// Tests fill this by position, so the field order is part of its use: {url, "masked", "default",
// true, 3, 1} means encrypted, three retries, one second apart. Adding a field in the middle would
// shift those calls.
struct PushOptions {
    std::string server;
    std::string key = "push";
    std::string bindIp = "default";
    bool encrypt = false;
    // With 0 retries libobs does not reconnect, so a lost connection ends in a stop signal. Tests
    // about reconnecting must set this.
    int retries = 0;
    int retrySec = 0;
};

class RtmpStreamMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        // Needs the global core, so it follows the base SetUp. A failure, such as ffmpeg not
        // running, ends the test here with its reason.
        ASSERT_TRUE(ReplayEncoders::Install()) << ReplayEncoders::Failure();

        // Zero-initialised, so callbacks that are not assigned below are null.
        obs_output_info info{};
        info.id = kOutputId;
        info.flags = OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED | OBS_OUTPUT_SERVICE | OBS_OUTPUT_MULTI_TRACK;
        info.get_name = rtmp_stream_getname;
        info.create = rtmp_stream_create;
        info.destroy = rtmp_stream_destroy;
        info.start = rtmp_stream_start;
        info.stop = rtmp_stream_stop;
        info.encoded_packet = rtmp_stream_data;
        info.update = rtmp_stream_update;
        info.get_defaults = rtmp_stream_defaults;
        info.get_properties = rtmp_stream_properties;
        info.get_total_bytes = rtmp_stream_total_bytes_sent;
        info.get_dropped_frames = rtmp_stream_dropped_frames;
        info.get_congestion = rtmp_stream_congestion;
        obs_register_output(&info);
        obs_output_kind_set_sent_stats(kOutputId, rtmp_stream_video_sent_counts, rtmp_stream_video_sent_fps);
        obs_service_info custom = rtmp_services::RtmpCustom::FillInfo();
        obs_register_service(&custom);
    }

    void TearDown() override {
        // The output, service and encoders live on the core and go before the base class takes it
        // down. This also runs after a failed ASSERT, where the test body did not get to release
        // them.
        ReleaseOutput();
        // The settings store outlives the fixture, so a mask left in it would reach the next test.
        VKLIVE_COMMON::Settings().Remove(rtmp_output::kAudioHeaderMaskKey);
        GlobalCoreTest::TearDown();
    }

    // Tests with several cases call this after each one and TearDown calls it again, so it must
    // work on an empty fixture: libobs's releases accept null, and the pointers are cleared below.
    void ReleaseOutput() {
        // The signal handlers are disconnected first, while the output that owns the handler still
        // exists.
        signals_.reset();
        obs_output_release(output_);
        obs_service_release(service_);
        encoders_.reset();
        output_ = nullptr;
        service_ = nullptr;
    }

    // Overwrites the members without releasing what they held, so ReleaseOutput must come between
    // two calls. The output is ready but not started on return.
    void MakeOutput(const PushOptions& options) {
        obs_data_t* serviceSettings = obs_data_create();
        obs_data_set_string(serviceSettings, "server", options.server.c_str());
        obs_data_set_string(serviceSettings, "key", options.key.c_str());
        service_ = obs_service_create("rtmp_custom", "push service", serviceSettings, nullptr);
        obs_data_release(serviceSettings);

        encoders_ = std::make_unique<ReplayEncoders::Pair>();
        obs_data_t* settings = obs_data_create();
        obs_data_set_string(settings, "bind_ip", options.bindIp.c_str());
        output_ = obs_output_create(kOutputId, "push", settings, nullptr);
        // Set after the create and handed over by obs_output_update, so the flag reaches the
        // output through its update callback, while bind_ip is already there at creation.
        obs_data_set_bool(settings, "is_encrypt", options.encrypt);
        obs_output_update(output_, settings);
        obs_data_release(settings);
        // Encoders, service and reconnect settings have to be in place before obs_output_start.
        obs_output_set_video_encoder(output_, encoders_->video);
        obs_output_set_audio_encoder(output_, encoders_->audio, 0);
        obs_output_set_service(output_, service_);
        obs_output_set_reconnect_settings(output_, options.retries, options.retrySec);
        // Connected before a test can start the output, so an early failure's stop signal is not
        // missed.
        signals_ = std::make_unique<OutputSignals>(output_);
    }

    // Runs ffprobe on a file; its output, one "key=value" per line.
    static std::string Probe(const std::string& path, const vktest::TempDir& dir) {
        // The result of the run is not checked: if ffprobe fails, the expected entries are absent
        // and the caller's find checks fail, printing this text. -rw_timeout is in microseconds,
        // so a silent network read gives up after 10 seconds.
        const std::string log = dir.File("ffprobe.txt");
        vktest::ChildProcess::Run({"ffprobe", "-v", "error", "-rw_timeout", "10000000", "-show_entries",
                                   "stream=codec_name,width,height:format_tags=encoder", "-of", "default=nw=1", path},
                                  log, 20'000);
        return dir.Read("ffprobe.txt");
    }

    obs_service_t* service_ = nullptr;
    std::unique_ptr<ReplayEncoders::Pair> encoders_;
    obs_output_t* output_ = nullptr;
    std::unique_ptr<OutputSignals> signals_;
};

// A loopback TCP port that takes connections (the kernel's backlog) but never answers: a connect hangs in the
// handshake.
class SilentServer {
public:
    SilentServer() {
        // Port 0, left by the zeroed address, lets the kernel choose a free one, which getsockname
        // then reads back. As accept is never called, the TCP connect succeeds and the client
        // waits for an RTMP reply.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string Url() const { return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Joins the captured log for failure messages, so a timeout shows how far the output got.
std::string AllLines(const LogCapture& log) {
    std::string out;
    for (const LogCapture::Line& line : log.Lines()) out += line.text + "\n";
    return out;
}

// Waits (real time, bounded) for a line the output's own threads log.
bool WaitForLine(const LogCapture& log, const std::string& part) {
    // Searches the whole capture, so a line logged before the call counts as well. Use this for
    // lines from a thread that may still be running, and plain Contains where the line must
    // already be there.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!log.Contains(part)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Gives a unit in the form the output sends: libobs turns Annex B start codes into length
// prefixes, so the raw unit would not match a recorded tag.
std::vector<uint8_t> ParsedUnit(const std::vector<uint8_t>& unit) {
    encoder_packet source{};
    source.type = OBS_ENCODER_VIDEO;
    // The packet field is not const, but parsing only reads the source.
    source.data = const_cast<uint8_t*>(unit.data());
    source.size = unit.size();
    encoder_packet parsed{};
    obs_parse_avc_packet(&parsed, &source);
    // Copied before the release below, which gives up the parsed buffer.
    std::vector<uint8_t> out(parsed.data, parsed.data + parsed.size);
    obs_encoder_packet_release(&parsed);
    return out;
}

}  // namespace

// Checks the stream in three places: as a live player sees it, as the output wrote it, and as the
// server recorded it.
TEST_F(RtmpStreamMediaTest, PublishArrivesWithH264AacMetadataAndTagsOverTheChunkSizeIntact) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    TagRecorder recorder;
    MakeOutput({server.AppUrl("rec"), "first"});
    ASSERT_TRUE(obs_output_start(output_));
    ASSERT_TRUE(signals_->WaitStarts(1));
    // Waits for a real frame, not just the start signal, so that the player has a stream to read.
    ASSERT_TRUE(recorder.WaitForVideoTags(0, 1));
    // A player of the live stream: ffprobe reads the streams and the metadata nginx passes on as it came.
    vktest::TempDir dir("probe");
    const std::string live = Probe(server.AppUrl("rec") + "/first", dir);
    EXPECT_NE(live.find("codec_name=h264"), std::string::npos) << live;
    EXPECT_NE(live.find("codec_name=aac"), std::string::npos) << live;
    EXPECT_NE(live.find("width=320"), std::string::npos) << live;
    EXPECT_NE(live.find("TAG:encoder=obs-output module (libobs version )"), std::string::npos)
        << "the onMetaData tag arrived: " << live;
    // Key frames are units 0 and 10 of the media, so twelve frames counted from unit 0 include
    // both.
    ASSERT_TRUE(recorder.WaitForVideoTags(0, 12)) << "past the second key frame";
    obs_output_stop(output_);
    ASSERT_TRUE(signals_->WaitStops(1));
    EXPECT_EQ(signals_->LastCode(), 0);
    EXPECT_GT(obs_output_get_total_bytes(output_), 0u);
    EXPECT_GE(obs_output_get_video_sent_counts(output_), 12u);

    // The sent tags: metadata first, then the sequence headers, then media.
    const std::vector<FlvTag> sent = recorder.Tags(0);
    ASSERT_GE(sent.size(), 4u);
    // FLV tag types: 18 is script data, 9 is video, 8 is audio. A second payload byte of 0 marks a
    // sequence header in both H.264 and AAC tags.
    EXPECT_EQ(sent[0].type, 18);
    EXPECT_EQ(sent[1].type, 9);
    EXPECT_EQ(sent[1].payload[1], 0) << "the video sequence header comes first";
    EXPECT_EQ(sent[2].type, 8);
    EXPECT_EQ(sent[2].payload[1], 0);

    // The key frame is over 4096 bytes, the outgoing chunk size: nginx must have taken it whole.
    const std::vector<uint8_t> keyFrame = ParsedUnit(ReplayEncoders::Media().videoUnits[0]);
    // An FLV H.264 payload has 5 bytes before the frame: one for frame type and codec, one for
    // packet type, three for composition time. The assert stops the test if the generated key
    // frame is too small to be split into chunks.
    ASSERT_GT(keyFrame.size() + 5, 4096u);
    const std::string recording = server.RecordingPath("first");
    const std::optional<std::vector<FlvTag>> recorded = vktest::FlvTagReader::ReadFile(recording);
    ASSERT_TRUE(recorded) << recording;
    bool intact = false;
    for (const FlvTag& tag : *recorded) {
        // The size is compared first, which keeps std::equal within the payload. One exact match
        // is enough, as the media loops and unit 0 may be recorded more than once.
        intact = intact || (tag.type == 9 && tag.payload.size() == keyFrame.size() + 5 &&
                            std::equal(keyFrame.begin(), keyFrame.end(), tag.payload.begin() + 5));
    }
    EXPECT_TRUE(intact);

    const std::string probe = Probe(recording, dir);
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
}

TEST_F(RtmpStreamMediaTest, EncryptedOutputSendsTheMaskedAudioHeaderOnEveryConnect) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    VKLIVE_COMMON::Settings().Set(rtmp_output::kAudioHeaderMaskKey, "4660");  // 0x1234
    TagRecorder recorder;
    LogCapture log;
    // Retries are needed here: without them the failed write would end the output and there would
    // be no second connect to check.
    MakeOutput({server.AppUrl("live"), "masked", "default", true, 3, 1});
    ASSERT_TRUE(obs_output_start(output_));
    // The first connection ends on a failed write; libobs reconnects (after its shortest delay, one second).
    for (size_t connection = 0; connection < 2; ++connection) {
        // Arming after the start is fine: if more than two frames are already out, the next write
        // fails, and the wait below still holds.
        if (connection == 0) recorder.FailWritesAfter(2);
        ASSERT_TRUE(recorder.WaitForVideoTags(connection, 2)) << connection << "\n" << AllLines(log);
    }
    uint8_t* extra = nullptr;
    size_t size = 0;
    ASSERT_TRUE(obs_encoder_get_extra_data(encoders_->audio, &extra, &size));
    EXPECT_EQ(std::vector<uint8_t>(extra, extra + size), ReplayEncoders::Media().audioConfig)
        << "the encoder's own header stays unchanged";
    obs_output_force_stop(output_);
    EXPECT_GE(signals_->Reconnects(), 1);
    EXPECT_TRUE(log.Contains("Disconnected from " + server.AppUrl("live")));

    const std::vector<uint8_t>& config = ReplayEncoders::Media().audioConfig;
    // 0xAF 0x00 opens an AAC sequence header tag; the mask's high byte goes on the first config
    // byte and its low byte on the second. A config of 11 90 becomes 03 A4. The whole payload is
    // compared, so extra bytes would fail too.
    const std::vector<uint8_t> masked = {0xAF, 0x00, static_cast<uint8_t>(config[0] ^ 0x12),
                                         static_cast<uint8_t>(config[1] ^ 0x34)};
    for (size_t connection = 0; connection < 2; ++connection) {
        bool sawHeader = false;
        bool sawEncryptFlag = false;
        for (const FlvTag& tag : recorder.Tags(connection)) {
            if (tag.type == 8 && tag.payload.size() > 1 && tag.payload[1] == 0) {
                EXPECT_EQ(tag.payload, masked) << connection;
                sawHeader = true;
            }
            if (tag.type == 18) {
                const std::string body(tag.payload.begin(), tag.payload.end());
                const size_t at = body.find("isEncrypt");
                // The name is 9 characters long, so at + 9 is the AMF type marker and at + 10 the
                // boolean itself.
                sawEncryptFlag = at != std::string::npos && body[at + 10] == 1;
            }
        }
        EXPECT_TRUE(sawHeader) << connection;
        EXPECT_TRUE(sawEncryptFlag) << connection;
    }
}

// libobs starts the output again when its reconnect delay is over even while its previous data capture is still ending
// (here: the audio encoder's stop is held); the start waits for that end and then connects.
TEST_F(RtmpStreamMediaTest, AReconnectStartWhileTheEncodersStillStopConnectsOnceTheyHaveStopped) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    TagRecorder recorder;
    LogCapture log;
    MakeOutput({server.AppUrl("live"), "late", "default", false, 3, 1});
    // Must exist before the failed write makes the encoders stop, or the audio encoder's destroy
    // would pass without being held.
    ReplayEncoders::AudioDestroyGate gate;
    recorder.FailWritesAfter(2);
    ASSERT_TRUE(obs_output_start(output_));
    ASSERT_TRUE(recorder.WaitForVideoTags(0, 2)) << AllLines(log);
    // From here the old data capture cannot end, while the one-second reconnect delay runs out.
    ASSERT_TRUE(gate.WaitForHeld()) << AllLines(log);
    // Proves that the new start came in while the encoder was still held; opening the gate sooner
    // could let the test pass without that overlap.
    ASSERT_TRUE(WaitForLine(log, "reconnect start waits for the previous data capture to end.")) << AllLines(log);
    EXPECT_FALSE(log.Contains("obs output can begin data capture fail!!!"));
    gate.Open();
    ASSERT_TRUE(recorder.WaitForVideoTags(1, 2)) << AllLines(log);
    // Exactly one: the start waited, and did not fail and cost another retry.
    EXPECT_EQ(signals_->Reconnects(), 1);
    obs_output_force_stop(output_);
}

TEST_F(RtmpStreamMediaTest, BindAddressIsLoggedOnlyWhenOneIsSet) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    struct Case {
        const char* bindIp;
        bool logged;
    };
    for (const Case& c : {Case{"127.0.0.1", true}, Case{"default", false}}) {
        // Recorder and log are made anew for each case, so the first case's binding line cannot
        // satisfy or spoil the second.
        TagRecorder recorder;
        LogCapture log;
        MakeOutput({server.AppUrl("live"), std::string("bind-") + (c.logged ? "set" : "none"), c.bindIp});
        ASSERT_TRUE(obs_output_start(output_)) << c.bindIp;
        ASSERT_TRUE(recorder.WaitForVideoTags(0, 1)) << c.bindIp;
        obs_output_force_stop(output_);
        EXPECT_EQ(log.Contains("Binding to IPv4"), c.logged) << c.bindIp;
        EXPECT_FALSE(log.Contains("Binding to IPv6")) << c.bindIp;
        EXPECT_TRUE(log.Contains("Interface: lo (type 772, 0 mbps)")) << c.bindIp;
        ReleaseOutput();
    }
}

TEST_F(RtmpStreamMediaTest, ConnectFailuresEndWithTheirCodes) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    vktest::UnusedPort closed;
    struct Case {
        std::string url;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"", -1, "URL is empty"},
        {"  ", -1, "URL is empty"},
        {"127.0.0.1/live", -1, "rtmp setup url fail."},
        {"rtmps://127.0.0.1:" + std::to_string(server.Port()) + "/live", -1, "rtmp setup url fail."},
        {"rtmp://127.0.0.1:" + std::to_string(closed.Port()) + "/live", -2, "rtmp connect fail."},
        {server.AppUrl("deny"), -3, "rtmp connect stream fail."},
    };
    // In libobs's codes -1 is a bad path, -2 a failed connect and -3 an invalid stream.
    for (const Case& c : cases) {
        LogCapture log;
        MakeOutput({c.url});
        // The start succeeds even for an empty URL: the failure comes later, through the stop
        // signal.
        ASSERT_TRUE(obs_output_start(output_)) << c.url;
        ASSERT_TRUE(signals_->WaitStops(1)) << c.url;
        EXPECT_EQ(signals_->LastCode(), c.code) << c.url << "\n" << AllLines(log);
        EXPECT_TRUE(log.Contains(c.line)) << c.url;
        EXPECT_TRUE(log.Contains("failed: " + std::to_string(c.code))) << c.url;
        ReleaseOutput();
    }
}

TEST_F(RtmpStreamMediaTest, ServerKilledWhileSendingEndsWithDisconnected) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    TagRecorder recorder;
    LogCapture log;
    MakeOutput({server.AppUrl("live"), "killed"});
    ASSERT_TRUE(obs_output_start(output_));
    ASSERT_TRUE(recorder.WaitForVideoTags(0, 2));
    server.Kill();
    ASSERT_TRUE(signals_->WaitStops(1));
    EXPECT_EQ(signals_->LastCode(), -5);
    EXPECT_TRUE(log.Contains("Disconnected from " + server.AppUrl("live")));
    // The code stored on the output must agree with the one the signal carried; -5 is libobs's
    // code for disconnected.
    EXPECT_EQ(obs_output_get_stop_code(output_), -5);
}

TEST_F(RtmpStreamMediaTest, AStopAtOnceJoinsTheThreadsThatEndedBeforeIt) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    TagRecorder recorder;
    LogCapture log;
    MakeOutput({server.AppUrl("live"), "joined"});
    ASSERT_TRUE(obs_output_start(output_));
    ASSERT_TRUE(recorder.WaitForVideoTags(0, 2));
    // The private data that rtmp_stream_create returned. It stays valid until the output is
    // released, which happens in TearDown.
    void* data = obs_obj_get_data(output_);
    // The connect thread ended with its connection made; the send thread ends when the server goes.
    server.Kill();
    ASSERT_TRUE(signals_->WaitStops(1));
    // Both threads must have run out before the stop, since a thread that has ended still needs
    // its join.
    ASSERT_TRUE(WaitForLine(log, "exit send thread."));
    obs_output_force_stop(output_);
    EXPECT_EQ(rtmp_output::test::UnjoinedThreads(data), 0u) << "the stop left no thread of the output behind";
}

TEST_F(RtmpStreamMediaTest, FailedMetadataWriteEndsTheConnectWithDisconnectedAndTheSendThreadWithIt) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    TagRecorder recorder;
    LogCapture log;
    // Armed before the start, because zero frames already meet a limit of 0 and the first write
    // comes right after connecting.
    recorder.FailWritesAfter(0);  // the first write is the metadata
    MakeOutput({server.AppUrl("live"), "no-metadata"});
    ASSERT_TRUE(obs_output_start(output_));
    ASSERT_TRUE(signals_->WaitStops(1));
    EXPECT_EQ(signals_->LastCode(), -5);
    EXPECT_TRUE(log.Contains("Disconnected while attempting to connect to server."));
    EXPECT_TRUE(WaitForLine(log, "exit send thread.")) << "the send thread started for this connection ends too";
    // Read after the send thread's exit line, so a second stop raised before that line would show
    // up here.
    EXPECT_EQ(signals_->Stops(), 1) << "the failure is reported once";
}

TEST_F(RtmpStreamMediaTest, StopWithTimeZeroReturnsAfterTheSendThreadAndAStoppedOutputRefusesToStart) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    TagRecorder recorder;
    LogCapture log;
    MakeOutput({server.AppUrl("live"), "stop-now"});
    ASSERT_TRUE(obs_output_start(output_));
    ASSERT_TRUE(recorder.WaitForVideoTags(0, 2));
    obs_output_force_stop(output_);
    // Contains, not WaitForLine: the line must be there at the moment the stop returns, or the
    // stop did not wait.
    EXPECT_TRUE(log.Contains("exit send thread.")) << "the stop waited for the send thread";
    EXPECT_TRUE(log.Contains("User stopped the stream"));

    // The same output object is started again after the user's stop; it has to refuse, not connect
    // anew.
    EXPECT_FALSE(obs_output_start(output_));
    EXPECT_TRUE(log.Contains("rtmp stream is invoke stop!!! so return. #1"));
}

TEST_F(RtmpStreamMediaTest, StopWithATimeReturnsAtOnceAndTheSendThreadStillEnds) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    TagRecorder recorder;
    LogCapture log;
    MakeOutput({server.AppUrl("live"), "stop-later"});
    ASSERT_TRUE(obs_output_start(output_));
    ASSERT_TRUE(recorder.WaitForVideoTags(0, 2));
    recorder.Close();
    // Makes sure the send thread is really stuck before the stop, so the checks below do not
    // depend on timing.
    ASSERT_TRUE(recorder.WaitForHeldWrite());
    obs_output_stop(output_);  // the send thread is held inside a write
    EXPECT_TRUE(log.Contains("rtmp stream stop done."));
    // The write is still held, so a stop that joined the send thread could not have returned to
    // get here.
    EXPECT_FALSE(log.Contains("exit send thread."));
    recorder.Open();
    // The stop signal and the thread's end are awaited only after Open.
    ASSERT_TRUE(signals_->WaitStops(1));
    EXPECT_EQ(signals_->LastCode(), 0);
    EXPECT_TRUE(WaitForLine(log, "exit send thread."));
}

TEST_F(RtmpStreamMediaTest, DestroyWhileConnectingEndsTheConnectAndJoinsEverything) {
    SilentServer silent;
    LogCapture log;
    MakeOutput({silent.Url()});
    ASSERT_TRUE(obs_output_start(output_));
    // Makes sure the release below hits a connect in progress, not a thread that has yet to begin.
    ASSERT_TRUE(WaitForLine(log, "Connecting to RTMP URL"));
    const auto before = std::chrono::steady_clock::now();
    ReleaseOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10))
        << "well before librtmp's 30-second receive limit";
    // Checked without waiting: once the release has returned, the destroy must be over and the
    // connect thread gone.
    EXPECT_TRUE(log.Contains("rtmp stream destroy done."));
    EXPECT_TRUE(log.Contains("exit connect thread."));
}
