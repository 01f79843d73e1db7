// Pause and resume of the streams the core-library engine pushes: which links the slots find, the core library's
// pause and resume on its road, the microphone's mute in the local engine; and what the player of a pulled stream
// found (GetRemoteVideoInfo, GetRemoteAudioInfo).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

// Puts links between hand-made devices and a stream straight into the sdk's list, calls the pause
// and resume slots on them, and later asks for the figures of a pulled stream's player. What a
// slot did shows in two recorders: RecordingLiveControl for the microphone's mute and AvCoreHub
// for the core library's calls. Both are reached from outside the fixture, so they are reset
// around each test. Tests that expect core-library calls run CoreRoad first; without it only the
// mute is left. The second fixture makes one clip for its whole suite and resets LiveRequest and
// the player controls around each test.
constexpr const char* kKey = "{0A1B2C3D-0000-1111-2222-333344445555}";
// Used for the room login, the publish and the stream's id alike, so it comes back as 77 in the
// recorded core calls and in the log lines.
constexpr int kStreamNumber = 77;
constexpr uint32_t kCameraKind = VelkanLiveSDKImpl::kKindCamera;
constexpr uint32_t kMicKind = VelkanLiveSDKImpl::kKindMic;
constexpr uint32_t kCoreMicKind = VelkanLiveSDKImpl::kKindCoreMic;

// The members are public because the refusal table's lambdas reach them through a SdkPauseTest
// reference, which protected access would not allow from the test's derived class.
class SdkPauseTest : public ::testing::Test {
public:
    // Also called by hand for each row of the refusal table, so it makes a new engine and restores
    // m_initSdk. It does not empty the sdk's link list; a test that runs it again has to do that
    // itself.
    void SetUp() override {
        avcore::AvCoreHub::Instance().Reset();
        engine = std::make_shared<RecordingLiveControl>();
        SetLiveControl(engine);
        sdk.m_initSdk = true;
        sdk.setRoomTextId("room9");
    }
    void TearDown() override {
        SetLiveControl(nullptr);
        avcore::AvCoreHub::Instance().Reset();
    }
    // A link of an opened device of `kind` to the stream (null: a link without a stream, as while the push still
    // applies at the back end).
    std::shared_ptr<StreamDeviceInfo> Link(uint32_t kind, const std::shared_ptr<StreamInfoEx>& stream,
                                           bool opened = true) {
        auto device = std::make_shared<DeviceInfoEx>();
        device->kindBits = kind;
        // Numbers follow the list's length: the first link gets 40, the second 41, which is the
        // dId:41 looked for in the mute's log lines.
        device->numId = static_cast<uint32_t>(40 + sdk.m_vtSDInfoList.size());
        device->openState = opened ? DeviceInfoEx::kOpen : DeviceInfoEx::kClosed;
        auto link = std::make_shared<StreamDeviceInfo>();
        link->device = device;
        link->stream = stream;
        std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
        sdk.m_vtSDInfoList.push_back(link);
        return link;
    }
    // Gives a stream that is in no list yet, so one stream can be shared by several links. The
    // default flag kUsed is the state the slots accept; kDoUsing is refused.
    static std::shared_ptr<StreamInfoEx> Stream(uint32_t flags = StreamInfoEx::kUsed) {
        auto stream = std::make_shared<StreamInfoEx>();
        stream->streamKey = kKey;
        stream->streamId = kStreamNumber;
        stream->streamName = "s77";
        stream->flags = flags;
        return stream;
    }
    // The core-library road with a publish of the stream in the room.
    void CoreRoad() {
        // Selects the core road; the login and publish below then give the slots a stream to act
        // on. The steps build on each other and keep this order. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        sdk.m_meeting = true;
        ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
        ASSERT_EQ(0, VKL::AVCORE::SetServerInfo("127.0.0.1:9000;", "op"));
        ASSERT_EQ(0, VKL::AVCORE::LoginRoom(1234, kStreamNumber, VKL::AVCORE::kLoginModeMeeting, 1));
        ASSERT_EQ(0, VKL::AVCORE::EnableExternalCapture("mic-hash", 0x3, 1));
        ASSERT_EQ(0, VKL::AVCORE::StartPublishExternal(kStreamNumber, 0x3, "mic-hash;", 1, ""));
        // Drained before the record is cleared, so that a set-up call still under way cannot turn
        // up later among the calls a test checks.
        ASSERT_TRUE(avcore::AvCoreHub::Instance().Drain());
        avcore::AvCoreHub::Instance().ClearCalls();
    }
    // One line per call, the name and its arguments joined by blanks: "PausePublish 77 2" is the
    // call, the stream number and the flag.
    static std::vector<std::string> CoreCalls() {
        std::vector<std::string> out;
        for (const hub::Call& call : avcore::AvCoreHub::Instance().Calls()) {
            std::string line = call.name;
            for (const std::string& arg : call.args) line += " " + arg;
            out.push_back(line);
        }
        return out;
    }
    // The first argument of each muteMic call in order, "1" for mute and "0" for unmute. A call
    // without arguments still gives an empty entry, so the count stays right.
    std::vector<std::string> Mutes() const {
        std::vector<std::string> out;
        for (const auto& call : engine->CallsTo("muteMic")) out.push_back(call.args.empty() ? "" : call.args[0]);
        return out;
    }

