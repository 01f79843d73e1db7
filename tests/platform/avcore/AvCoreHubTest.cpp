// The core library stand-in against peers of its in-process hub: logins, external-capture publishing, playing,
// live messages once per id, reports on the layer's own thread in call order, scripted and held reports, and an
// UnInit that leaves no thread behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "avcore/AvCorePeer.h"
#include "support/ThreadCount.h"
#include "win/Clock.h"

namespace {

using namespace VKL::AVCORE;
using avcore::AvCoreHub;
using avcore::Delivery;
using Lines = std::vector<std::string>;

// The client and the peers log in with this same server text and room, which is how they come to
// share a room in the hub.
constexpr char kServers[] = "127.0.0.1:9000;";
constexpr uint32_t kRoom = 1234;
// Doubles as the second argument of LoginRoom and as the number the client publishes under.
constexpr uint32_t kOwnStream = 501;
constexpr uint32_t kPeerStream = 601;
// The publish calls spell these two names out again in their device text, microphone before the
// semicolon and camera after it ("mic-hash;cam-hash"), so a change here must be made there too.
constexpr char kCamera[] = "cam-hash";
constexpr char kMic[] = "mic-hash";

// Every report of the five interfaces as a line, with the thread it ran on.
class Reports : public IRoomCallback,
                public IPlayerCallback,
                public IPublisherCallback,
                public IRenderCallback,
                public IPreviewRenderCallback {
public:
    void onLogin(int code, uint32_t room) override { Note("onLogin " + N(code) + " " + N(room)); }
    void onLogout(int code, uint32_t room) override { Note("onLogout " + N(code) + " " + N(room)); }
    void onDisconnect(int reason, uint32_t room) override { Note("onDisconnect " + N(reason) + " " + N(room)); }
    void onPlay(uint32_t room, uint32_t stream, int code) override {
        Note("onPlay " + N(room) + " " + N(stream) + " " + N(code));
    }
    void onVideoSizeChanged(uint32_t room, uint32_t stream, uint32_t fps, uint32_t bps, uint32_t w,
                            uint32_t h) override {
        Note("onVideoSizeChanged " + N(room) + " " + N(stream) + " " + N(fps) + " " + N(bps) + " " + N(w) + "x" + N(h));
    }
    // Writes no stream number, so a message that came through this entry would give a line
    // different from the "onReceiveLiveMessage 601 answer" the tests expect, and the comparison
    // would fail.
    void onReceiveLiveMessage(const char* data, int size) override {
        Note("onReceiveLiveMessage " + std::string(data, static_cast<size_t>(size)));
    }
    // The library calls this entry: the message names the played stream of its publisher.
    void onReceiveStreamLiveMessage(uint32_t, uint32_t stream, const char* data, int size) override {
        // The size bounds the text, so the data needs no terminating zero.
        Note("onReceiveLiveMessage " + N(stream) + " " + std::string(data, static_cast<size_t>(size)));
    }
    void onPublish(uint32_t room, uint32_t stream, int code) override {
        Note("onPublish " + N(room) + " " + N(stream) + " " + N(code));
    }
    void onCaptureVideoSizeChanged(uint32_t room, uint32_t stream, uint32_t fps, uint32_t bps, uint32_t w,
                                   uint32_t h) override {
        Note("onCaptureVideoSizeChanged " + N(room) + " " + N(stream) + " " + N(fps) + " " + N(bps) + " " + N(w) + "x" +
             N(h));
    }
    void onVideoData(uint32_t stream, const RenderVideoFrame* frame) override {
        // Locks here rather than calling Note, which takes the same non-recursive mutex and would
        // deadlock. One lock over the appends also keeps a reader from seeing a frame without its
        // line.
        std::lock_guard<std::mutex> lock(mutex_);
        // Copies the bytes out during the call, so the comparison made later does not depend on
        // how long the library keeps its buffer.
        frames_.emplace_back(reinterpret_cast<const char*>(frame->data), static_cast<size_t>(frame->size));
        lines_.push_back("onVideoData " + N(stream) + " " + N(frame->format) + " " + N(frame->width) + "x" +
                         N(frame->height));
        threads_.push_back(std::this_thread::get_id());
    }
    void onRenderAudio(int, const RenderAudioFrame* frame) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pcm_.emplace_back(reinterpret_cast<const char*>(frame->data), static_cast<size_t>(frame->size));
        lines_.push_back("onRenderAudio " + N(frame->sampleRate) + " " + N(frame->channels));
        threads_.push_back(std::this_thread::get_id());
    }
    void onPreviewData(uint32_t device, int a, int b) override {
        Note("onPreviewData " + N(device) + " " + N(a) + " " + N(b));
    }

