// Publishing of the core-library engine against the loopback live back end, the core-library hub and the local
// engine's double: the SDK initialised for real and in a room as the anchor. Refusals, stream types, the preset
// push, the core road, the local road's connection codes, cancellations (every start answers exactly once) and the
// stops.
#include <gtest/gtest.h>
#include <jansson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveRequestTestSupport.h"
#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "RecordingLiveControl.h"
#include "SdkHubFixture.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "avcore/AvCorePeer.h"
#include "common/KeyValueStore.h"
#include "im/ImHub.h"
#include "libVkLiveSdk/AnalyticsConfig.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "player/PlayerControls.h"
#include "support/ReplyGate.h"
#include "support/TempDir.h"
#include "win/Clock.h"
#include "win/ClockProbe.h"
#include "win/Message.h"

namespace {

using namespace onair_test::backend;

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;
using onair_test::RecordingLiveControl;
using onair_test::Waiter;
using vktest::ServerReply;
using Calls = onair_test::SdkCalls;

constexpr char kRoom[] = "R1";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
// The stream that room entry obtains (the preset push record) and the one a push applies for.
constexpr char kEntryStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";
// The query k=1 and encrypt 1 both matter to the tests. The core road is expected to append
// &sei=true after the query, the test environment's success text shows the address without it, and
// the local road must pass encrypt on to setEncrypt.
constexpr char kPushStream[] = R"({"code":"0","msg":"granted","data":{"direction":1,"encrypt":1,"pushStreams":[
    {"url":"rtmp://push/app/s60?k=1","streamType":2001,"streamName":"s60","streamId":60}],"pullStreams":[]}})";
// A generated push key is 32 upper-case hex digits with four hyphens and two braces, 38 characters
// in all, which fits the 64-byte buffers that the tests hand over.
constexpr char kKeyPattern[] = R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})";

// The meeting value picks the road in these tests: with 0 a push goes through the local engine's
// startPush, with 1 through the core library's StartPublishExternal. Room number 77 is the one
// that hub peers log in to later.
std::string EnterReply(int meeting) {
    return R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,"meeting":)" + std::to_string(meeting) +
           R"(,"multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,"pullStreams":[]}})";
}

// One key of a JSON object as text (numbers in decimal).
std::string JsonField(const std::string& body, const char* list, const char* key) {
    json_error_t error;
    json_t* root = json_loads(body.c_str(), 0, &error);
    if (root == nullptr) return "<bad json>";
    const json_t* item = json_array_get(json_object_get(root, list), 0);
    const json_t* value = json_object_get(item != nullptr ? item : root, key);
    std::string text = "<none>";
    if (json_is_integer(value)) text = std::to_string(json_integer_value(value));
    if (json_is_string(value)) text = json_string_value(value);
    // The getters return borrowed references into the root, so the value has to be copied into
    // text before the root is released.
    json_decref(root);
    return text;
}

// A message no part of the SDK posts: the test's own, behind whatever was posted before it.
constexpr win::UINT kBarrierMessage = 0x7FF0;

// Opens protected members of the SDK to the tests and records the messages posted to its worker
// thread. Run, on the worker, appends to the list and Messages, on the test's thread, copies it;
// messagesLock guards both.
class PushSdk : public onair_test::SdkProbe {
public:
    using VelkanLiveSDKImpl::lm;
    using VelkanLiveSDKImpl::m_joinActionPush;
    using VelkanLiveSDKImpl::m_presetPush;
    using VelkanLiveSDKImpl::m_presetPushLock;
    using VelkanLiveSDKImpl::m_roomEntering;

    // The worker ends before this part of the object goes.
    ~PushSdk() override {
        // Run checks this flag after each wait, so clearing it first lets the loop end when Stop
        // is called. Leaving the stop to a base destructor would be too late: the message list and
        // its lock would already be gone.
        m_roomEntering.store(false);
        if (IsRunning()) Stop();
    }

    // A result of 1 means a message arrived and is recorded, 0 ends the loop, and another result
    // goes round to check the flag again. The messages are only recorded here, so a test sees what
    // was posted without it being acted on.
    int Run() override {
        while (m_roomEntering.load()) {
            win::MSG msg{};
            const int woke = waitMessage(10000, &msg);
            if (woke == 0) break;
            if (woke == 1) {
                std::lock_guard<std::mutex> lock(messagesLock);
                messages.push_back(msg.message);
            }
        }
        return 0;
    }
    // Returns a copy, so a test can search it while the worker goes on appending.
    std::vector<win::UINT> Messages() {
        std::lock_guard<std::mutex> lock(messagesLock);
        return messages;
    }
    std::mutex messagesLock;
    std::vector<win::UINT> messages;
};

// Most tests follow one path: EnterRoom chooses the road, OpenCameraAndMic or AddLink supplies
// devices, StartAndFinish publishes and Stop ends it. The recorded engine calls, hub calls and
// HTTP requests then show which steps ran. Helpers clear these records, so counts cover only what
// came after.
class SdkPushServerTest : public onair_test::SdkHubFixture<PushSdk> {
protected:
    void BeforeInit() override {
        // The first argument is the device type: 4 for cameras, 1 for microphones, 8 for screens,
        // 16 for windows and 32 for media files. There are two cameras so that a test can ask for
        // two devices of the same type.
        engine_->SetDevices(4, {Device("dshow:cam#3A1", 4), Device("dshow:cam#3A2", 4)});
        engine_->SetDevices(1, {Device("wasapi:mic1", 1)});
        engine_->SetDevices(8, {Device("screen1", 8)});
        engine_->SetDevices(16, {Device("window1", 16)});
        engine_->SetDevices(32, {Device("movie.mp4", 32)});
        // These figures come back in the tests: the start report is expected to carry 25 as vfps
        // and 800 as rate, and the size shows up in the log until a capture's own size replaces
        // it.
        LocalVideoInfo camera;
        camera.width = 1280;
        camera.height = 720;
        camera.fpsNum = 25;
        camera.fpsDen = 1;
        camera.kbps = 800;
        engine_->SetVideoInfo(1, camera);
        // By default a connection succeeds. Tests of failed connections set another code, and
        // tests of timing hold the connection and release it with a code of their own.
        engine_->SetConnectionCode(0);
        Reply(kApplyPath, kEntryStream);
        Reply(kStartPushPath, R"({"code":"0","msg":"push stream succ","data":{}})");
        Reply(kStopPushPath, kOk);
    }
    void AfterInit() override {
        std::vector<DeviceInfo> list(150);
        for (int type : {1, 4}) {
            int count = 150;
            ASSERT_EQ(0, sdk_->getDeviceList(type, list.data(), &count));
        }
    }
    // Only one test sets this limit, but it is removed here so that it also goes when that test
    // ends early on a failed assertion.
    void CleanUp() override { VKLIVE_COMMON::Settings().Remove("vksdk.publishResultTimeoutMs"); }
    // Enters room R1 as its anchor (a meeting room: the core road) and clears the records.
    void EnterRoom(int meeting) {
        Reply(kEnterPath, EnterReply(meeting));
        Reply(kEnterAnchorPath, EnterReply(meeting));
        Outcome entered;
        sdk_->entryRoom(kRoom, 1, 1, 0, kSelf, "phone", "c1", "company", "subject", entered.Fn());
        ASSERT_TRUE(entered.Wait());
        Settle();
        ASSERT_EQ(0, entered.Calls()[0].first) << entered.Calls()[0].second;
        // The replies change over only after entry. Entry has taken s55 for the preset push by
        // then, and later applications get s60, so the name in a call or report tells which of the
        // two was published. A failed assertion above leaves this helper, not the calling test.
        Reply(kApplyPath, kPushStream);
        server.ClearRequests();
        avcore::AvCoreHub::Instance().ClearCalls();
        engine_->ClearCalls();
    }
    void OpenCameraAndMic() {
        ASSERT_EQ(0, sdk_->openCamera("cam:1", 0));
        ASSERT_EQ(0, sdk_->openMic("mic1"));
        // Opening the devices calls the engine and the hub as well. Clearing those records keeps
        // the opening out of the counts that the tests check.
        engine_->ClearCalls();
        avcore::AvCoreHub::Instance().ClearCalls();
    }
    // A link of a device opened with the kind bits, known to the local engine under `id`.
    void AddLink(const std::string& id, uint32_t kinds) {
        auto device = std::make_shared<DeviceInfoEx>();
        VelkanLiveInternal::makeIds(device.get(), id);
        // The kind bits are set by hand because the device was never opened through the SDK. The
        // lowest bit lets a device be published: 0x11 has it, 0x10 does not.
        device->kindBits = kinds;
        auto link = std::make_shared<StreamDeviceInfo>();
        VelkanLiveInternal::setLinkDevice(link, device);
        std::lock_guard<std::mutex> lock(sdk_->m_vtSDInfoListLock);
        sdk_->m_vtSDInfoList.push_back(link);
    }
    // Looks a link up by the engine's identifier, not by the short id that callers open with: the
    // camera opened as "cam:1" is found as "dshow:cam#3A1". It gives null when there is no such
    // link, and the lock covers only the search, not later use of the result.
    std::shared_ptr<StreamDeviceInfo> LinkOf(const std::string& engineId) {
        std::lock_guard<std::mutex> lock(sdk_->m_vtSDInfoListLock);
        for (const auto& link : sdk_->m_vtSDInfoList)
            if (link->device != nullptr && link->device->identifier == engineId) return link;
        return nullptr;
    }
    // The key is written before startPushStream returns, so it can be used to stop a push still
    // under way. A refused start leaves the buffer alone, and the result is then empty. The
    // outcome must live until the start has answered.
    std::string Start(Outcome& outcome, const char* ids, int count = 2) {
        char key[64] = {};
        sdk_->startPushStream(ids, count, key, outcome.Fn());
        return key;
    }
    // Starts and waits for the one answer and for everything in flight.
    std::pair<std::string, Calls> StartAndFinish(const char* ids, int count = 2) {
        Outcome outcome;
        const std::string key = Start(outcome, ids, count);
        EXPECT_TRUE(outcome.Wait());
        // Settling after the first answer gives a wrongly repeated answer time to arrive, so
        // comparing the whole list of calls also checks that there was just one.
        Settle();
        return {key, outcome.Calls()};
    }
    Calls Stop(const std::string& key) {
        Calls calls = StopNow(key);
        // Settling waits for work in flight, so this helper is not for a test that holds a request
        // at a gate. Such tests use StopNow and open the gate afterwards.
        Settle();
        return calls;
    }
    // A stop while a request is held (the stop answers at once).
    Calls StopNow(const std::string& key) {
        Outcome outcome;
        sdk_->stopPushStream(key.c_str(), outcome.Fn());
        EXPECT_TRUE(outcome.Wait());
        return outcome.Calls();
    }
    std::vector<std::string> Pushers() {
        std::lock_guard<std::mutex> lock(sdk_->m_pusherListLock);
        return sdk_->m_pusherList;
    }
    // Moves the manual clock on, deadline by deadline, until the outcome has an answer; the time that passed.
    uint64_t AdvanceUntilAnswered(Outcome& outcome) {
        // Time moves only in jumps to the next pending deadline. With the clock at 1000 and a
        // deadline at 1200, one round moves it by 200. Other timers can put deadlines in between
        // or just after, so the tests check a range and not an exact figure.
        const uint64_t from = clock_->NowMs();
        EXPECT_TRUE(Eventually([&] {
            if (!outcome.Calls().empty()) return true;
            if (auto deadline = clock_->PendingDeadline()) clock_->Advance(*deadline - clock_->NowMs());
            return false;
        }));
        return clock_->NowMs() - from;
    }
};