    std::shared_ptr<RecordingLiveControl> engine;
    SdkProbe sdk;
};

using Slot = int (SdkProbe::*)(const char*, int);

// One refused call: arrange prepares the fixture after SetUp, then slot is called with streamId
// and flag 0, and has to answer code and log line.
struct RefusalCase {
    const char* name;
    std::function<void(SdkPauseTest&)> arrange;
    const char* streamId;
    Slot slot;
    int code;
    // Only a part of the log line needs to match. The resume slots log under the pause names, so
    // the row for resumePushStream looks for "sdk:pausePushStream".
    const char* line;
};

TEST_F(SdkPauseTest, RefusalsAnswerTheirCodesAndTouchNothing) {
    // Each 9030 row misses one condition for a push slot or a pull slot: the key, a microphone in
    // the push, the stream, its kUsed state, or an open device. The camera-only row holds for push
    // slots alone, as a pull slot accepts a camera's push.
    const std::vector<RefusalCase> cases = {
        {"null id", [](SdkPauseTest&) {}, nullptr, &SdkProbe::pausePushStream, -1,
         "sdk:pausePushStream stream id invalid."},
        {"empty id on a pull slot", [](SdkPauseTest&) {}, "", &SdkProbe::resumePullStream, -1,
         "sdk:pausePullStream stream id invalid."},
        {"not initialised", [](SdkPauseTest& t) { t.sdk.m_initSdk = false; }, kKey, &SdkProbe::resumePushStream, 8000,
         "sdk:pausePushStream SDK not init."},
        {"unknown key", [](SdkPauseTest& t) { t.Link(kMicKind, Stream()); }, "{other}", &SdkProbe::pausePushStream,
         9030, "sdk:pausePushStream not start push stream. flag:0 rId:room9 sId:'{other}'"},
        {"camera-only push on a push slot", [](SdkPauseTest& t) { t.Link(kCameraKind, Stream()); }, kKey,
         &SdkProbe::pausePushStream, 9030, "sdk:pausePushStream not start push stream."},
        {"start still applying", [](SdkPauseTest& t) { t.Link(kMicKind, nullptr); }, kKey, &SdkProbe::pausePushStream,
         9030, "not start push stream."},
        {"stream not yet in use", [](SdkPauseTest& t) { t.Link(kMicKind, Stream(StreamInfoEx::kDoUsing)); }, kKey,
         &SdkProbe::resumePushStream, 9030, "not start push stream."},
        {"device closed", [](SdkPauseTest& t) { t.Link(kMicKind, Stream(), false); }, kKey, &SdkProbe::pausePullStream,
         9030, "sdk:pausePullStream not start push stream."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Run again for each row, since a row may have changed the fixture: the third leaves
        // m_initSdk false, which would turn the later 9030 answers into 8000.
        SetUp();
        LogCapture log;
        c.arrange(*this);
        EXPECT_EQ(c.code, (sdk.*c.slot)(c.streamId, 0));
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_TRUE(engine->Calls().empty());
        EXPECT_TRUE(CoreCalls().empty());
        std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
        // A refused call must not mark the link as busy either, so all its flags stay 0.
        for (const auto& link : sdk.m_vtSDInfoList) EXPECT_EQ(0u, link->flags.load());
        // Without this the camera-only row would still find the open microphone link that the
        // unknown-key row added under the same kKey, and would not be refused.
        sdk.m_vtSDInfoList.clear();
    }
}

TEST_F(SdkPauseTest, OffTheCoreRoadThePushSlotsMuteAndUnmuteTheMicrophone) {
    auto stream = Stream();
    Link(kCameraKind, stream);
    Link(kMicKind, stream);
    LogCapture log;
    // The stream has two links, the camera's (40) first and the microphone's (41) second. The push
    // slot has to pass over the camera, hence dId:41.
    EXPECT_EQ(0, sdk.pausePushStream(kKey, 0));
    EXPECT_TRUE(log.Contains("muteMic mute(true) ret0 T:2 dId:41"));
    EXPECT_TRUE(log.Contains("sdk:pausePushStream success flag:0 rId:room9 sId:'" + std::string(kKey) + "'/77/'s77'"));
    // Flag 1 reaches the microphone just as flag 0 does.
    EXPECT_EQ(0, sdk.resumePushStream(kKey, 1));
    EXPECT_TRUE(log.Contains("muteMic mute(false) ret0 T:2 dId:41"));
    EXPECT_EQ((std::vector<std::string>{"1", "0"}), Mutes());
    EXPECT_TRUE(CoreCalls().empty());

    // The engine's refusal is the answer; a flag other than 0 or 1 mutes nothing and leaves the road's -1.
    engine->SetResult("muteMic", 0);
    // For muteMic a result of 0 means refused, the reverse of the slots' own codes, where 0 is
    // success. It is turned into -1, as the log's ret-1 shows.
    EXPECT_EQ(-1, sdk.pausePushStream(kKey, 0));
    EXPECT_TRUE(log.Contains("muteMic mute(true) ret-1 T:2 dId:41"));
    EXPECT_TRUE(log.Contains("sdk:pausePushStream failed flag:0"));
    // Cleared because the three mutes above would otherwise still be listed.
    engine->ClearCalls();
    EXPECT_EQ(-1, sdk.pausePushStream(kKey, 2));
    EXPECT_TRUE(Mutes().empty());
    // Without a local engine the mute fails.
    SetLiveControl(nullptr);
    EXPECT_EQ(-1, sdk.resumePushStream(kKey, 0));
}

TEST_F(SdkPauseTest, OnTheCoreRoadThePublishPausesAndOnlyFlagsZeroAndOneTouchTheMicrophone) {
    CoreRoad();
    auto stream = Stream();
    Link(kMicKind, stream);
    // Flag 2 goes to the core library but leaves the microphone alone.
    EXPECT_EQ(0, sdk.pausePushStream(kKey, 2));
    EXPECT_TRUE(Mutes().empty());
    EXPECT_EQ(0, sdk.resumePushStream(kKey, 2));
    EXPECT_EQ(0, sdk.pausePushStream(kKey, 0));
    // The flag is passed on as the second argument. Of these three calls only the last, with flag
    // 0, also muted, so a single "1" is expected from the engine.
    EXPECT_EQ((std::vector<std::string>{"PausePublish 77 2", "ResumePublish 77 2", "PausePublish 77 0"}), CoreCalls());
    EXPECT_EQ((std::vector<std::string>{"1"}), Mutes());

    // The core library's code stands where no microphone is muted; the mute's result replaces it otherwise.
    avcore::AvCoreHub::Instance().ScriptReturn("ResumePublish", 5);
    // Flag 3 touches no microphone, so the scripted 5 comes through unchanged.
    EXPECT_EQ(5, sdk.resumePushStream(kKey, 3));
    avcore::AvCoreHub::Instance().ScriptReturn("ResumePublish", 5);
    // The core library is scripted to answer 5 again, but flag 1 also unmutes, and that result, 0,
    // is what the caller gets.
    EXPECT_EQ(0, sdk.resumePushStream(kKey, 1));
}

TEST_F(SdkPauseTest, TheCoreLibrarysMicrophoneIsFoundButNotMuted) {
    CoreRoad();
    Link(kCoreMicKind, Stream());
    // Flag 0 would mute a kMicKind device. For this kind the local engine is not asked, and the
    // answer is that of PausePublish.
    EXPECT_EQ(0, sdk.pausePushStream(kKey, 0));
    EXPECT_EQ((std::vector<std::string>{"PausePublish 77 0"}), CoreCalls());
    EXPECT_TRUE(Mutes().empty());
}

TEST_F(SdkPauseTest, PullSlotsActOnTheEnginesOwnPushOfAnyDeviceOnTheCoreRoadOnly) {
    auto stream = Stream();
    Link(kCameraKind, stream);
    LogCapture log;
    // The link is found, so this is no 9030: off the core road a pull slot has nothing to carry
    // out, and the -1 it starts from stays.
    EXPECT_EQ(-1, sdk.pausePullStream(kKey, 0));
    EXPECT_TRUE(log.Contains("sdk:pausePullStream failed flag:0 rId:room9"));
    EXPECT_TRUE(CoreCalls().empty());

    CoreRoad();
    // The link made before CoreRoad serves here too; the road counts at the time of the call, not
    // when the link was added.
    EXPECT_EQ(0, sdk.resumePullStream(kKey, 1));
    EXPECT_TRUE(log.Contains("sdk:pausePullStream success flag:1 rId:room9"));
    EXPECT_EQ((std::vector<std::string>{"ResumePublish 77 1"}), CoreCalls());
    EXPECT_TRUE(engine->Calls().empty());
}

TEST_F(SdkPauseTest, AllButThePausePushMarkTheLinkBusyAndTheNextCallWarns) {
    auto link = Link(kMicKind, Stream());
    LogCapture log;
    EXPECT_EQ(0, sdk.pausePushStream(kKey, 0));
    // A pause of the push leaves kOpDoing clear, so the resume that follows finds no mark and does
    // not warn.
    EXPECT_EQ(0u, link->flags.load() & StreamDeviceInfo::kOpDoing);
    EXPECT_EQ(0, sdk.resumePushStream(kKey, 0));
    // The mark is still set after the resume has answered 0; it is not lifted when the call
    // returns.
    EXPECT_NE(0u, link->flags.load() & StreamDeviceInfo::kOpDoing);
    EXPECT_FALSE(log.Contains("op doing stream"));
    // The mark only brings a warning: the call is carried out all the same and answers 0.
    EXPECT_EQ(0, sdk.resumePushStream(kKey, 0));
    EXPECT_TRUE(log.Contains("sdk:pausePushStream op doing stream. sId:'" + std::string(kKey) + "'"));
    EXPECT_EQ(0, sdk.pausePushStream(kKey, 0));
    // The pause sets no mark itself but warns about one it finds. Its line has flag and rId before
    // sId, where the resume's line has sId alone.
    EXPECT_TRUE(log.Contains("sdk:pausePushStream op doing stream. flag:0 rId:room9 sId:'" + std::string(kKey) + "'"));
}

// ---- What the player of a pulled stream found.

class SdkRemoteInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come first, as Clip() in the argument list below reads dir_.
        dir_ = std::make_unique<vktest::TempDir>("remoteinfo");
        // One second of 64x48 video at 10 frames per second with a 22050 Hz tone, which -ac 2
        // turns from mono into two channels. The player tests expect exactly these figures, so a
        // change here has to be made there as well. The ffmpeg program must be available under
        // that name.
        const std::vector<std::string> args = {"ffmpeg",
                                               "-hide_banner",
                                               "-loglevel",
                                               "error",
                                               "-y",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "testsrc=size=64x48:rate=10",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "sine=sample_rate=22050",
                                               "-t",
                                               "1",
                                               "-ac",
                                               "2",
                                               "-c:v",
                                               "libx264",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-c:a",
                                               "aac",
                                               "-shortest",
                                               Clip()};
        ASSERT_EQ(0, vktest::ChildProcess::Run(args));
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::string Clip() { return dir_->File("clip.mp4"); }
    void SetUp() override {
        // The reset comes before the add, so that "pulled" is the fresh record of this test.
        onair_test::ResetLiveRequest();
        playersdk::PlayerControls::Instance().Reset();
        PushStreamInfo s;
        s.sn = "pulled";
        s.sid = 5;
        LiveRequest::getInstance()->streamInfoAdd(s);
    }
    void TearDown() override {
        onair_test::ResetLiveRequest();
        playersdk::PlayerControls::Instance().Reset();
    }
    // The tests use the result without checking it, which relies on the record SetUp added; it
    // should not be called once the pull has been stopped.
    static std::shared_ptr<PushStreamInfo> Pulled() {
        return LiveRequest::getInstance()->streamInfoGet("pulled", false);
    }

    // Static because the suite's set-up and tear-down run without a fixture object, and both tests
    // share the clip.
    static std::unique_ptr<vktest::TempDir> dir_;
    SdkProbe sdk;
};

