// The core library's reports to the SDK object: the mic-link login that ends a join-live agreement, decoded video and
// audio of played streams, size changes of played and published streams, and in-stream live messages.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avcore/AvCoreHub.h"
#include "libVkLiveSdk/Analytics.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/QuietRoomEvent.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "util/base.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

// Keeps each response as "result userId", so the expected "1 " means result 1 with an empty user
// id. A null id would show as "(null)" and fail the comparison instead of passing as empty.
class RespondCounter : public onair_test::QuietRoomEvent {
public:
    void OnJoinLiveRespond(int result, const char* userId) override {
        std::lock_guard<std::mutex> lock(mutex);
        responds.push_back(std::to_string(result) + " " + (userId != nullptr ? userId : "(null)"));
    }
    std::mutex mutex;
    std::vector<std::string> responds;
};

// Ignores the size when it reads the text, as a client that expects a terminated string would.
// That is what lets a test see whether the SDK hands over a properly ended copy.
class Question : public ILiveQuestionEvent {
public:
    void OnReceiveLiveMessage(const char* data, int size, void* userData) override {
        texts.emplace_back(data);  // read as text, up to its zero
        sizes.push_back(size);
        lastUserData = userData;
    }
    std::vector<std::string> texts;
    std::vector<int> sizes;
    void* lastUserData = nullptr;
};

// A listener that takes the stream entry too.
class StreamQuestion : public Question {
public:
    // Passes the message on to the plain entry, so each stream name has the text of the same
    // message at the same index.
    void OnReceiveStreamLiveMessage(const char* streamId, const char* data, int size, void* userData) override {
        streams.emplace_back(streamId);
        OnReceiveLiveMessage(data, size, userData);
    }
    std::vector<std::string> streams;
};

// A sourceKind still at -1 means the callback has not run, which keeps it apart from the real kind
// 0.
struct Delivered {
    int calls = 0;
    int sourceKind = -1;
};

// The userData given when the callback was set must point to a Delivered; the count shows
// duplicates, and the kind is that of the last frame.
void Record(const char*, const char*, VideoFrame* frame, void* userData) {
    auto* out = static_cast<Delivered*>(userData);
    ++out->calls;
    out->sourceKind = frame->sourceKind;
}

class SdkCoreCallbacksTest : public ::testing::Test {
protected:
    // The stream table and the hub outlive a single test, so they are emptied both before and
    // after each one. The engine is installed only once they are clear.
    void SetUp() override {
        onair_test::ResetLiveRequest();
        avcore::AvCoreHub::Instance().Reset();
        engine = std::make_shared<RecordingLiveControl>();
        SetLiveControl(engine);
    }
    void TearDown() override {
        SetLiveControl(nullptr);
        // A recorder set by a test captures that test's locals by reference, so it must be gone
        // before a later test can raise a dump.
        avcore::AvCoreHub::Instance().SetDumpRecorder(nullptr);
        avcore::AvCoreHub::Instance().Reset();
        onair_test::ResetLiveRequest();
    }
    // The table ties the stream's name sn to the number sid. Clients subscribe by name while the
    // core library reports by number, so both have to be filled for a report to find its listener.
    static void AddStream(const std::string& sn, int st, int sid) {
        PushStreamInfo s;
        s.sn = sn;
        s.uid = "u-" + sn;
        s.st = st;
        s.sid = sid;
        LiveRequest::getInstance()->streamInfoAdd(s);
    }
    // The frame only borrows the planes, so the vector must outlive it. At 4x2, I420 needs 8 luma
    // bytes and 2 for each chroma plane, which is the 12 bytes the tests pass.
    static VKL::AVCORE::RenderVideoFrame I420Frame(const std::vector<uint8_t>& planes) {
        VKL::AVCORE::RenderVideoFrame frame;
        frame.format = VKL::AVCORE::kFrameFormatI420;
        frame.width = 4;
        frame.height = 2;
        frame.size = static_cast<int32_t>(planes.size());
        frame.data = planes.data();
        return frame;
    }

    std::shared_ptr<RecordingLiveControl> engine;
    SdkProbe sdk;
};

// The fields joining, code and lmBefore are the input; the rest is what one login report must
// leave behind. The error flag is the expected level of the login line.
struct LoginCase {
    const char* name;
    bool joining;
    int code;
    int lmBefore;
    int lmAfter;
    std::vector<std::string> responds;
    const char* line;
    bool error;
};