// ---- Refusals.

TEST_F(SdkPushServerTest, EachRefusalAnswersItsCodeInOrderAndChangesNoBit) {
    EnterRoom(0);
    OpenCameraAndMic();
    // The second camera is never opened, so its link is added by hand. The row with two cameras
    // needs it, or the start would find only one of them.
    AddLink("dshow:cam#3A2", 0x9);
    struct Row {
        const char* name;
        const char* ids;
        int count;
        // Breaks one condition while those checked earlier still hold, so the code that comes back
        // shows which check stopped the start. The order of the rows follows the order of the
        // checks.
        std::function<void(PushSdk&)> arrange;
        int code;
        std::string text;
    };
    const auto all = [](PushSdk&) {};
    const std::vector<Row> rows = {
        {"only separators", ";", 1, all, 8211, "sdk:startPushStream no device. list:';'"},
        {"count below one", "cam:1", 0, all, 8211, "sdk:startPushStream no device. list:'cam:1'"},
        {"not init", "cam:1", 1, [](PushSdk& s) { s.m_initSdk = false; }, 8000, "sdk:startPushStream SDK not init."},
        {"no opened device", "cam:9;nothing", 2, all, 8211, "not open device."},
        {"video closing", "cam:1;mic1", 2,
         [this](PushSdk&) { LinkOf("dshow:cam#3A1")->device->openState = DeviceInfoEx::kClosing; }, 8206,
         "current video device not open."},
        {"audio closing", "cam:1;mic1", 2,
         [this](PushSdk&) { LinkOf("wasapi:mic1")->device->openState = DeviceInfoEx::kClosing; }, 8206,
         "current audio device not open."},
        {"video pushing", "cam:1;mic1", 2,
         [this](PushSdk&) {
             // Binds a stream to the link as a running push would. The link keeps it after this
             // function returns, until the end of the row resets it.
             auto stream = std::make_shared<StreamInfoEx>();
             VelkanLiveInternal::use(LinkOf("dshow:cam#3A1"), stream);
         },
         8208, "current video device pushing."},
        {"audio pushing", "mic1", 1,
         [this](PushSdk&) {
             auto stream = std::make_shared<StreamInfoEx>();
             VelkanLiveInternal::use(LinkOf("wasapi:mic1"), stream);
         },
         8208, "current audio device pushing."},
        {"viewer", "cam:1;mic1", 2, [](PushSdk& s) { s.m_role = 2; }, 8207, "current role is not anchor."},
        // A guest the anchor took on the microphone publishes beside the anchor: the role check lets him through to
        // the next one.
        {"guest on the microphone", "cam:1;mic1", 2,
         [](PushSdk& s) {
             s.m_role = 2;
             s.LM = 1;
             s.sdkState.clear(HADLOGIN_USERSTATE);
         },
         8200, "not login IM"},
        {"starting", "cam:1;mic1", 2, [](PushSdk& s) { s.sdkState.set(STARTINGPUSH_USERSTATE); }, 8208,
         "starting push now"},
        {"two cameras", "cam:1;dshow:cam#3A2", 2, all, 8205, "not allow same type device"},
        {"no IM login", "cam:1;mic1", 2, [](PushSdk& s) { s.sdkState.clear(HADLOGIN_USERSTATE); }, 8200,
         "not login IM"},
        {"camera pushing", "cam:1", 1, [](PushSdk& s) { s.sdkState.set(STARTPUSHCAMERA_USERSTATE); }, 8202,
         "already in push camera"},
        {"mic pushing", "mic1", 1, [](PushSdk& s) { s.sdkState.set(STARTPUSHMIC_USERSTATE); }, 8202,
         "sdk:stopPushStream already in push Mic."},
        {"screen pushing", "screen1", 1,
         [this](PushSdk& s) {
             AddLink("screen1", 0x11);
             s.sdkState.set(STARTPUSHSCREEN_USERSTATE);
         },
         8202, "sdk:stopPushStream already in push Screen."},
        {"window pushing", "window1", 1,
         [this](PushSdk& s) {
             AddLink("window1", 0x21);
             s.sdkState.set(STARTPUSHWINDOW_USERSTATE);
         },
         8202, "sdk:stopPushStream already in push Window."},
        {"media pushing", "movie.mp4", 1,
         [this](PushSdk& s) {
             AddLink("movie.mp4", 0xC1);
             s.sdkState.set(STARTPUSHMEDIA_USERSTATE);
         },
         8202, "sdk:stopPushStream already in push Media."},
        {"not in a room", "cam:1;mic1", 2, [](PushSdk& s) { s.sdkState.clear(HADENTERLIVE_USERSTATE); }, 8201,
         "not enter live room"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The state is read before the row changes it, for putting back, and again after, for
        // comparing. Only the second reading can show that the refused start itself changed no
        // bit.
        const uint32_t before = sdk_->sdkState.get();
        const bool init = sdk_->m_initSdk.load();
        const int role = sdk_->m_role.load();
        row.arrange(*sdk_);
        const uint32_t arranged = sdk_->sdkState.get();
        LogCapture log;
        Outcome outcome;
        char key[64] = "untouched";
        sdk_->startPushStream(row.ids, row.count, key, outcome.Fn());
        // There is no wait before this check: a refusal is answered inside the call itself, before
        // startPushStream returns.
        EXPECT_EQ((Calls{{row.code, row.text}}), outcome.Calls());
        EXPECT_EQ(arranged, sdk_->sdkState.get());
        EXPECT_STREQ("untouched", key);
        EXPECT_TRUE(log.Contains(row.text));
        // Back to the room's state for the next row.
        sdk_->sdkState.assign(before);
        // Only the flags, the role and the two opened devices are put back. Links that a row added
        // stay in the list, so the later rows run with them present.
        sdk_->m_initSdk = init;
        sdk_->m_role = role;
        sdk_->LM = 0;
        for (const char* id : {"dshow:cam#3A1", "wasapi:mic1"}) {
            LinkOf(id)->device->openState = DeviceInfoEx::kOpen;
            LinkOf(id)->stream.reset();
        }
    }
    // Work is allowed to finish first, so that a request sent late by a refused start would still
    // be counted.
    Settle();
    EXPECT_TRUE(server.RequestsTo(kApplyPath).empty());
    EXPECT_TRUE(engine_->CallsTo("startPush").empty());
}

// ---- Stream types.

TEST_F(SdkPushServerTest, StreamTypeAndVideoOutputFollowTheTable) {
    EnterRoom(0);
    ASSERT_EQ(0, sdk_->openMic("mic1"));
    AddLink("screen1", 0x11);
    AddLink("window1", 0x21);
    AddLink("movie.mp4", 0xC1);
    struct Row {
        const char* name;
        const char* ids;
        int biz;
        // For business type 2 the list is empty: the application is still sent, but without a
        // streamType field. Gathering the fields into a list tells a missing field from an empty
        // one and would also show a repeated one.
        std::vector<std::string> types;  // the apply's streamType fields
        const char* videoOutput;         // getVideoInfo's push type
    };
    const std::vector<Row> rows = {
        {"mic, business 0", "mic1", 0, {"9001"}, "1"}, {"mic, business 1", "mic1", 1, {"9011"}, "1"},
        {"mic, business 2", "mic1", 2, {}, "1"},       {"screen with mic", "screen1;mic1", 0, {"2001"}, "1"},
        {"screen", "screen1", 0, {"3001"}, "8"},       {"window", "window1", 0, {"4001"}, "16"},
        {"media", "movie.mp4", 0, {"6001"}, "32"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sdk_->SetBizType(row.biz);
        server.ClearRequests();
        engine_->ClearCalls();
        // The count stays at 2 even where a row names one device, and the start is still expected
        // to succeed.
        const auto [key, calls] = StartAndFinish(row.ids);
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(0, calls[0].first) << calls[0].second;
        const auto applies = server.RequestsTo(kApplyPath);
        ASSERT_EQ(1u, applies.size());
        std::vector<std::string> types;
        for (const auto& [name, value] : applies[0].FormPairs())
            if (name == "streamType") types.push_back(value);
        EXPECT_EQ(row.types, types);
        const auto info = engine_->CallsTo("getVideoInfo");
        ASSERT_FALSE(info.empty());
        EXPECT_EQ(row.videoOutput, info[0].args[0]);
        // Stopping after each row frees its devices. The microphone is used in four rows, and a
        // device still bound to a push would be refused as already pushing.
        EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop(key));
    }
}

// ---- The preset push.

TEST_F(SdkPushServerTest, PreviewCameraPublishesOnThePresetPushWithoutApplying) {
    EnterRoom(0);
    // Opening the camera as a preview is what leads to the preset push: the start uses the s55
    // address obtained at room entry and sends no application, where an ordinary camera and
    // microphone push applies for s60.
    ASSERT_EQ(0, sdk_->openCameraPreview("cam:1", 0));
    const auto [key, calls] = StartAndFinish("cam:1", 1);
    EXPECT_EQ((Calls{{0, " success"}}), calls);
    EXPECT_TRUE(server.RequestsTo(kApplyPath).empty());
    const auto pushes = engine_->CallsTo("startPush");
    ASSERT_EQ(1u, pushes.size());
    EXPECT_EQ((std::vector<std::string>{"1", "rtmp://push/app/s55"}), pushes[0].args);
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop(key));

    {
        std::lock_guard<std::mutex> lock(sdk_->m_presetPushLock);
        // With the preset record gone the same start fails with 8230. The bits checked below must
        // be clear again, or a later start would be refused as already starting or already pushing
        // a camera.
        sdk_->m_presetPush.reset();
    }
    const auto [key2, calls2] = StartAndFinish("cam:1", 1);
    EXPECT_EQ((Calls{{8230, "preset"}}), calls2);
    EXPECT_EQ(0u, sdk_->sdkState.get() & (STARTINGPUSH_USERSTATE | STARTPUSHCAMERA_USERSTATE));
}