std::unique_ptr<vktest::TempDir> SdkRemoteInfoTest::dir_;

TEST_F(SdkRemoteInfoTest, NoStreamOrNoPlayerGivesNull) {
    EXPECT_EQ(nullptr, sdk.GetRemoteVideoInfo(nullptr));
    EXPECT_EQ(nullptr, sdk.GetRemoteAudioInfo("missing"));
    // A stream pulled through the core library has no player.
    Pulled()->setPullRoad(2);
    EXPECT_EQ(nullptr, sdk.GetRemoteVideoInfo("pulled"));
    EXPECT_EQ(nullptr, sdk.GetRemoteAudioInfo("pulled"));
}

TEST_F(SdkRemoteInfoTest, ThePlayersFiguresStayWithTheStreamsRecordUntilItsPullStops) {
    auto player = std::make_shared<playersdk::PlayerSDK>();
    ASSERT_EQ(0, player->Attach(Clip(), nullptr, 0));
    Pulled()->setPlayer(player);
    // Road 2 marks a pull through the core library, so the record goes on road 1 for its player to
    // be asked.
    Pulled()->setPullRoad(1);

    const RemoteVideoInfo* video = sdk.GetRemoteVideoInfo("pulled");
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(64, video->width);
    EXPECT_EQ(48, video->height);
    EXPECT_EQ(10, video->fps);
    const RemoteAudioInfo* audio = sdk.GetRemoteAudioInfo("pulled");
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ(22050, audio->sampleRate);
    EXPECT_EQ(2, audio->channels);
    // A second query hands out the same record.
    EXPECT_EQ(video, sdk.GetRemoteVideoInfo("pulled"));
    EXPECT_EQ(audio, sdk.GetRemoteAudioInfo("pulled"));

    // New figures (a player that found nothing yet) come in a new record: one handed out is never rewritten under
    // a caller still reading it.
    Pulled()->setPlayer(std::make_shared<playersdk::PlayerSDK>());
    // This player has no source attached. The answer is still a record and not null, with a width
    // of 0, so a caller cannot take a non-null pointer as a sign that figures were found.
    const RemoteVideoInfo* later = sdk.GetRemoteVideoInfo("pulled");
    ASSERT_NE(nullptr, later);
    EXPECT_NE(video, later);
    EXPECT_EQ(0, later->width);
    // The first pointer is read again after the newer query: 64 here and 0 in later show two
    // separate records, both alive while the pull lasts.
    EXPECT_EQ(64, video->width);
    EXPECT_EQ(48, video->height);
    EXPECT_EQ(10, video->fps);
    const RemoteAudioInfo* laterAudio = sdk.GetRemoteAudioInfo("pulled");
    ASSERT_NE(nullptr, laterAudio);
    EXPECT_EQ(0, laterAudio->sampleRate);
    EXPECT_EQ(22050, audio->sampleRate);
    EXPECT_EQ(2, audio->channels);

    // Drops the test's own share of the first player; the stream's record has held another one
    // since the second setPlayer.
    player.reset();
    // The records belong to the pull, so the pointers fetched above are not read any more after
    // this; only the null answer is checked.
    EXPECT_EQ(0, sdk.StopPullStream("pulled"));
    EXPECT_EQ(nullptr, sdk.GetRemoteVideoInfo("pulled"));
}

}  // namespace