// A login report takes the joining flag whatever its code. Only code 0 with the flag set raises a
// response and leaves LM at 1; with code 5 the flag is cleared, LM stays 0 and the listener hears
// nothing.
TEST_F(SdkCoreCallbacksTest, MicLinkLoginEndsTheAgreementOnceAndAFailedOneRaisesNothing) {
    const std::vector<LoginCase> cases = {
        {"joining clear only logs", false, 0, 0, 0, {}, "AVC.handle room:1234 login. ec:0 joining:0", false},
        {"joining set with 0 agrees", true, 0, 0, 1, {"1 "}, "*******5*******sdk:AVCORE::LoginRoom ret", false},
        {"LM already set stays", true, 0, 1, 1, {"1 "}, "cb ui anchor respone(agree) join live.", false},
        {"joining set with 5 raises nothing", true, 5, 0, 0, {}, "AVC.handle room:1234 login. ec:5 joining:1", true},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        RespondCounter listener;
        sdk.SetLiveRoomEventCallback(&listener);
        sdk.joining = c.joining;
        // Starts at 1 so that the reset to 0 after a failed login can be seen.
        sdk.m_joinStep = 1;
        sdk.LM = c.lmBefore;
        LogCapture log;
        sdk.onLogin(c.code, 1234);
        EXPECT_EQ(c.responds, listener.responds);
        EXPECT_FALSE(sdk.joining.load());
        EXPECT_EQ(c.lmAfter, sdk.LM.load());
        EXPECT_TRUE(log.Contains(c.line));
        bool atError = false;
        // Contains does not tell the level, so the login line is looked up again to read it; with
        // several matches the last one counts.
        for (const auto& line : log.Lines())
            if (line.text.find("login. ec:") != std::string::npos) atError = line.level == LOG_ERROR;
        EXPECT_EQ(c.error, atError);
        if (c.code != 0) {
            EXPECT_EQ(0, sdk.m_joinStep.load());
        }
        // A second report of the same login finds the agreement taken.
        sdk.onLogin(0, 1234);
        // This also holds after the failed case: its first report cleared the joining flag, so a
        // later success does not turn into an agreement.
        EXPECT_EQ(c.responds, listener.responds);
        // The listener lives for one pass of the loop only, so the SDK must let go of it before
        // the pass ends.
        sdk.SetLiveRoomEventCallback(nullptr);
    }
}

TEST_F(SdkCoreCallbacksTest, DecodedVideoCarriesTheSourceKindOfTheStreamType) {
    struct KindCase {
        int streamType;
        int kind;
    };
    // Types 1001, 2001 and 5001 share kind 1, while types without a kind of their own, here 9001
    // and 0, give 0.
    const std::vector<KindCase> cases = {{1001, 1}, {2001, 1}, {5001, 1}, {3001, 2}, {4001, 4},
                                         {6001, 3}, {7001, 5}, {9001, 0}, {0, 0}};
    std::vector<avcore::DumpRecord> dumps;
    std::mutex dumpLock;
    avcore::AvCoreHub::Instance().SetDumpRecorder([&](const avcore::DumpRecord& record) {
        std::lock_guard<std::mutex> lock(dumpLock);
        dumps.push_back(record);
    });
    const std::vector<uint8_t> planes(12, 60);
    const VKL::AVCORE::RenderVideoFrame frame = I420Frame(planes);
    // Each case has its own number and name, from s100 to s108, so a frame cannot reach the
    // callback of an earlier case.
    int sid = 100;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.streamType);
        const std::string name = "s" + std::to_string(sid);
        AddStream(name, c.streamType, sid);
        Delivered out;
        ASSERT_TRUE(sdk.SetPlayVideoCallback(name.c_str(), NS_VelkanliveSdk::VIDEO_FORMAT_I420, &Record, &out));
        sdk.onVideoData(static_cast<uint32_t>(sid), &frame);
        EXPECT_EQ(1, out.calls);
        EXPECT_EQ(c.kind, out.sourceKind);
        // The recorder takes this same mutex. The lock therefore starts after onVideoData has
        // returned and ends with the pass; held across the next delivery, it would deadlock if the
        // dump is raised on this thread.
        std::lock_guard<std::mutex> lock(dumpLock);
        std::vector<avcore::DumpRecord> received;
        std::vector<avcore::DumpRecord> toClient;
        for (const auto& dump : dumps) {
            if (dump.hook == "save_LM_cb_i420_buf") received.push_back(dump);
            if (dump.hook == "save_cb_ui_bmp_buf") toClient.push_back(dump);
        }
        // Emptied for each case, so the counts below belong to one frame only.
        dumps.clear();
        // The I420 frame the client asked for is dumped with its own 12 bits, never read as a 32-bit bitmap.
        ASSERT_EQ(2u, toClient.size());
        for (const auto& dump : toClient) {
            EXPECT_EQ(12, dump.bitsPerPixel);
            EXPECT_EQ(std::string(planes.begin(), planes.end()), dump.bytes);
        }
        // One frame is dumped once as received, under a name built from its number and size, such
        // as video_lmCb_100_4x2, and already carries the kind worked out from the stream type.
        ASSERT_EQ(1u, received.size());
        EXPECT_EQ("video_lmCb_" + std::to_string(sid) + "_4x2", received[0].name);
        EXPECT_EQ(c.kind, received[0].sourceKind);
        EXPECT_EQ(std::string(planes.begin(), planes.end()), received[0].bytes);
        ++sid;
    }
}