// ---- The core road.

TEST_F(SdkPushServerTest, CoreRoadPublishesReportsAndSucceeds) {
    EnterRoom(1);
    OpenCameraAndMic();
    // The value 1 stands for a join that is under way. The successful push is expected to move it
    // to 2 and to post message 1526 to the worker.
    sdk_->lm = 1;
    const auto camera = LinkOf("dshow:cam#3A1")->device;
    const auto mic = LinkOf("wasapi:mic1")->device;
    const auto [key, calls] = StartAndFinish("cam:1;mic1");
    EXPECT_EQ((Calls{{0, " success"}}), calls);
    EXPECT_TRUE(std::regex_match(key, std::regex(kKeyPattern))) << key;
    // The arguments are the stream number, the two devices' kind bits joined with OR, the device
    // ids, a 1 and the address. The microphone comes first although the caller named the camera
    // first, and &sei=true follows the query already there.
    EXPECT_EQ((std::vector<std::string>{"60", std::to_string(camera->kindBits | mic->kindBits),
                                        mic->idText + ";" + camera->idText, "1", "rtmp://push/app/s60?k=1&sei=true"}),
              CoreArgs("StartPublishExternal"));
    EXPECT_TRUE(engine_->CallsTo("startPush").empty());
    const auto reports = server.RequestsTo(kStartPushPath);
    ASSERT_EQ(1u, reports.size());
    const std::string body = reports[0].body;
    EXPECT_EQ("s60", JsonField(body, "streams", "streamName"));
    EXPECT_EQ("2001", JsonField(body, "streams", "streamType"));
    EXPECT_EQ("1", JsonField(body, "streams", "audio"));
    EXPECT_EQ("1", JsonField(body, "streams", "mp"));
    EXPECT_EQ("0", JsonField(body, "streams", "tag"));
    EXPECT_EQ("43", JsonField(body, "streams", "afps"));
    EXPECT_EQ("25", JsonField(body, "streams", "vfps"));
    EXPECT_EQ("800", JsonField(body, "streams", "rate"));
    EXPECT_EQ("1", JsonField(body, "", "action"));
    // The mask also holds the starting bit, so this comparison proves two things: the camera and
    // microphone bits are set, and the starting bit has been cleared.
    EXPECT_EQ(STARTPUSHCAMERA_USERSTATE | STARTPUSHMIC_USERSTATE,
              sdk_->sdkState.get() & (STARTPUSHCAMERA_USERSTATE | STARTPUSHMIC_USERSTATE | STARTINGPUSH_USERSTATE));
    EXPECT_EQ(std::vector<std::string>{"s60"}, Pushers());
    EXPECT_EQ(2, sdk_->lm.load());
    // The message is recorded on the worker's thread, which may run after the start has answered,
    // so the list is polled.
    EXPECT_TRUE(Eventually([&] {
        const auto messages = sdk_->Messages();
        return std::find(messages.begin(), messages.end(), 1526u) != messages.end();
    }));

    // The stop ends the publish on the core road and tells the back end.
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop(key));
    EXPECT_EQ((std::vector<std::string>{"60"}), CoreArgs("StopPublish"));
    const auto stops = server.RequestsTo(kStopPushPath);
    ASSERT_EQ(1u, stops.size());
    EXPECT_EQ("s60", JsonField(stops[0].body, "streams", "streamName"));
    EXPECT_EQ("1", JsonField(stops[0].body, "streams", "action"));
    EXPECT_EQ("0", JsonField(stops[0].body, "streams", "tag"));
    EXPECT_TRUE(Pushers().empty());
    EXPECT_EQ(0u, sdk_->sdkState.get() & (STARTPUSHCAMERA_USERSTATE | STARTPUSHMIC_USERSTATE));
    // Closing succeeds only for devices no longer bound to a push, which shows that the stop
    // released both.
    EXPECT_EQ(0, sdk_->closeCamera("cam:1"));
    EXPECT_EQ(0, sdk_->closeMic("mic1"));
}