    // Swaps the lines out, so a call answers what was noted since the last one. Frames, PCM blocks
    // and thread ids stay and go on gathering. Tests drain the hub first, since a report still
    // queued would turn up in a later Take.
    Lines Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        Lines out;
        out.swap(lines_);
        return out;
    }
    // Returns a copy made under the lock, covering the frames since the object was built.
    std::vector<std::string> Frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::vector<std::string> Pcm() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pcm_;
    }
    // Still holds the ids from before a Take, so a test that looks here also checks the thread
    // that reported its login.
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    // Takes 64 bits so that both int codes, which may be negative, and uint32_t numbers print with
    // their own value.
    static std::string N(int64_t n) { return std::to_string(n); }
    void Note(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
        threads_.push_back(std::this_thread::get_id());
    }

    // Guards the four lists below: the layer's thread appends to them while the test's thread
    // reads.
    std::mutex mutex_;
    Lines lines_;
    std::vector<std::string> frames_;
    std::vector<std::string> pcm_;
    std::vector<std::thread::id> threads_;
};

// An I420 frame is a full luma plane and two quarter-size chroma planes, so 4x2 gives 8 + 2 + 2 =
// 12 bytes. Byte i is i * 7 + seed modulo 256: seed 1 starts 1, 8, 15. Frames of one size whose
// seeds differ therefore differ in every byte, and a swapped or shifted frame shows.
std::string I420(int width, int height, uint8_t seed) {
    std::string frame(static_cast<size_t>(width) * height * 3 / 2, '\0');
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return frame;
}

std::string Pcm16(std::initializer_list<int16_t> samples) {
    std::string out(samples.size() * 2, '\0');
    size_t i = 0;
    for (int16_t s : samples) {
        // Copies in the machine's own byte order. The index steps after its use, so sample 0 lands
        // at bytes 0 and 1, sample 1 at bytes 2 and 3.
        std::memcpy(out.data() + 2 * i++, &s, 2);
    }
    return out;
}