TEST_F(SdkCoreCallbacksTest, VideoOfAnUnknownStreamIsLoggedWithTheJoinLiveState) {
    const std::vector<uint8_t> planes(12, 60);
    const VKL::AVCORE::RenderVideoFrame frame = I420Frame(planes);
    LogCapture log;
    sdk.onVideoData(99, &frame);
    EXPECT_TRUE(log.Contains("sdk:OnVideoDataCb AVCore sId:'99' no exist. no join live."));
    // LM alone changes the end of the line from "no join live." to "join live.".
    sdk.LM = 1;
    AddStream("known", 3001, 5);
    // Stream 5 is in the table, but a missing frame ends in the same "no exist" line as an unknown
    // number.
    sdk.onVideoData(5, nullptr);
    EXPECT_TRUE(log.Contains("sdk:OnVideoDataCb AVCore sId:'5' no exist. join live."));

    // The second anchor's first frame is announced once.
    sdk.m_secondAnchorFrame = true;
    sdk.onVideoData(5, &frame);
    sdk.onVideoData(5, &frame);
    // Counted rather than searched for, because a second announcement would still satisfy
    // Contains.
    int announced = 0;
    for (const auto& line : log.Lines())
        if (line.text.find("####9####pull second anchor's  OnVideoDataCallback") != std::string::npos) ++announced;
    EXPECT_EQ(1, announced);
    EXPECT_TRUE(log.Contains("*******9*******pull anchor's  OnVideoDataCallback"));
    // The first frame takes the flag, which is why the second one stays silent.
    EXPECT_FALSE(sdk.m_secondAnchorFrame.load());
}

// Either LM or the room's lm is enough for the sound to be rendered, and a null frame is dropped
// even when both are set.
TEST_F(SdkCoreCallbacksTest, DecodedAudioReachesTheLocalEngineOnlyInJoinLive) {
    // 640 bytes are 320 two-byte mono samples, or 20 ms at 16000 Hz.
    std::vector<uint8_t> pcm(640, 7);
    VKL::AVCORE::RenderAudioFrame frame;
    frame.sampleRate = 16000;
    frame.channels = 1;
    frame.size = static_cast<int32_t>(pcm.size());
    frame.data = pcm.data();
    struct AudioCase {
        const char* name;
        int LM;
        int lm;
        bool withFrame;
        bool rendered;
    };
    const std::vector<AudioCase> cases = {
        {"outside join-live", 0, 0, true, false},
        {"LM set", 1, 0, true, true},
        {"the room's join-live mode", 0, 1, true, true},
        {"no frame", 1, 1, false, false},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, calls of earlier cases would add to the count.
        engine->ClearCalls();
        sdk.LM = c.LM;
        sdk.lm = c.lm;
        sdk.onRenderAudio(0, c.withFrame ? &frame : nullptr);
        const auto calls = engine->CallsTo("renderAudio");
        ASSERT_EQ(c.rendered ? 1u : 0u, calls.size());
        if (c.rendered) {
            // sample rate, channels, frames (half the byte length), format, size
            EXPECT_EQ((std::vector<std::string>{"16000", "1", "320", "2", "640"}),
                      std::vector<std::string>(calls[0].args.begin(), calls[0].args.begin() + 5));
        }
    }
}