TEST_F(SdkPushServerTest, CoreRoadFailuresAnswerOnceAndLeaveNothingOnAir) {
    EnterRoom(1);
    OpenCameraAndMic();
    // The core library's publish result 5.
    avcore::AvCoreHub::Instance().ScriptCompletion("StartPublishExternal", 5);
    const auto [key, calls] = StartAndFinish("cam:1;mic1");
    EXPECT_EQ((Calls{{8203, "push local api failed"}}), calls);
    EXPECT_TRUE(server.RequestsTo(kStartPushPath).empty());
    EXPECT_EQ(0u, sdk_->sdkState.get() & (STARTINGPUSH_USERSTATE | STARTPUSHCAMERA_USERSTATE | STARTPUSHMIC_USERSTATE));
    EXPECT_EQ(nullptr, LinkOf("dshow:cam#3A1")->stream);

    // Devices without the publish bit: refused before the core library is called.
    ASSERT_EQ(0, sdk_->closeCamera("cam:1"));
    ASSERT_EQ(0, sdk_->closeMic("mic1"));
    // 0x10 differs from the 0x11 used elsewhere for this screen only in the lowest bit, so that
    // bit alone decides the refusal.
    AddLink("screen1", 0x10);
    avcore::AvCoreHub::Instance().ClearCalls();
    const auto [key2, calls2] = StartAndFinish("screen1", 1);
    EXPECT_EQ((Calls{{8203, "local push failed"}}), calls2);
    EXPECT_EQ(0u, CoreCount("StartPublishExternal"));
}

TEST_F(SdkPushServerTest, ReportElementAndSuccessTextFollowThePush) {
    EnterRoom(0);
    OpenCameraAndMic();
    AddLink("screen1", 0x11);
    struct Row {
        const char* name;
        const char* ids;
        int env;
        bool joinRequest;
        const char* audio;
        const char* afps;
        const char* action;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"camera and mic", "cam:1;mic1", 0, false, "1", "43", "1", " success"},
        {"screen alone", "screen1", 0, false, "0", "0", "1", " success"},
        {"join request", "cam:1;mic1", 0, true, "1", "43", "4", " success"},
        {"test environment", "cam:1;mic1", 2, false, "1", "43", "1", "rtmp://push/app/s60  sId:60  rId:77"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sdk_->SetEnvMode(row.env);
        // A pending join request changes the report's action from 1 to 4 and sets
        // m_joinActionPush. That flag is cleared by hand for each row, so its value after the
        // start comes from that start.
        sdk_->reqLM = row.joinRequest;
        sdk_->m_joinActionPush = false;
        server.ClearRequests();
        const auto [key, calls] = StartAndFinish(row.ids);
        EXPECT_EQ((Calls{{0, row.text}}), calls);
        const auto reports = server.RequestsTo(kStartPushPath);
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(row.audio, JsonField(reports[0].body, "streams", "audio"));
        EXPECT_EQ(row.afps, JsonField(reports[0].body, "streams", "afps"));
        EXPECT_EQ("0", JsonField(reports[0].body, "streams", "mp"));
        EXPECT_EQ(row.action, JsonField(reports[0].body, "", "action"));
        EXPECT_EQ(row.joinRequest, sdk_->m_joinActionPush.load());
        // The stop clears the join request first when the push carried it, so its report says 1.
        EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop(key));
        EXPECT_EQ("1", JsonField(server.RequestsTo(kStopPushPath).at(0).body, "streams", "action"));
        EXPECT_FALSE(sdk_->reqLM.load());
    }
}

TEST_F(SdkPushServerTest, TheCapturesSizeAndFiguresReplaceTheEnginesFormat) {
    EnterRoom(0);
    OpenCameraAndMic();
    const auto link = LinkOf("dshow:cam#3A1");
    {
        std::lock_guard<std::mutex> lock(sdk_->m_vtSDInfoListLock);
        // The size is changed under the device-list lock, because links in the list are shared
        // with the SDK's threads.
        link->videoWidth = 320;
        link->videoHeight = 240;
    }
    link->captureFps = 12.7;
    link->captureKbps = 345.9;
    LogCapture log;
    const auto [key, calls] = StartAndFinish("cam:1;mic1");
    ASSERT_EQ((Calls{{0, " success"}}), calls);
    const std::string body = server.RequestsTo(kStartPushPath).at(0).body;
    EXPECT_EQ("320", JsonField(body, "streams", "videoWidth"));
    EXPECT_EQ("240", JsonField(body, "streams", "videoHeight"));
    // The fractions are cut off, not rounded: 12.7 frames becomes 12 and 345.9 becomes 345. The
    // capture's own figures win over the engine's 25 and 800, and its 320x240 over 1280x720.
    EXPECT_EQ("12", JsonField(body, "streams", "vfps"));
    EXPECT_EQ("345", JsonField(body, "streams", "rate"));
    EXPECT_TRUE(
        log.Contains("sdk:startPushStream DeviceVideoOutputInfo WxH:1280x720 fps:25/1/25 use this. "
                     "AVCoreVideoSize WxH:320x240 use this. NT_SVR WxH:320x240"));
    EXPECT_EQ(320, sdk_->m_pushWidth.load());
}

// ---- The local road.

TEST_F(SdkPushServerTest, LocalRoadConnectionCodesEndTheStart) {
    EnterRoom(0);
    OpenCameraAndMic();
    AddLink("screen1", 0x11);
    Outcome disconnect;
    sdk_->SetDisConnectCallBack(disconnect.Fn());
    struct Row {
        int engineCode;
        const char* ids;
        Calls expected;
        // The disconnect callback is expected only for code -5 with the camera and microphone. The
        // same code with the screen alone ends the start but does not call it.
        size_t disconnects;
    };
    const std::vector<Row> rows = {
        {-5, "cam:1;mic1", {{8209, "stream disconnected"}}, 1},
        {-5, "screen1", {{8209, "stream disconnected"}}, 0},
        {-3, "cam:1;mic1", {{8213, "stream invalided"}}, 0},
        {-2, "cam:1;mic1", {{8210, "stream connect failed"}}, 0},
        {7, "cam:1;mic1", {{8203, "push local api failed"}}, 0},
    };
    // The callback's outcome gathers calls over all rows, so the expected figure is a running
    // total: it reaches 1 in the first row and stays there.
    size_t disconnects = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.engineCode);
        engine_->SetConnectionCode(row.engineCode);
        engine_->ClearCalls();
        const auto [key, calls] = StartAndFinish(row.ids, 2);
        EXPECT_EQ(row.expected, calls);
        disconnects += row.disconnects;
        EXPECT_EQ(disconnects, disconnect.Calls().size());
        EXPECT_EQ(1u, engine_->CallsTo("setEncrypt").size());
        EXPECT_EQ("1", engine_->CallsTo("setEncrypt")[0].args[1]);
        EXPECT_EQ(1u, engine_->CallsTo("stopPush").size());  // the failed push stopped on its road
        // The bit must be clear for the next row as well, since a start is refused while another
        // one is marked as starting.
        EXPECT_EQ(0u, sdk_->sdkState.get() & STARTINGPUSH_USERSTATE);
    }
    EXPECT_TRUE(server.RequestsTo(kStartPushPath).empty());
}

TEST_F(SdkPushServerTest, StopAfterPublishBeforeConnectionStopsThePush200MsLater) {
    EnterRoom(0);
    OpenCameraAndMic();
    engine_->HoldConnections(true);
    Outcome outcome;
    const std::string key = Start(outcome, "cam:1;mic1");
    ASSERT_TRUE(Eventually([&] { return engine_->HeldConnections() == 1; }));
    Outcome stop;
    sdk_->stopPushStream(key.c_str(), stop.Fn());
    // A stop before the push has succeeded answers 9030, the same code as for an unknown key. It
    // still marks the start as stopped, and the start then ends with its own answer.
    EXPECT_EQ(9030, stop.Calls().at(0).first);
    ASSERT_TRUE(engine_->ReleaseConnection(0));
    engine_->Flush();
    // The barrier: the connection's answer has armed the stop's delay on the clock; until the clock moves, nothing
    // has been answered and nothing stopped.
    ASSERT_TRUE(Eventually([&] {
        const std::optional<uint64_t> deadline = clock_->PendingDeadline();
        return deadline && *deadline == clock_->NowMs() + 200;
    }));
    EXPECT_TRUE(outcome.Calls().empty());
    EXPECT_TRUE(engine_->CallsTo("stopPush").empty());
    const uint64_t waited = AdvanceUntilAnswered(outcome);
    // The delay after the connection is 200 ms. The upper limit leaves up to a second for other
    // timers whose deadlines the clock may pass on its way.
    EXPECT_GE(waited, 200u);
    EXPECT_LT(waited, 1200u);
    // The code is what marks this start as failed. The text still reads "success", so a caller has
    // to go by the code.
    EXPECT_EQ((Calls{{8203, "success"}}), outcome.Calls());
    EXPECT_EQ(1u, engine_->CallsTo("stopPush").size());
    EXPECT_TRUE(server.RequestsTo(kStartPushPath).empty());
}