// The pointer is into the string itself, so the string must outlive the call that uses it. A
// temporary passed inline lasts until the end of that full statement.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The hub is one instance for the whole process, so its state would carry over from test to test.
// The fixture therefore resets it on both sides of a test and registers one Reports object for the
// four callback roles.
class AvCoreHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the registrations, so that they are made on a hub already cleared of an
        // earlier test's scripts and peers.
        hub_.Reset();
        SetRoomCallback(&reports_);
        SetPlayerCallback(&reports_);
        SetPublisherCallback(&reports_);
        SetRenderCallback(&reports_);
    }
    void TearDown() override {
        // Stops the layer's thread while reports_ still exists, as the fixture's members are
        // destroyed after TearDown. The answer is ignored because some tests never call Init or
        // have already called UnInit, which is then refused.
        UnInit();
        hub_.Reset();
    }

    // Init, server, login, and both captures on with their parameters.
    void LogInWithCaptures(ExternalVideoParam video = {4, 2, 15, 300'000}) {
        ASSERT_EQ(kOk, Init(1, "", 0));
        ASSERT_EQ(kOk, SetServerInfo(kServers, "other"));
        ASSERT_EQ(kOk, LoginRoom(kRoom, kOwnStream, kLoginModeOther, 3));
        ASSERT_EQ(kOk, EnableExternalCapture(kCamera, 0x9, 1));
        ASSERT_EQ(kOk, EnableExternalCapture(kMic, 0x3, 1));
        ASSERT_EQ(kOk, SetExternalVideoParam(kCamera, 0x9, video));
        ASSERT_EQ(kOk, SetExternalAudioParam(kMic, 0x3, {16000, 1, 16}));
        // The order matters: draining first lets the onLogin report arrive, and Take then throws
        // it away. Taken the other way round, that line could land among those the test compares.
        ASSERT_TRUE(hub_.Drain());
        reports_.Take();
    }
    std::shared_ptr<avcore::AvCorePeer> PeerInRoom(const std::string& name) {
        auto peer = hub_.AddPeer(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns the peer.
        EXPECT_EQ(kOk, peer->Login(kServers, kRoom));
        return peer;
    }

    AvCoreHub& hub_ = AvCoreHub::Instance();
    Reports reports_;
};

// Walks the refusals in the order the layer checks them: not initialised first, then not logged
// in.
TEST_F(AvCoreHubTest, CallsBeforeInitFailAndRegistrationsAreAccepted) {
    EXPECT_EQ(kOk, SetRoomCallback(&reports_));
    EXPECT_EQ(kOk, SetLogDir("/tmp/avcore"));
    EXPECT_EQ(kErrNotInitialised, SetServerInfo(kServers, "other"));
    EXPECT_EQ(kErrNotInitialised, LoginRoom(kRoom, kOwnStream, kLoginModeOther, 3));
    EXPECT_EQ(kErrNotInitialised, EnableExternalCapture(kCamera, 0x9, 1));
    // No device "cam" was ever enabled, yet the answer is about Init, so that check comes before
    // the look at the devices.
    EXPECT_EQ(kErrNotInitialised, StartPublishExternal(kOwnStream, 0x9, ";cam", 0, ""));
    EXPECT_EQ(kErrNotInitialised, StartPlay(kPeerStream, 0, nullptr));
    EXPECT_EQ(kErrNotInitialised, GetAVgetQosQuality(kOwnStream, nullptr, nullptr));
    EXPECT_EQ(kErrNotInitialised, UnInit());
    ASSERT_TRUE(hub_.Drain());
    EXPECT_TRUE(reports_.Take().empty());
    ASSERT_EQ(kOk, Init(1, "lm.example:1935", 15));
    EXPECT_EQ(kErrAlreadyInitialised, Init(1, "", 0));
    // The same unknown device again, now after Init: the missing login is what gets reported,
    // still ahead of the device.
    EXPECT_EQ(kErrNotLoggedIn, StartPublishExternal(kOwnStream, 0x9, ";cam", 0, ""));
    // The hub records a call even when it is refused, so the second Init counts here. Index 0 is
    // the first one, and args[1] its second argument.
    ASSERT_EQ(2u, hub_.CallsOf("Init").size());
    EXPECT_EQ("lm.example:1935", hub_.CallsOf("Init")[0].args[1]);
}

TEST_F(AvCoreHubTest, PeerPlaysThePublishedStreamAndGetsItsFramesByteForByteAndItsPcm) {
    LogInWithCaptures();
    auto viewer = PeerInRoom("viewer");
    // Plays the same stream number from room 1235, which shows that a stream number counts within
    // its room.
    auto elsewhere = hub_.AddPeer("elsewhere");
    ASSERT_EQ(kOk, elsewhere->Login(kServers, kRoom + 1));
    // Playing comes before the publish on purpose: a peer may ask for a stream that does not exist
    // yet and gets its frames once it starts.
    ASSERT_EQ(kOk, viewer->Play(kOwnStream));
    ASSERT_EQ(kOk, elsewhere->Play(kOwnStream));

    const std::thread::id caller = std::this_thread::get_id();
    ASSERT_EQ(kOk, StartPublishExternal(kOwnStream, 0xB, "mic-hash;cam-hash", 0, "rtmp://media/x"));
    // The two frames have different seeds, so the comparisons below also prove their order. Both
    // are 4x2, as the capture was set.
    const std::string first = I420(4, 2, 1);
    const std::string second = I420(4, 2, 2);
    const std::string pcm = Pcm16({100, -200, 300, -400});
    ASSERT_EQ(kOk, SendExternalVideoData(kCamera, 0.0, U8(first), static_cast<int>(first.size()), 0));
    ASSERT_EQ(kOk, SendExternalAudioData(kMic, 0.0, U8(pcm), static_cast<int>(pcm.size()), 0));
    ASSERT_EQ(kOk, SendExternalVideoData(kCamera, 0.0, U8(second), static_cast<int>(second.size()), 0));
    ASSERT_TRUE(hub_.Drain());

    const auto frames = viewer->ReceivedOf(Delivery::Kind::kVideo);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(first, frames[0].data);
    EXPECT_EQ(second, frames[1].data);
    // For a video delivery the first two values are width and height; for the audio one below, the
    // first is the sample rate set for the microphone.
    EXPECT_EQ(4, frames[0].values[0]);
    EXPECT_EQ(2, frames[0].values[1]);
    const auto audio = viewer->ReceivedOf(Delivery::Kind::kAudio);
    ASSERT_EQ(1u, audio.size());
    EXPECT_EQ(pcm, audio[0].data);
    EXPECT_EQ(16000, audio[0].values[0]);
    EXPECT_TRUE(elsewhere->Received().empty());  // another room of the same server

    // The publisher hears of its publish and of the capture's size once, on the layer's thread.
    EXPECT_EQ((Lines{"onPublish 1234 501 0", "onCaptureVideoSizeChanged 1234 501 15 300000 4x2"}), reports_.Take());
    // The ids include the one from the login, because Take does not clear them.
    for (std::thread::id id : reports_.Threads()) {
        EXPECT_NE(caller, id);
    }
}

TEST_F(AvCoreHubTest, ClientPlaysAPeersStreamWithSizeChangesAndVolumeScaledPcm) {
    LogInWithCaptures();
    auto anchor = PeerInRoom("anchor");
    ASSERT_EQ(kOk, anchor->Publish(kPeerStream));
    ASSERT_EQ(kOk, StartPlay(kPeerStream, 0, nullptr));
    // The volume is a percentage put on the played PCM, and the samples sent below are chosen to
    // test its rounding.
    ASSERT_EQ(kOk, SetDeviceVolume(kDevicePlayStream, kPeerStream, 50));
    EXPECT_EQ(50, GetDeviceVolume(kDevicePlayStream, kPeerStream));
    const std::string small = I420(4, 2, 3);
    const std::string large = I420(8, 4, 4);
    ASSERT_EQ(kOk, anchor->SendVideo(kPeerStream, 4, 2, small, 10, 1000));
    // Repeats the size of the frame before it, so it must bring a frame line but no second size
    // report. The 8x4 frame after it must bring a new one.
    ASSERT_EQ(kOk, anchor->SendVideo(kPeerStream, 4, 2, small, 10, 1000));
    ASSERT_EQ(kOk, anchor->SendVideo(kPeerStream, 8, 4, large, 10, 1000));
    ASSERT_EQ(kOk, anchor->SendAudio(kPeerStream, 48000, 2, Pcm16({1000, -1000, 32767, -32768})));
    ASSERT_TRUE(hub_.Drain());
    EXPECT_EQ((Lines{"onPlay 1234 601 0", "onVideoSizeChanged 1234 601 10 1000 4x2", "onVideoData 601 1 4x2",
                     "onVideoData 601 1 4x2", "onVideoSizeChanged 1234 601 10 1000 8x4", "onVideoData 601 1 8x4",
                     "onRenderAudio 48000 2"}),
              reports_.Take());
    EXPECT_EQ((std::vector<std::string>{small, small, large}), reports_.Frames());
    // At volume 50 a sample is halved and the fraction dropped: 1000 becomes 500, 32767 becomes
    // 16383 and not 16384, and -32768 becomes -16384.
    EXPECT_EQ((std::vector<std::string>{Pcm16({500, -500, 16383, -16384})}), reports_.Pcm());

    ASSERT_EQ(kOk, StopPlay(kPeerStream));
    // The peer's send still succeeds after StopPlay; what ends is the client's share of it.
    ASSERT_EQ(kOk, anchor->SendVideo(kPeerStream, 4, 2, small));
    ASSERT_TRUE(hub_.Drain());
    EXPECT_TRUE(reports_.Take().empty());
}

// Of the four sends, the first and the one after the resume reach the viewer. Those made while
// paused and after the stop answer kOk as well but are dropped, so the return code does not tell
// whether a frame went out.
TEST_F(AvCoreHubTest, StopAndPauseEndThePeersFramesAndResumeBringsThemBack) {
    LogInWithCaptures();
    auto viewer = PeerInRoom("viewer");
    ASSERT_EQ(kOk, viewer->Play(kOwnStream));
    ASSERT_EQ(kOk, StartPublishExternal(kOwnStream, 0x9, ";cam-hash", 0, ""));
    const std::string frame = I420(4, 2, 9);
    const auto send = [&] { return SendExternalVideoData(kCamera, 0.0, U8(frame), static_cast<int>(frame.size()), 0); };
    ASSERT_EQ(kOk, send());
    ASSERT_EQ(kOk, PausePublish(kOwnStream, 0));
    ASSERT_EQ(kOk, send());
    ASSERT_EQ(kOk, ResumePublish(kOwnStream, 0));
    ASSERT_EQ(kOk, send());
    ASSERT_EQ(kOk, StopPublish(kOwnStream));
    ASSERT_EQ(kOk, send());
    // The stop has removed the stream, so a second stop, or a pause, finds nothing to act on.
    EXPECT_EQ(kErrUnknownStream, StopPublish(kOwnStream));
    EXPECT_EQ(kErrUnknownStream, PausePublish(kOwnStream, 0));
    // Read without a Drain: the test counts on a frame being in the peer's list by the time the
    // send returns.
    EXPECT_EQ(2u, viewer->ReceivedOf(Delivery::Kind::kVideo).size());
}

TEST_F(AvCoreHubTest, FramesThatDoNotMatchTheCaptureAreRefused) {
    LogInWithCaptures();
    const std::string frame = I420(4, 2, 1);
    // A 4x2 frame needs 12 bytes, so 5 is refused. The next line has the right size but no data.
    // Nothing is published here, so the checks do not wait for a publish.
    EXPECT_EQ(kErrBadFrame, SendExternalVideoData(kCamera, 0.0, U8(frame), 5, 0));
    EXPECT_EQ(kErrBadFrame, SendExternalVideoData(kCamera, 0.0, nullptr, 12, 0));
    EXPECT_EQ(kErrUnknownDevice, SendExternalVideoData("nobody", 0.0, U8(frame), 12, 0));
    // The microphone is enabled, but as an audio device, so for video it is as unknown as a name
    // that was not registered.
    EXPECT_EQ(kErrUnknownDevice, SendExternalVideoData(kMic, 0.0, U8(frame), 12, 0));
    // Three bytes are one and a half 16-bit samples.
    EXPECT_EQ(kErrBadFrame, SendExternalAudioData(kMic, 0.0, U8(frame), 3, 0));
    EXPECT_EQ(kErrUnknownDevice, StartPublishExternal(kOwnStream, 0x9, ";nobody", 0, ""));
    // Both halves of the device text are empty, which is a bad argument; the line above names a
    // device that does not exist, which is a different error.
    EXPECT_EQ(kErrInvalidArgument, StartPublishExternal(kOwnStream, 0x9, ";", 0, ""));
    // Width 3 is odd, while the chroma planes of I420 are half as wide as the luma plane.
    EXPECT_EQ(kErrInvalidArgument, SetExternalVideoParam(kCamera, 0x9, {3, 2, 15, 1}));
    EXPECT_EQ(kOk, EnableExternalCapture(kCamera, 0x9, 0));
    // The frame and its size are right; it is the capture switched off one line earlier that makes
    // the device unknown.
    EXPECT_EQ(kErrUnknownDevice, SendExternalVideoData(kCamera, 0.0, U8(frame), 12, 0));
}

TEST_F(AvCoreHubTest, LiveMessagesReachEachPlayerOncePerIdInSixtySeconds) {
    // Time stands still except where the test advances it, which makes the sixty-second limit
    // exact and the test quick.
    win::ScopedManualClock clock;
    LogInWithCaptures();
    auto peer = PeerInRoom("guest");
    ASSERT_EQ(kOk, peer->Publish(kPeerStream));
    ASSERT_EQ(kOk, peer->Play(kOwnStream));
    ASSERT_EQ(kOk, StartPublishExternal(kOwnStream, 0x9, ";cam-hash", 0, ""));
    ASSERT_EQ(kOk, StartPlay(kPeerStream, 0, nullptr));
    ASSERT_TRUE(hub_.Drain());
    // Drops the lines of the publish and the play, so that the later comparison sees live messages
    // alone.
    reports_.Take();

    const unsigned char id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Sends at 0, 1, 2, 3 and 4 seconds, and the clock stands at 5 when the loop ends. The repeats
    // answer kOk although they are not handed on.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(kOk, sendLiveMessage(id, "q1", 2));
        clock->Advance(1000);
    }
    const std::string peerId(16, '\x42');
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(kOk, peer->SendLiveMessage(peerId, "answer"));
    }
    ASSERT_TRUE(hub_.Drain());
    const auto messages = peer->ReceivedOf(Delivery::Kind::kLiveMessage);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("q1", messages[0].data);
    EXPECT_EQ((Lines{"onReceiveLiveMessage 601 answer"}), reports_.Take());

    // The id passes again once a minute has gone since it was handed on.
    clock->Advance(54'000);
    // This is second 59, counted from the first send, so the id is still held back. The send at
    // second 60 passes, which puts the limit at exactly 60000 ms. The repeats did not extend it:
    // counted from the last one, at second 4, it would have run to 64.
    ASSERT_EQ(kOk, sendLiveMessage(id, "q1", 2));
    EXPECT_EQ(1u, peer->ReceivedOf(Delivery::Kind::kLiveMessage).size());
    clock->Advance(1'000);
    ASSERT_EQ(kOk, sendLiveMessage(id, "q1", 2));
    EXPECT_EQ(2u, peer->ReceivedOf(Delivery::Kind::kLiveMessage).size());

    // A player that does not play the sender's stream gets nothing; a sender with no publish sends nothing.
    auto bystander = PeerInRoom("bystander");
    // A fresh id, so that the bystander's silence cannot be put down to the once-per-id rule.
    const unsigned char other[16] = {9};
    ASSERT_EQ(kOk, sendLiveMessage(other, "q2", 2));
    EXPECT_TRUE(bystander->Received().empty());
    ASSERT_EQ(kOk, StopPublish(kOwnStream));
    EXPECT_EQ(kErrUnknownStream, sendLiveMessage(other, "q3", 2));
}

TEST_F(AvCoreHubTest, LiveMessagesAreHandedOnFromTheStreamsPublisherOnlyAndAStreamMayChangeHands) {
    LogInWithCaptures();
    auto anchor = PeerInRoom("anchor");
    auto claimer = PeerInRoom("claimer");
    ASSERT_EQ(kOk, anchor->Publish(kPeerStream));
    ASSERT_EQ(kOk, claimer->Publish(kPeerStream));  // its own publish under the same number
    ASSERT_EQ(kOk, StartPlay(kPeerStream, 0, nullptr));
    // The first frame settles who the stream's publisher is. Without it, two peers would have an
    // equal claim to the number.
    ASSERT_EQ(kOk, anchor->SendVideo(kPeerStream, 4, 2, I420(4, 2, 1)));
    ASSERT_TRUE(hub_.Drain());
    reports_.Take();

    // The send itself succeeds; the message is dropped on the way to the client. The four messages
    // of this test carry different ids, so a missing one is not a duplicate.
    ASSERT_EQ(kOk, claimer->SendLiveMessage(std::string(16, 'c'), "forged"));
    ASSERT_EQ(kOk, anchor->SendLiveMessage(std::string(16, 'a'), "genuine"));
    ASSERT_TRUE(hub_.Drain());
    EXPECT_EQ((Lines{"onReceiveLiveMessage 601 genuine"}), reports_.Take());

    // Frames from another sender make it the stream's publisher: its live messages pass, the former one's do not.
    ASSERT_EQ(kOk, claimer->SendVideo(kPeerStream, 4, 2, I420(4, 2, 2)));
    ASSERT_EQ(kOk, claimer->SendLiveMessage(std::string(16, 'd'), "handed over"));
    ASSERT_EQ(kOk, anchor->SendLiveMessage(std::string(16, 'b'), "stale"));
    ASSERT_TRUE(hub_.Drain());
    EXPECT_EQ((Lines{"onVideoData 601 1 4x2", "onReceiveLiveMessage 601 handed over"}), reports_.Take());
}

TEST_F(AvCoreHubTest, QosMeasuresTheLastSecondSent) {
    win::ScopedManualClock clock;
    // A larger picture than the default, so that the bit rate comes to a clear whole number: 5
    // frames of 28800 bytes are 1152 kilobits.
    LogInWithCaptures({160, 120, 15, 300'000});
    ASSERT_EQ(kOk, StartPublishExternal(kOwnStream, 0x9, ";cam-hash", 0, ""));
    const std::string frame = I420(160, 120, 0);  // 28800 bytes
    // The frames go out at 0, 100, 200, 300 and 400 ms, and the clock stands at 500 afterwards, so
    // the five lie within the last second.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(kOk, SendExternalVideoData(kCamera, 0.0, U8(frame), static_cast<int>(frame.size()), 0));
        clock->Advance(100);
    }
    int fps = -1;
    int kbps = -1;
    ASSERT_EQ(kOk, GetAVgetQosQuality(kOwnStream, &fps, &kbps));
    EXPECT_EQ(5, fps);
    EXPECT_EQ(5 * 28800 * 8 / 1000, kbps);
    clock->Advance(700);  // the first three frames are more than a second old
    ASSERT_EQ(kOk, GetAVgetQosQuality(kOwnStream, &fps, &kbps));
    // At 1200 ms the frames are 1200, 1100, 1000, 900 and 800 ms old. One that is exactly 1000 ms
    // old no longer counts, which leaves two.
    EXPECT_EQ(2, fps);
    EXPECT_EQ(kErrUnknownStream, GetAVgetQosQuality(999, &fps, &kbps));
}

TEST_F(AvCoreHubTest, ScriptedQosFiguresAnswerPerStreamUntilReset) {
    // Scripted before Init on purpose: the figures are kept through it, but the query is refused
    // until the layer is initialised.
    hub_.ScriptQos(kOwnStream, 12, 640);
    int fps = -1;
    int kbps = -1;
    EXPECT_EQ(kErrNotInitialised, GetAVgetQosQuality(kOwnStream, &fps, &kbps));
    ASSERT_EQ(kOk, Init(1, "", 0));
    // Zero figures still count as a script: stream 999 answers kOk with zeros, while the
    // unscripted 998 below is unknown.
    hub_.ScriptQos(999, 0, 0);
    ASSERT_EQ(kOk, GetAVgetQosQuality(kOwnStream, &fps, &kbps));
    EXPECT_EQ(12, fps);
    EXPECT_EQ(640, kbps);
    ASSERT_EQ(kOk, GetAVgetQosQuality(999, &fps, &kbps));
    EXPECT_EQ(0, fps);
    EXPECT_EQ(0, kbps);
    EXPECT_EQ(kErrUnknownStream, GetAVgetQosQuality(998, &fps, &kbps));
    // Reset also undoes Init, or the Init that follows would answer that the layer is already
    // initialised.
    hub_.Reset();
    ASSERT_EQ(kOk, Init(1, "", 0));
    EXPECT_EQ(kErrUnknownStream, GetAVgetQosQuality(kOwnStream, &fps, &kbps));
}

TEST_F(AvCoreHubTest, ReportsRunOnOneLayerThreadInCallOrder) {
    LogInWithCaptures();
    auto anchor = PeerInRoom("anchor");
    ASSERT_EQ(kOk, anchor->Publish(kPeerStream));
    const std::thread::id caller = std::this_thread::get_id();
    ASSERT_EQ(kOk, StartPublishExternal(kOwnStream, 0x9, ";cam-hash", 0, ""));
    ASSERT_EQ(kOk, StartPlay(kPeerStream, 0, nullptr));
    // Injects the report without ending the session: the frame sent next still arrives, and
    // LogoutRoom still succeeds.
    hub_.InjectDisconnect(7);
    // No rate is passed, and the size report then shows 15 frames and 500000 bits a second.
    ASSERT_EQ(kOk, anchor->SendVideo(kPeerStream, 4, 2, I420(4, 2, 0)));
    hub_.InjectPreviewData(3, 4, 5);
    // Logging out does not discard what is queued: the earlier reports come first and onLogout
    // last. UnInit, by contrast, drops them.
    ASSERT_EQ(kOk, LogoutRoom());
    ASSERT_TRUE(hub_.Drain());
    EXPECT_EQ((Lines{"onPublish 1234 501 0", "onPlay 1234 601 0", "onDisconnect 7 1234",
                     "onVideoSizeChanged 1234 601 15 500000 4x2", "onVideoData 601 1 4x2", "onPreviewData 3 4 5",
                     "onLogout 0 1234"}),
              reports_.Take());
    const auto threads = reports_.Threads();
    // Must hold before the loop, which compares with front(); on an empty list the loop would
    // check nothing and pass.
    ASSERT_FALSE(threads.empty());
    for (std::thread::id id : threads) {
        EXPECT_NE(caller, id);
        EXPECT_EQ(threads.front(), id);
    }
    EXPECT_EQ(kErrNotLoggedIn, StartPlay(kPeerStream, 0, nullptr));
}

TEST_F(AvCoreHubTest, NullRegistrationsDetachTheirReports) {
    LogInWithCaptures();
    // Detaches after the login, so the test also covers replacing a registration while the layer
    // is running.
    SetRoomCallback(nullptr);
    SetPublisherCallback(nullptr);
    SetPlayerCallback(nullptr);
    SetRenderCallback(nullptr);
    auto anchor = PeerInRoom("anchor");
    ASSERT_EQ(kOk, anchor->Publish(kPeerStream));
    ASSERT_EQ(kOk, StartPublishExternal(kOwnStream, 0x9, ";cam-hash", 0, ""));
    ASSERT_EQ(kOk, StartPlay(kPeerStream, 0, nullptr));
    ASSERT_EQ(kOk, anchor->SendVideo(kPeerStream, 4, 2, I420(4, 2, 0)));
    hub_.InjectDisconnect(1);
    hub_.InjectPreviewData(1, 2, 3);
    ASSERT_EQ(kOk, LogoutRoom());
    ASSERT_TRUE(hub_.Drain());
    EXPECT_TRUE(reports_.Take().empty());
    // A render object given to StartPlay takes the frames without a registered one.
    Reports own;
    // The logout above ended the session, so the client logs in again. The anchor stayed in the
    // room and its publish still stands.
    ASSERT_EQ(kOk, LoginRoom(kRoom, kOwnStream, kLoginModeOther, 3));
    ASSERT_EQ(kOk, StartPlay(kPeerStream, 0, &own));
    ASSERT_EQ(kOk, anchor->SendVideo(kPeerStream, 4, 2, I420(4, 2, 0)));
    ASSERT_TRUE(hub_.Drain());
    // There is no size line, although this is the first frame of the new play: size changes go to
    // the player callback, which is still null.
    EXPECT_EQ((Lines{"onVideoData 601 1 4x2"}), own.Take());
}

TEST_F(AvCoreHubTest, RefusedLoginReportsNothingAndScriptedCodesReachTheReports) {
    ASSERT_EQ(kOk, Init(1, "", 0));
    ASSERT_EQ(kOk, SetServerInfo(kServers, "other"));
    // Sets what the call itself returns, where ScriptCompletion below sets the code in the report.
    // It serves one call: the later LoginRoom calls answer normally again.
    hub_.ScriptReturn("LoginRoom", -42);
    EXPECT_EQ(-42, LoginRoom(kRoom, kOwnStream, kLoginModeMeeting, 1));
    EXPECT_EQ(kErrInvalidArgument, LoginRoom(kRoom, kOwnStream, 5, 1));
    ASSERT_TRUE(hub_.Drain());
    EXPECT_TRUE(reports_.Take().empty());
    EXPECT_FALSE(hub_.Client().LoggedIn());

    // A scripted failure: reported, and the call had no effect.
    hub_.ScriptCompletion("LoginRoom", 3);
    EXPECT_EQ(kOk, LoginRoom(kRoom, kOwnStream, kLoginModeMeeting, 1));
    ASSERT_TRUE(hub_.Drain());
    EXPECT_EQ((Lines{"onLogin 3 1234"}), reports_.Take());
    EXPECT_FALSE(hub_.Client().LoggedIn());

    // A held report comes when released; the login has happened already.
    hub_.Hold("LoginRoom");
    EXPECT_EQ(kOk, LoginRoom(kRoom, kOwnStream, kLoginModeMeeting, 1));
    ASSERT_TRUE(hub_.Drain());
    EXPECT_TRUE(reports_.Take().empty());
    EXPECT_TRUE(hub_.Client().LoggedIn());
    EXPECT_EQ(1u, hub_.HeldCount());
    hub_.Release("LoginRoom");
    ASSERT_TRUE(hub_.Drain());
    EXPECT_EQ((Lines{"onLogin 0 1234"}), reports_.Take());

    ASSERT_EQ(kOk, EnableExternalCapture(kCamera, 0x9, 1));
    hub_.ScriptCompletion("StartPublishExternal", 5);
    EXPECT_EQ(kOk, StartPublishExternal(kOwnStream, 0x9, ";cam-hash", 1, ""));
    ASSERT_TRUE(hub_.Drain());
    EXPECT_EQ((Lines{"onPublish 1234 501 5"}), reports_.Take());
    EXPECT_EQ(kErrUnknownStream, StopPublish(kOwnStream));  // the failed publish never started
    // The same call answered kErrUnknownStream just above, so a scripted return takes the place of
    // the layer's own check.
    hub_.ScriptReturn("StopPublish", -9);
    EXPECT_EQ(-9, StopPublish(kOwnStream));
}

TEST_F(AvCoreHubTest, UnInitDropsQueuedReportsAndLeavesNoThread) {
    // Counted before Init, because the layer's thread starts there and would otherwise be part of
    // the baseline.
    const size_t before = test_support::BaselineThreadCount();
    LogInWithCaptures();
    EXPECT_TRUE(hub_.CallbackThreadRunning());
    // Keeps the publish report undelivered, so that UnInit meets one that is still waiting.
    hub_.Hold();
    ASSERT_EQ(kOk, StartPublishExternal(kOwnStream, 0x9, ";cam-hash", 0, ""));
    ASSERT_EQ(kOk, UnInit());
    EXPECT_FALSE(hub_.CallbackThreadRunning());
    // Waits for the count to fall, and accepts a lower one, since a thread unrelated to the layer
    // may end in the meantime.
    EXPECT_LE(test_support::WaitForThreadCount(before), before);
    EXPECT_FALSE(hub_.Client().Initialised());
    EXPECT_EQ(kErrNotInitialised, StartPlay(kPeerStream, 0, nullptr));
    hub_.Reset();  // drops the held report uncalled
    EXPECT_TRUE(reports_.Take().empty());
    // A new Init starts over with a new thread.
    ASSERT_EQ(kOk, Init(1, "", 0));
    ASSERT_EQ(kOk, SetServerInfo(kServers, "other"));
    SetRoomCallback(&reports_);
    ASSERT_EQ(kOk, LoginRoom(kRoom, kOwnStream, kLoginModeOther, 3));
    ASSERT_TRUE(hub_.Drain());
    // Arrives without a Release, so the earlier Hold did not outlast the Reset.
    EXPECT_EQ((Lines{"onLogin 0 1234"}), reports_.Take());
}

TEST_F(AvCoreHubTest, DumpHooksDoNothingUntilARecorderIsInstalled) {
    const std::string frame = I420(4, 2, 0);
    // Made before a recorder is set, so it must leave no trace: the count below is three and not
    // four. The hooks work without Init.
    save_LM_2_i420_frame("video_2I420_1_4x2", 1, U8(frame), 4, 2);
    std::vector<avcore::DumpRecord> records;
    // The recorder refers to the local list, so no hook may run after the test body has ended.
    hub_.SetDumpRecorder([&](const avcore::DumpRecord& r) { records.push_back(r); });
    save_LM_cb_i420_buf("video_lmCb_7_4x2", 1, U8(frame), 4, 2);
    // A 4x2 bitmap at 32 bits a pixel takes 4 * 2 * 4 = 32 bytes. The 8x4 I420 buffer has 48,
    // enough to read from, where a 4x2 one would have 12. The third argument, 2, comes back as the
    // record's stage.
    save_cb_ui_bmp_buf("cb2ui_s_4x2", 3, 2, U8(I420(8, 4, 0)), 4, 2, 32);
    const std::string pcm = Pcm16({1, 2});
    save_LM_pcm_res_after("audio_res_B_1_C1.B16.R16000", 1, U8(pcm), 4);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("save_LM_cb_i420_buf", records[0].hook);
    EXPECT_EQ("video_lmCb_7_4x2", records[0].name);
    EXPECT_EQ(frame, records[0].bytes);
    EXPECT_EQ(2, records[1].stage);
    EXPECT_EQ(32u, records[1].bytes.size());
    EXPECT_EQ(pcm, records[2].bytes);
}

}  // namespace