TEST_F(SdkCoreCallbacksTest, SizeChangesFeedTheStatisticsAndTheLinksOfThePublishedStream) {
    // The statistics are kept by stream number, so 31 is registered before its size change is
    // reported.
    Analytics::instance().setStream(31, "played");
    sdk.onVideoSizeChanged(1234, 31, 12, 480000, 320, 180);
    Analytics::Stats stats;
    ASSERT_TRUE(Analytics::instance().getStats(31, &stats));
    EXPECT_EQ(12.0, stats.fps);
    // Bits per second become kilobits by a division by 1000: 480000 gives 480.0.
    EXPECT_EQ(480.0, stats.kbps);
    EXPECT_EQ(320, stats.width);
    EXPECT_EQ(180, stats.height);

    auto stream = std::make_shared<StreamInfoEx>();
    stream->streamId = 41;
    auto other = std::make_shared<StreamInfoEx>();
    other->streamId = 42;
    std::vector<std::shared_ptr<StreamDeviceInfo>> links;
    // Two devices share stream 41, so one report has to reach both links. The third link, on
    // stream 42, and the fourth, without a stream, must be passed over.
    for (const auto& s : {stream, stream, other}) {
        auto link = std::make_shared<StreamDeviceInfo>();
        link->stream = s;
        links.push_back(link);
    }
    links.push_back(std::make_shared<StreamDeviceInfo>());  // a device without a stream
    {
        // The inner block releases the lock before the callback below runs, which may need the
        // list itself.
        std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
        sdk.m_vtSDInfoList = links;
    }
    LogCapture log;
    sdk.onCaptureVideoSizeChanged(1234, 41, 15, 1500000, 1280, 720);
    EXPECT_TRUE(
        log.Contains("handle push capture video size changed. rId:1234 sId:41 WxH:1280x720 fps:15 bps:1500000"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(links[i]->hasCaptureFigures.load());
        // The rate is taken as it is, while 1500000 bits per second become 1500 kilobits.
        EXPECT_EQ(15.0, links[i]->captureFps.load());
        EXPECT_EQ(1500.0, links[i]->captureKbps.load());
    }
    EXPECT_FALSE(links[2]->hasCaptureFigures.load());
    EXPECT_FALSE(links[3]->hasCaptureFigures.load());
}

// The core library names the played stream by its number: the listener hears the stream's name from the stream
// table; a number the table does not hold, or the entry without a number, names none.
TEST_F(SdkCoreCallbacksTest, ALiveMessageNamesTheStreamItCameIn) {
    AddStream("s-anchor", 2001, 5);
    AddStream("s-guest", 2001, 6);
    StreamQuestion question;
    sdk.SetLiveQuestionCallback(&question, nullptr);
    // Going through the interface also checks that the SDK object really overrides these entries.
    auto& player = static_cast<VKL::AVCORE::IPlayerCallback&>(sdk);
    player.onReceiveStreamLiveMessage(77, 6, "one", 3);
    player.onReceiveStreamLiveMessage(77, 5, "two", 3);
    player.onReceiveStreamLiveMessage(77, 9, "three", 5);
    player.onReceiveLiveMessage("four", 4);
    EXPECT_EQ(question.texts, (std::vector<std::string>{"one", "two", "three", "four"}));
    // Number 6 gives s-guest and 5 gives s-anchor, whatever the order in the table. The unknown 9
    // and the entry without a number both give an empty name, and their texts still arrive.
    EXPECT_EQ(question.streams, (std::vector<std::string>{"s-guest", "s-anchor", "", ""}));
    // A listener of the first entry only still hears every message.
    Question plain;
    sdk.SetLiveQuestionCallback(&plain, nullptr);
    player.onReceiveStreamLiveMessage(77, 5, "five", 4);
    EXPECT_EQ(plain.texts, (std::vector<std::string>{"five"}));
    // Both listeners are locals of this test while the SDK object belongs to the fixture, so the
    // registration must not outlast them.
    sdk.SetLiveQuestionCallback(nullptr, nullptr);
}

TEST_F(SdkCoreCallbacksTest, AnUnterminatedLiveMessageIsCutAtItsSize) {
    Question question;
    int tag = 0;
    sdk.SetLiveQuestionCallback(&question, &tag);
    // No zero after the four bytes of the message: what follows in memory must not be read.
    const char bytes[] = {'q', 'u', 'i', 'z', 'X', 'Y', 'Z', 'W'};
    LogCapture log;
    // Only four bytes belong to the message, so the listener must get a copy that ends after
    // "quiz", although it reads up to a zero.
    sdk.onReceiveLiveMessage(bytes, 4);
    ASSERT_EQ(1u, question.texts.size());
    EXPECT_EQ("quiz", question.texts[0]);
    EXPECT_EQ(4, question.sizes[0]);
    EXPECT_EQ(&tag, question.lastUserData);
    EXPECT_TRUE(log.Contains("[OnReceiveLiveMessage] userData : quiz  size : 4"));
    // The log line has to respect the size as well, not just the text given to the listener.
    EXPECT_FALSE(log.Contains("quizX"));
    // An empty message and a null one are dropped before the listener, so the count stays at 1.
    sdk.onReceiveLiveMessage(bytes, 0);
    sdk.onReceiveLiveMessage(nullptr, 4);
    EXPECT_EQ(1u, question.texts.size());
}

}  // namespace