// ---- Cancellation: every start answers exactly once.

TEST_F(SdkPushServerTest, StopDuringTheApplyPublishesNothing) {
    EnterRoom(0);
    OpenCameraAndMic();
    vktest::ReplyGate gate;
    // The gate keeps the reply back, so the stop is sure to fall between the application and its
    // answer. Waiting until the request is held, stopping and then opening the gate has to stay in
    // this order.
    server.RouteHandler("POST", kApplyPath, gate.Hold(ServerReply::Text(kPushStream, 200, "application/json")));
    Outcome outcome;
    const std::string key = Start(outcome, "cam:1;mic1");
    ASSERT_TRUE(gate.WaitForHeld(1));
    EXPECT_TRUE(sdk_->sdkState.has(STARTINGPUSH_USERSTATE));
    EXPECT_EQ(9030, StopNow(key).at(0).first);
    // The starting bit goes as soon as the stop is made, not when the held reply comes in, so
    // another start is possible in the meantime.
    EXPECT_FALSE(sdk_->sdkState.has(STARTINGPUSH_USERSTATE));
    gate.Open();
    ASSERT_TRUE(outcome.Wait());
    Settle();
    EXPECT_EQ((Calls{{8203, "local push failed,stopped by outside stopstream"}}), outcome.Calls());
    EXPECT_TRUE(engine_->CallsTo("startPush").empty());
    EXPECT_TRUE(server.RequestsTo(kStartPushPath).empty());
    EXPECT_EQ(nullptr, LinkOf("dshow:cam#3A1")->stream);
}

TEST_F(SdkPushServerTest, StopDuringTheReportWithdrawsIt) {
    for (int meeting : {0, 1}) {
        SCOPED_TRACE(meeting);
        if (meeting == 1) {
            Outcome left;
            sdk_->leaveRoom(kRoom, left.Fn());
            ASSERT_TRUE(left.Wait());
            Settle();
            ASSERT_EQ(0, sdk_->closeCamera("cam:1"));
            ASSERT_EQ(0, sdk_->closeMic("mic1"));
            // The first round left the push stream as the reply to an application. The entry
            // stream is put back so that entering the second room again obtains s55 for its preset
            // push.
            Reply(kApplyPath, kEntryStream);
        }
        EnterRoom(meeting);
        OpenCameraAndMic();
        vktest::ReplyGate gate;
        server.RouteHandler(
            "POST", kStartPushPath,
            gate.Hold(ServerReply::Text(R"({"code":"0","msg":"ok","data":{}})", 200, "application/json")));
        Outcome outcome;
        const std::string key = Start(outcome, "cam:1;mic1");
        ASSERT_TRUE(gate.WaitForHeld(1));
        EXPECT_EQ(9030, StopNow(key).at(0).first);
        gate.Open();
        ASSERT_TRUE(outcome.Wait());
        Settle();
        EXPECT_EQ((Calls{{8203, "local push failed,stopped by outside stopstream"}}), outcome.Calls());
        if (meeting == 1) {
            // The push is already on air when the report is held, so it has to be ended on the
            // road it took: the core library's StopPublish in a meeting room, the local engine's
            // stopPush otherwise.
            EXPECT_EQ((std::vector<std::string>{"60"}), CoreArgs("StopPublish"));
        } else {
            EXPECT_EQ(1u, engine_->CallsTo("stopPush").size());
        }
        const auto stops = server.RequestsTo(kStopPushPath);
        // The back end had already received the report of the start, so it has to be told of the
        // stop as well. A stop during the application sends no start report at all.
        ASSERT_EQ(1u, stops.size());
        EXPECT_EQ("s60", JsonField(stops[0].body, "streams", "streamName"));
        EXPECT_TRUE(Pushers().empty());
        EXPECT_EQ(0u, sdk_->sdkState.get() & (STARTPUSHCAMERA_USERSTATE | STARTPUSHMIC_USERSTATE));
        // Puts a plain reply back in place of the held route, since this round's gate goes out of
        // scope here.
        Reply(kStartPushPath, R"({"code":"0","msg":"push stream succ","data":{}})");
    }
}

TEST_F(SdkPushServerTest, LeaveDuringAStartEndsItOnce) {
    EnterRoom(0);
    OpenCameraAndMic();
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kApplyPath, gate.Hold(ServerReply::Text(kPushStream, 200, "application/json")));
    Outcome outcome;
    Start(outcome, "cam:1;mic1");
    ASSERT_TRUE(gate.WaitForHeld(1));
    Outcome left;
    sdk_->leaveRoom(kRoom, left.Fn());
    // The gate opens before either outcome is awaited, so neither wait can hang on the reply that
    // is being held.
    gate.Open();
    ASSERT_TRUE(outcome.Wait());
    ASSERT_TRUE(left.Wait());
    Settle();
    EXPECT_EQ((Calls{{8203, "local push failed,stopped by outside stopstream"}}), outcome.Calls());
    EXPECT_TRUE(engine_->CallsTo("startPush").empty());
}

TEST_F(SdkPushServerTest, LeaveWhileTheConnectionIsOutEndsTheStartOnce) {
    EnterRoom(0);
    OpenCameraAndMic();
    engine_->HoldConnections(true);
    Outcome outcome;
    Start(outcome, "cam:1;mic1");
    ASSERT_TRUE(Eventually([&] { return engine_->HeldConnections() == 1; }));
    Outcome left;
    sdk_->leaveRoom(kRoom, left.Fn());
    // Leaving does not wait for the connection: it is answered while the connection is still held.
    // The start is answered only after the release and the 200 ms delay.
    ASSERT_TRUE(left.Wait());
    ASSERT_TRUE(engine_->ReleaseConnection(0));
    engine_->Flush();
    EXPECT_GE(AdvanceUntilAnswered(outcome), 200u);
    Settle();
    EXPECT_EQ((Calls{{8203, "success"}}), outcome.Calls());
    EXPECT_EQ(1u, engine_->CallsTo("stopPush").size());
    EXPECT_TRUE(server.RequestsTo(kStartPushPath).empty());
}

TEST_F(SdkPushServerTest, NewStartAfterAStopKeepsItsOwnResult) {
    EnterRoom(0);
    OpenCameraAndMic();
    AddLink("screen1", 0x11);
    engine_->HoldConnections(true);
    Outcome first;
    const std::string firstKey = Start(first, "cam:1;mic1");
    ASSERT_TRUE(Eventually([&] { return engine_->HeldConnections() == 1; }));
    EXPECT_EQ(9030, Stop(firstKey).at(0).first);
    Outcome second;
    // The first start still holds the camera and microphone while its connection is out, so the
    // second one uses the screen. It can begin at all because the stop has cleared the starting
    // bit.
    const std::string secondKey = Start(second, "screen1", 1);
    ASSERT_TRUE(Eventually([&] { return engine_->HeldConnections() == 2; }));
    EXPECT_NE(firstKey, secondKey);
    // The second start's connection fails; the first one's succeeds: each answer reaches its own start.
    ASSERT_TRUE(engine_->ReleaseConnection(0));
    // Held connections are released in the order they were made: 0 goes to the first start and -2
    // to the second. The failure is answered without moving the clock, while the stopped first
    // start still needs its delay of 200 ms.
    ASSERT_TRUE(engine_->ReleaseConnection(-2));
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ((Calls{{8210, "stream connect failed"}}), second.Calls());
    EXPECT_GE(AdvanceUntilAnswered(first), 200u);
    Settle();
    EXPECT_EQ((Calls{{8203, "success"}}), first.Calls());
    EXPECT_EQ((Calls{{8210, "stream connect failed"}}), second.Calls());
}

TEST_F(SdkPushServerTest, TwinReusingTheKeyOfAStartAwaitingItsConnectionAnswersBothOnce) {
    EnterRoom(0);
    OpenCameraAndMic();
    AddLink("screen1", 0x11);
    engine_->HoldConnections(true);
    Outcome first;
    const std::string key = Start(first, "cam:1;mic1");
    ASSERT_TRUE(Eventually([&] { return engine_->HeldConnections() == 1; }));
    EXPECT_EQ(9030, StopNow(key).at(0).first);
    Outcome twin;
    // This start takes its key from the caller instead of making one, so two starts can share a
    // key. The SDK then has to tell them apart by something other than the key.
    sdk_->startPushStreamMergeSwiftLink("screen1", 1, key.c_str(), twin.Fn());
    // The earlier start is answered as the twin takes its key, and its push is stopped.
    EXPECT_EQ((Calls{{8203, "local push failed,stopped by outside stopstream"}}), first.Calls());
    // Both checks are made without waiting: the earlier start is answered and its push stopped
    // before the call that reuses the key returns.
    EXPECT_EQ(1u, engine_->CallsTo("stopPush").size());
    ASSERT_TRUE(Eventually([&] { return engine_->HeldConnections() == 2; }));
    // The earlier push's connection reaches nobody; the twin's own ends the twin.
    ASSERT_TRUE(engine_->ReleaseConnection(0));
    ASSERT_TRUE(engine_->ReleaseConnection(-2));
    ASSERT_TRUE(twin.Wait());
    Settle();
    EXPECT_EQ((Calls{{8203, "local push failed,stopped by outside stopstream"}}), first.Calls());
    EXPECT_EQ((Calls{{8210, "stream connect failed"}}), twin.Calls());
    EXPECT_TRUE(server.RequestsTo(kStartPushPath).empty());
    EXPECT_EQ(nullptr, LinkOf("dshow:cam#3A1")->stream);
}

TEST_F(SdkPushServerTest, TwinReusingTheKeyOfATwinInItsApplyAnswersBothOnce) {
    EnterRoom(0);
    OpenCameraAndMic();
    AddLink("screen1", 0x11);
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kApplyPath, gate.Hold(ServerReply::Text(kPushStream, 200, "application/json")));
    Outcome first;
    sdk_->startPushStreamMergeSwiftLink("cam:1;mic1", 2, "{TWIN-KEY}", first.Fn());
    ASSERT_TRUE(gate.WaitForHeld(1));
    EXPECT_EQ(9030, StopNow("{TWIN-KEY}").at(0).first);
    Outcome second;
    sdk_->startPushStreamMergeSwiftLink("screen1", 1, "{TWIN-KEY}", second.Fn());
    EXPECT_EQ((Calls{{8203, "local push failed,stopped by outside stopstream"}}), first.Calls());
    // Two held requests mean that both applications are out at once. Opening the gate then lets
    // both replies through, and the earlier one must lead to no push.
    ASSERT_TRUE(gate.WaitForHeld(2));
    // The earlier twin's apply reply publishes nothing; the later twin goes on to its own success.
    gate.Open();
    ASSERT_TRUE(second.Wait());
    Settle();
    EXPECT_EQ((Calls{{8203, "local push failed,stopped by outside stopstream"}}), first.Calls());
    EXPECT_EQ((Calls{{0, " success"}}), second.Calls());
    const auto pushes = engine_->CallsTo("startPush");
    // Only the later twin may reach the engine, and only it may be reported. A second call here
    // would mean that the earlier reply had been taken for the later twin's, as the two share a
    // key.
    ASSERT_EQ(1u, pushes.size());
    EXPECT_EQ(1u, server.RequestsTo(kStartPushPath).size());
    EXPECT_EQ(nullptr, LinkOf("dshow:cam#3A1")->stream);
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop("{TWIN-KEY}"));
}

TEST_F(SdkPushServerTest, PublishResultThatNeverComesEndsAfterTheLimit) {
    // The shorter limit is set before the start, so that the wait for the publish result takes it
    // up. The range checked below, from 5000 up to 6000, follows from this value.
    VKLIVE_COMMON::Settings().Set("vksdk.publishResultTimeoutMs", "5000");
    EnterRoom(1);
    OpenCameraAndMic();
    avcore::AvCoreHub::Instance().Hold("StartPublishExternal");
    Outcome outcome;
    Start(outcome, "cam:1;mic1");
    ASSERT_TRUE(Eventually([&] { return CoreCount("StartPublishExternal") == 1; }));
    // The wait for the result begins on a thread of its own after the call: time moves only once it waits, or a
    // status tick passed before it began would count against its limit.
    ASSERT_TRUE(win::WaitForBlockedUntil(clock_->NowMs() + 5000)) << "the wait for the publish result";
    const uint64_t waited = AdvanceUntilAnswered(outcome);
    EXPECT_GE(waited, 5000u);
    EXPECT_LT(waited, 6000u);
    EXPECT_EQ((Calls{{8210, "stream connect failed"}}), outcome.Calls());
    // The publish is stopped although no result came, because the core library had been asked to
    // start it and might still do so.
    EXPECT_EQ((std::vector<std::string>{"60"}), CoreArgs("StopPublish"));
    // The late result is let through only after the start has been answered. It must not lead to a
    // second answer or to a report to the back end.
    avcore::AvCoreHub::Instance().Release();
    Settle();
    EXPECT_EQ(1u, outcome.Calls().size());
    EXPECT_TRUE(server.RequestsTo(kStartPushPath).empty());
}

TEST_F(SdkPushServerTest, TheObjectGoesWhileAPublishResultIsAwaited) {
    EnterRoom(1);
    OpenCameraAndMic();
    avcore::AvCoreHub::Instance().Hold("StartPublishExternal");
    Outcome outcome;
    Start(outcome, "cam:1;mic1");
    ASSERT_TRUE(Eventually([&] { return CoreCount("StartPublishExternal") == 1; }));
    // The wait ends with the object, acting on nothing that went with it.
    onair_test::WhileAdvancing(clock_, [&] { sdk_.reset(); });
    avcore::AvCoreHub::Instance().Reset();
    // The object may go before or after the start is answered, so none or one answer is accepted,
    // but not two. The outcome is a local declared before the object goes, so a late answer still
    // has somewhere to land.
    EXPECT_LE(outcome.Calls().size(), 1u);
}

TEST_F(SdkPushServerTest, TheObjectGoesWhileAStoppedStartWaitsItsDelay) {
    EnterRoom(0);
    OpenCameraAndMic();
    engine_->HoldConnections(true);
    Outcome outcome;
    const std::string key = Start(outcome, "cam:1;mic1");
    ASSERT_TRUE(Eventually([&] { return engine_->HeldConnections() == 1; }));
    EXPECT_EQ(9030, StopNow(key).at(0).first);
    ASSERT_TRUE(engine_->ReleaseConnection(0));
    engine_->Flush();
    // A pending deadline shows that the stopped start has reached its delay. Only then is the
    // object destroyed, so the test really covers the end of that wait.
    ASSERT_TRUE(Eventually([&] { return clock_->PendingDeadline().has_value(); }));
    // The stopped worker's delay ends with the object: it acts on nothing that went with it.
    onair_test::WhileAdvancing(clock_, [&] { sdk_.reset(); });
    EXPECT_LE(outcome.Calls().size(), 1u);
}

TEST_F(SdkPushServerTest, CorePublishNamesItsAudioThenItsVideoDevice) {
    EnterRoom(1);
    OpenCameraAndMic();
    const auto camera = LinkOf("dshow:cam#3A1")->device;
    const auto mic = LinkOf("wasapi:mic1")->device;
    struct Row {
        const char* ids;
        int count;
        std::string devices;
        uint32_t kinds;
    };
    // The microphone comes before the separator and the camera after it. A camera alone therefore
    // keeps the leading semicolon with nothing before it, while a microphone alone is sent without
    // a semicolon.
    const std::vector<Row> rows = {
        {"cam:1;mic1", 2, mic->idText + ";" + camera->idText, camera->kindBits | mic->kindBits},
        {"cam:1", 1, ";" + camera->idText, camera->kindBits},
        {"mic1", 1, mic->idText, mic->kindBits},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ids);
        avcore::AvCoreHub::Instance().ClearCalls();
        const auto [key, calls] = StartAndFinish(row.ids, row.count);
        EXPECT_EQ((Calls{{0, " success"}}), calls);
        const auto args = CoreArgs("StartPublishExternal");
        ASSERT_EQ(5u, args.size());
        EXPECT_EQ(std::to_string(row.kinds), args[1]);
        EXPECT_EQ(row.devices, args[2]);
        EXPECT_EQ("1", args[3]);
        EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop(key));
    }
}

// ---- Against a hub peer.

TEST_F(SdkPushServerTest, AnchorCameraAndMicrophoneReachAPeerThroughPauseAndResumeUntilTheStop) {
    LocalAudioInfo microphone;
    microphone.sampleRate = 48000;
    microphone.speakers = 2;
    microphone.format = 2;
    engine_->SetAudioInfo(E_PushMic, microphone);
    EnterRoom(1);
    OpenCameraAndMic();
    auto viewer = avcore::AvCoreHub::Instance().AddPeer("viewer");
    ASSERT_EQ(0, viewer->Login("10.1.1.1:1935;", 77));
    // The viewer logs in to the address and room number of the entry reply and asks for stream 60
    // before it is published, so the first frames cannot be missed by joining late.
    ASSERT_EQ(0, viewer->Play(60));
    const auto [key, calls] = StartAndFinish("cam:1;mic1");
    ASSERT_EQ((Calls{{0, " success"}}), calls);

    // Frames of a brightness and blocks of a sample value of their own, so that the viewer tells which of them arrived
    // (the road keeps a plain picture plain and plays sound at full volume).
    const auto send = [&](uint8_t luma, int16_t sample) {
        // A 16x8 picture takes 128 bytes of brightness and 64 of colour, 192 in all. The colour
        // bytes stay at 0x80, and only the brightness changes from batch to batch.
        std::vector<uint8_t> pixels(16 * 8 * 3 / 2, 0x80);
        std::fill(pixels.begin(), pixels.begin() + 16 * 8, luma);
        VideoFrame video;
        video.format = 1;
        video.width = 16;
        video.height = 8;
        video.sourceKind = 1;
        video.size = static_cast<int32_t>(pixels.size());
        video.data = pixels.data();
        // Each block holds 480 samples for each of two channels, 960 values or 1920 bytes, which
        // is 10 ms at 48000 Hz. The frames point into these local vectors, so the engine and hub
        // are emptied before the function returns.
        std::vector<int16_t> pcm(480 * 2, sample);
        AudioFrame audio;
        audio.sampleRate = 48000;
        audio.channels = 2;
        audio.frames = 480;
        audio.format = 2;
        audio.sourceKind = 1;
        audio.size = static_cast<int32_t>(pcm.size() * sizeof(int16_t));
        audio.data = reinterpret_cast<uint8_t*>(pcm.data());
        for (int i = 0; i < 3; ++i) {
            engine_->DeliverVideoFrame("dshow:cam#3A1", video);
            engine_->DeliverAudioFrame("wasapi:mic1", audio);
        }
        engine_->Flush();
        avcore::AvCoreHub::Instance().Drain();
    };
    const auto videoOf = [&](uint8_t luma) {
        size_t n = 0;
        for (const auto& frame : viewer->ReceivedOf(avcore::Delivery::Kind::kVideo)) {
            // One byte is enough to know a picture by, as each is of one brightness. The cast
            // matters for 0xC0, which would be negative where char is signed and would never
            // match.
            n += !frame.data.empty() && static_cast<uint8_t>(frame.data[0]) == luma;
        }
        return n;
    };
    // Blocks that hold `sample` anywhere (a block may start with what is left of the batch before it).
    const auto audioOf = [&](int16_t sample) {
        size_t n = 0;
        for (const auto& block : viewer->ReceivedOf(avcore::Delivery::Kind::kAudio)) {
            bool found = false;
            // Steps one sample at a time and stops before a partial one at the end. The bytes are
            // copied out because the buffer need not be aligned for a 16-bit read.
            for (size_t at = 0; at + sizeof sample <= block.data.size() && !found; at += sizeof sample) {
                int16_t value = 0;
                std::memcpy(&value, block.data.data() + at, sizeof value);
                found = value == sample;
            }
            n += found;
        }
        return n;
    };
    send(0x40, 1000);
    // Each batch sends three frames, so three must arrive. The count is asserted because the first
    // received frame is read just below.
    ASSERT_TRUE(Eventually([&] { return videoOf(0x40) == 3; }));
    EXPECT_TRUE(Eventually([&] { return audioOf(1000) > 0; }));
    const auto frames = viewer->ReceivedOf(avcore::Delivery::Kind::kVideo);
    EXPECT_EQ(60u, frames[0].stream);
    EXPECT_EQ(16, frames[0].values[0]);
    EXPECT_EQ(8, frames[0].values[1]);

    // The barrier: a second party's stream in the same room, which the viewer also plays. What the own stream carries
    // reaches the viewer before a frame of the second stream sent after it; once that frame is there, nothing sent
    // before it is still on its way.
    auto second = avcore::AvCoreHub::Instance().AddPeer("second");
    ASSERT_EQ(0, second->Login("10.1.1.1:1935;", 77));
    ASSERT_EQ(0, second->Publish(61));
    ASSERT_EQ(0, viewer->Play(61));
    size_t barriers = 0;
    const auto barrier = [&] {
        ++barriers;
        // Each barrier has a brightness of its own, 0x11 for the first and 0x12 for the second,
        // apart from the 0x40 and 0xC0 of the own stream. A frame from an earlier barrier cannot
        // be taken for the present one.
        const uint8_t luma = static_cast<uint8_t>(0x10 + barriers);
        ASSERT_EQ(0, second->SendVideo(61, 16, 8,
                                       std::string(16 * 8, static_cast<char>(luma)) + std::string(16 * 8 / 2, '\x80')));
        EXPECT_TRUE(Eventually([&] { return videoOf(luma) == 1; }));
    };

    // Pausing stops the frames and mutes the microphone; resuming restarts them.
    viewer->ClearReceived();
    engine_->ClearCalls();
    EXPECT_EQ(0, sdk_->pausePushStream(key.c_str(), 0));
    EXPECT_EQ((std::vector<std::string>{"60", "0"}), CoreArgs("PausePublish"));
    ASSERT_EQ(1u, engine_->CallsTo("muteMic").size());
    EXPECT_EQ("1", engine_->CallsTo("muteMic")[0].args.at(0));
    // Sample value 2000 was not used before, so finding it at the viewer would show sound that
    // passed during the pause and not a leftover of the first batch.
    send(0x40, 2000);
    barrier();
    EXPECT_EQ(0u, videoOf(0x40)) << "a frame sent while paused";
    EXPECT_EQ(0u, audioOf(2000)) << "a block sent while paused";
    EXPECT_EQ(0, sdk_->resumePushStream(key.c_str(), 0));
    EXPECT_EQ((std::vector<std::string>{"60", "0"}), CoreArgs("ResumePublish"));
    ASSERT_EQ(2u, engine_->CallsTo("muteMic").size());
    EXPECT_EQ("0", engine_->CallsTo("muteMic")[1].args.at(0));
    // New values again, so that what arrives now is known to have been sent after the resume. The
    // check on 0x40 below shows that frames from the pause were dropped and not just kept back
    // until now.
    send(0xC0, 3000);
    EXPECT_TRUE(Eventually([&] { return videoOf(0xC0) == 3; }));
    EXPECT_TRUE(Eventually([&] { return audioOf(3000) > 0; }));
    EXPECT_EQ(0u, videoOf(0x40)) << "a frame sent while paused";

    // Stopping ends the publish.
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop(key));
    EXPECT_EQ((std::vector<std::string>{"60"}), CoreArgs("StopPublish"));
    viewer->ClearReceived();
    send(0x40, 2000);
    barrier();
    EXPECT_EQ(0u, videoOf(0x40)) << "a frame of the stopped stream";
    EXPECT_EQ(0u, audioOf(2000)) << "a block of the stopped stream";
}

// ---- Stops.

TEST_F(SdkPushServerTest, StopPushStreamAnswersByCase) {
    EnterRoom(0);
    OpenCameraAndMic();
    EXPECT_EQ((Calls{{-1, "sdk:stopPushStream stream id invalid."}}), Stop(""));
    EXPECT_EQ((Calls{{9030, "sdk:stopPushStream not start push stream. sId:'{nope}'"}}), Stop("{nope}"));
    // The refusal reaches the caller outside the device-list lock, so its completion may use the devices.
    bool lockFree = false;
    sdk_->stopPushStream("{nope}", [&](int, const char*) {
        // The lock is tried from another thread, because a thread may not try a std::mutex that it
        // already holds. Joining inside the callback makes the attempt happen while the SDK is
        // still in that call, and sets lockFree before it is read.
        std::thread([&] {
            lockFree = sdk_->m_vtSDInfoListLock.try_lock();
            if (lockFree) sdk_->m_vtSDInfoListLock.unlock();
        }).join();
    });
    EXPECT_TRUE(lockFree);

    const auto [key, calls] = StartAndFinish("cam:1;mic1");
    ASSERT_EQ((Calls{{0, " success"}}), calls);
    EXPECT_EQ(std::vector<std::string>{"s60"}, Pushers());
    EXPECT_EQ(9151, sdk_->closeCamera("cam:1"));  // in use while pushed
    // Makes the engine's stop fail. The caller gets 8305, but the back end is still told, the
    // pusher list is emptied and the devices are released, so a failed local stop does not leave
    // the push half alive.
    engine_->SetResult("stopPush", -1);
    EXPECT_EQ((Calls{{8305, "stop stream local failed"}}), Stop(key));
    EXPECT_EQ(1u, server.RequestsTo(kStopPushPath).size());
    EXPECT_TRUE(Pushers().empty());
    EXPECT_EQ(0, sdk_->closeCamera("cam:1"));  // unbound even when the local stop failed
    EXPECT_EQ(0, sdk_->closeMic("mic1"));

    // The message-driven twin: tag 1.
    OpenCameraAndMic();
    engine_->SetResult("stopPush", 0);
    server.ClearRequests();
    const auto [key2, calls2] = StartAndFinish("cam:1;mic1");
    ASSERT_EQ((Calls{{0, " success"}}), calls2);
    Outcome twin;
    sdk_->stopPushStreamByMessage(key2.c_str(), twin.Fn());
    ASSERT_TRUE(twin.Wait());
    Settle();
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), twin.Calls());
    const auto stops = server.RequestsTo(kStopPushPath);
    ASSERT_EQ(1u, stops.size());
    // The tag tells the back end how the stop came about: 1 for a stop driven by a message, 0 for
    // one made through stopPushStream.
    EXPECT_EQ("1", JsonField(stops[0].body, "streams", "tag"));
}

TEST_F(SdkPushServerTest, NetworkEventsOnlyWithLargeLiveZeroAndNotForTheMessageStop) {
    constexpr char kMonitorPath[] = "/up/upload/uploadMonitorLog.do";
    EnterRoom(0);
    OpenCameraAndMic();
    // The settings are copied, changed and set again as a whole, so the other fields keep the
    // values from initialisation. The upload address points at the test server, where the events
    // can be counted.
    AnalyticsConfig analytics = lr->getAnalyticsConfig();
    analytics.isUpload2 = 1;
    analytics.uploadUrl = Url("/up");
    lr->setAnalyticsConfig(analytics);
    Reply(kMonitorPath, kOk);
    const auto events = [&] {
        std::vector<std::string> seen;
        for (const auto& request : server.RequestsTo(kMonitorPath)) {
            for (const char* event : {"startstream", "stopstream"})
                if (request.body.find(event) != std::string::npos) seen.push_back(event);
        }
        // Clearing the requests after reading makes each call return only the events since the one
        // before, so the three cases do not add up.
        server.ClearRequests();
        return seen;
    };
    auto [key, calls] = StartAndFinish("cam:1;mic1");
    ASSERT_EQ(0, calls.at(0).first);
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop(key));
    EXPECT_EQ((std::vector<std::string>{"startstream", "stopstream"}), events());

    std::tie(key, calls) = StartAndFinish("cam:1;mic1");
    ASSERT_EQ(0, calls.at(0).first);
    Outcome byMessage;
    sdk_->stopPushStreamByMessage(key.c_str(), byMessage.Fn());
    ASSERT_TRUE(byMessage.Wait());
    Settle();
    EXPECT_EQ((std::vector<std::string>{"startstream"}), events());

    // With this flag at 1 neither the start nor the stop sends an event, although both still
    // succeed. It is put back to 0 at the end.
    sdk_->m_downFlag = 1;
    std::tie(key, calls) = StartAndFinish("cam:1;mic1");
    ASSERT_EQ(0, calls.at(0).first);
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop(key));
    EXPECT_TRUE(events().empty());
    sdk_->m_downFlag = 0;
}

TEST_F(SdkPushServerTest, TwinReportsTagOneUnderTheGivenKey) {
    EnterRoom(0);
    OpenCameraAndMic();
    Outcome outcome;
    // The caller's key is used as it stands, whatever its form, and the same text later stops the
    // push. The report differs from that of an ordinary start in its tag, which is 1 here.
    sdk_->startPushStreamMergeSwiftLink("cam:1;mic1", 2, "{OLD-KEY}", outcome.Fn());
    ASSERT_TRUE(outcome.Wait());
    Settle();
    EXPECT_EQ((Calls{{0, " success"}}), outcome.Calls());
    const auto reports = server.RequestsTo(kStartPushPath);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("1", JsonField(reports[0].body, "streams", "tag"));
    EXPECT_EQ("0", JsonField(reports[0].body, "streams", "mp"));
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), Stop("{OLD-KEY}"));
}

// ---- Audience monitor.

TEST_F(SdkPushServerTest, StopMonitorAudienceRefusesByStateThenAsksTheBackEnd) {
    EnterRoom(0);
    Reply("/live/sdk/applyMonitor.do", R"({"code":"0","data":{"code":0,"msg":"stopped"}})");
    struct Row {
        std::function<void(PushSdk&)> arrange;
        Calls expected;
    };
    // The checks run in this order: initialised, logged in, in a room, then monitoring. Each row
    // breaks just one, and the last row breaks none because a user who has only entered the room
    // is not monitoring anyone.
    const std::vector<Row> rows = {
        {[](PushSdk& s) { s.m_initSdk = false; }, {{8000, "SDK not init"}}},
        {[](PushSdk& s) { s.sdkState.clear(HADLOGIN_USERSTATE); }, {{8007, "not login IM"}}},
        {[](PushSdk& s) { s.sdkState.clear(HADENTERLIVE_USERSTATE); }, {{8014, "not enter live room"}}},
        {[](PushSdk&) {}, {{8015, "not monitor audience"}}},
    };
    for (const Row& row : rows) {
        const uint32_t before = sdk_->sdkState.get();
        row.arrange(*sdk_);
        LogCapture log;
        Outcome outcome;
        // A refusal returns false and is answered before the call returns, so the outcome is read
        // without waiting.
        EXPECT_FALSE(sdk_->StopMonitorAudience("u1", "R1", "a1", outcome.Fn()));
        EXPECT_EQ(row.expected, outcome.Calls());
        EXPECT_TRUE(log.Contains(row.expected.at(0).second));  // each refusal is logged in its own words
        sdk_->sdkState.assign(before);
        sdk_->m_initSdk = true;
    }
    Settle();
    EXPECT_TRUE(server.RequestsTo("/live/sdk/applyMonitor.do").empty());
    // Sets the bits that the last check looks for, so that the call gets past it and reaches the
    // back end. The successful stop must then replace the monitoring bit with its opposite.
    sdk_->sdkState.setQuiet(HADMONITORAUDIENCE_USERSTATE | MONITORINGAUDIENCE_USERSTATE);
    Outcome outcome;
    sdk_->StopMonitorAudience("u1", "R1", "a1", outcome.Fn());
    ASSERT_TRUE(outcome.Wait());
    Settle();
    // Code and text come from inside the reply's data object, where the text is "stopped", and not
    // from the code around it.
    EXPECT_EQ((Calls{{0, "stopped"}}), outcome.Calls());
    const auto sent = server.RequestsTo("/live/sdk/applyMonitor.do");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("userId=u1&roomId=R1&audienceId=a1", sent[0].body);
    EXPECT_FALSE(sdk_->sdkState.has(HADMONITORAUDIENCE_USERSTATE));
    EXPECT_TRUE(sdk_->sdkState.has(NOTMONITORAUDIENCE_USERSTATE));
}

// ---- Join-live start.

TEST_F(SdkPushServerTest, StartJoinLivePostsTheJoinOnlyInModeOne) {
    EnterRoom(0);
    sdk_->m_hasComplete = true;
    LogCapture log;
    // With lm at 0 the call clears m_hasComplete and writes its log line but should post nothing.
    // That is not checked here, since a message might still be on its way; the count at the end
    // covers it.
    sdk_->startJoinLive();
    EXPECT_FALSE(sdk_->m_hasComplete.load());
    EXPECT_TRUE(log.Contains("start join live. lm:0/0"));
    sdk_->lm = 1;
    sdk_->startJoinLive();
    EXPECT_TRUE(Eventually([&] {
        const auto messages = sdk_->Messages();
        return std::count(messages.begin(), messages.end(), 1525u) == 1;
    }));
    // The barrier: a message posted after the join reaches the worker after anything the join posted.
    ASSERT_TRUE(NS_VelkanliveSdk::VKLiveThread::postThreadMessage(sdk_.get(), kBarrierMessage, 0, 0));
    EXPECT_TRUE(Eventually([&] {
        const auto messages = sdk_->Messages();
        return std::count(messages.begin(), messages.end(), kBarrierMessage) == 1;
    }));
    const auto messages = sdk_->Messages();
    // Once the barrier has been recorded, nothing posted earlier can still be waiting. A count of
    // exactly one therefore shows that the call in mode 1 posted the join once and the call in
    // mode 0 did not post it.
    EXPECT_EQ(1, std::count(messages.begin(), messages.end(), 1525u));
}

}  // namespace
