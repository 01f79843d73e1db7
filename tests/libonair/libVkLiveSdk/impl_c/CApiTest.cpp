// The SDK's C functions over an SDK object whose operations the tests answer: the records' layout, init and room
// entry with their conversions, the camera, microphone and media-file bookkeeping, the device list, the adaptors and
// trampolines, and the push key handed to the push-status callback however the start completes. The C layer's state
// is process-wide, so these run in an executable of their own and each test leaves the bookkeeping as it found it.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "libVkLiveSdk/impl_c/VklApi.h"
#include "libVkLiveSdk/impl_c/VklState.h"
#include "libonair/LogCapture.h"
#include "libonair/libVkLiveSdk/impl_c/CApiSdk.h"

// Drives the C functions against one fake SDK object, shared by the whole program, which records
// each operation's name and arguments and answers with results or completions that a test sets.
// The fixture points the C layer at that object, resets its answers and registers recording
// callbacks with the test's own record as user data. A test then calls a VKL function, or raises
// an event on the adaptors that VKL_Init registered, and compares the recorded calls and received
// events with exact lists. Cameras, microphones and media entries outlive a test, so a test that
// opens or adds one also closes or removes it.
extern "C" int vkl_c_lifecycle(void);
extern "C" void vkl_c_layout(size_t* out);

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::CApiSdk;
using onair_test::LogCapture;

// The one SDK object of this program's C layer (it stays for the process, as the C layer keeps it).
CApiSdk& Sdk() {
    // Allocated once and not deleted, so no destructor runs at exit while the C layer can still
    // hold the pointer.
    static CApiSdk* sdk = new CApiSdk();
    return *sdk;
}

VelkanLiveSDK* Source() { return &Sdk(); }

// The defaulted comparison lets a test check a whole list, order included, in one EXPECT_EQ. The
// text is an owned copy, so the check does not depend on the caller's buffer after the callback
// returned.
struct SdkEvent {
    int event;
    int code;
    std::string text;
    bool operator==(const SdkEvent&) const = default;
};

struct RoomEvent {
    std::string roomId;
    int event;
    int value;
    std::string text;
    bool operator==(const RoomEvent&) const = default;
};

// Here stream holds the push key, not the device names that were passed to the start.
struct PushStatus {
    std::string stream;
    int action;
    int code;
    std::string text;
    bool operator==(const PushStatus&) const = default;
};

// What the C callbacks received; guarded, since completions may arrive on other threads.
struct Seen {
    // The tests read the lists without taking it, so a thread that completes an operation has to
    // be joined before its result is compared.
    std::mutex mutex;
    std::vector<SdkEvent> sdk;
    std::vector<RoomEvent> room;
    std::vector<PushStatus> push;
    // One inner list per callback, so an update with no streams still shows up, as an empty entry.
    std::vector<std::vector<VKL_StreamInfo>> streams;
    std::vector<std::tuple<int, int, void*>> media;
    std::vector<std::string> im;
};

void OnSdkEvent(int event, int code, const char* text, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->sdk.push_back({event, code, text});
}

// Both texts become std::string, which must not be built from null, so the C layer has to pass ""
// where it has no room id or text.
void OnRoomEvent(const char* roomId, int event, int value, const char* text, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->room.push_back({roomId, event, value, text});
}

void OnPushStatus(const char* stream, int action, int code, const char* text, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->push.push_back({stream, action, code, text});
}

void OnStreams(const char*, int, VKL_StreamInfo* array, int count, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    // Copies the records by value. A null array with count 0 gives an empty range, so the update
    // is still recorded.
    seen->streams.emplace_back(array, array + count);
}

// The media test compares the user data pointer itself, so that argument cannot carry the Seen
// object; the two functions below reach it through this global. It is set only while the media
// test runs.
Seen* g_mediaSeen = nullptr;

void OnMediaA(int code, int value, void* userData) { g_mediaSeen->media.emplace_back(code, value, userData); }
// Multiplies the code by ten so that an entry shows which function ran: status 6 is stored as 60
// here and would be 6 from OnMediaA.
void OnMediaB(int code, int value, void* userData) { g_mediaSeen->media.emplace_back(code * 10, value, userData); }

// Flattens a message into one text led by its kind, such as "1:t1:1700:hello" or "3:g1". The kind
// decides what the untyped pointers are cast to, so they are left alone for kinds other than 1 and
// 3.
void OnIm(int kind, const void* sender, const void* payload, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::string text = std::to_string(kind) + ":";
    if (kind == 1) {
        const auto* from = static_cast<const VKL_IMSender*>(sender);
        text += std::string(from->userId) + ":" + std::to_string(from->serverTime) + ":" +
                static_cast<const char*>(payload);
    } else if (kind == 3) {
        text += static_cast<const VKL_GroupReport*>(payload)->groupId;
    }
    seen->im.push_back(text);
}

// Every test starts from the same answers and an empty Seen, although the SDK object and the C
// layer's state are shared by all of them.
class CApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        vkl_c::SetInstanceSource(&Source);
        // Runs before each test and TearDown destroys nothing, so it must also answer 0 when an
        // earlier test's instance still exists.
        ASSERT_EQ(0, VKL_CreateInstance());
        CApiSdk& sdk = Sdk();
        sdk.ClearCalls();
        // The SDK object is shared, so a failing result or a completion left by one test would
        // otherwise decide the next one's outcome.
        sdk.openResult = 0;
        sdk.closeResult = 0;
        sdk.init = nullptr;
        sdk.uninit = nullptr;
        sdk.entry = nullptr;
        sdk.push = nullptr;
        sdk.devices.clear();
        VKL_SetSdkEventCallback(&OnSdkEvent, &seen_);
        VKL_SetRoomEventCallback(&OnRoomEvent, &seen_);
        VKL_SetPushStreamStatusCallback(&OnPushStatus, &seen_);
        VKL_SetRoomStreamUpdatedCallback(&OnStreams, &seen_);
        VKL_SetIMCallback(&OnIm, &seen_);
    }
    void TearDown() override {
        // Each registration holds the address of seen_, which ends with the fixture object, so all
        // five are withdrawn here.
        VKL_SetSdkEventCallback(nullptr, nullptr);
        VKL_SetRoomEventCallback(nullptr, nullptr);
        VKL_SetPushStreamStatusCallback(nullptr, nullptr);
        VKL_SetRoomStreamUpdatedCallback(nullptr, nullptr);
        VKL_SetIMCallback(nullptr, nullptr);
    }
    // An init record with the given key and short texts.
    static VKL_InitInfo InitRecord(const char* key) {
        // Zeroes the whole record first, so the short texts copied below leave the rest of their
        // fields empty. The key must fit its field with a terminator, as strcpy does not check.
        VKL_InitInfo info{};
        info.env = 3;
        std::strcpy(info.aId, "app1");
        std::strcpy(info.uId, "u1");
        std::strcpy(info.key, key);
        std::strcpy(info.acc, "acct");
        return info;
    }
    // Initialises so the adaptors are registered with the SDK object.
    void InitForAdaptors() {
        const VKL_InitInfo info = InitRecord("k");
        VKL_Init(&info);
        ASSERT_NE(nullptr, Sdk().roomEvents);
        ASSERT_NE(nullptr, Sdk().imEvents);
    }

    Seen seen_;
};

TEST_F(CApiTest, RecordsHaveTheirFixedSizesAndOffsetsInCAndCpp) {
    // The literal sizes follow from 512-byte texts and four-byte integers: the init record's acc
    // lies at 4 + 3 * 512 = 1540 and the record ends at 1540 + 512 = 2052. The room record's
    // liveSubject has an offset equal to the record's size, 2576, so its text lies behind the
    // record.
    const std::vector<size_t> expected = {2052,
                                          1540,  // init record, acc
                                          2576,
                                          2572,
                                          2576,  // room record, reserved, liveSubject
                                          1540,
                                          1536,                    // device record, type
                                          sizeof(RoomStreamInfo),  // stream record, laid out as the SDK's
                                          offsetof(RoomStreamInfo, hasAudio),
                                          offsetof(RoomStreamInfo, mainSub),
                                          1540,  // IM sender
                                          1024,  // custom message's description
                                          516,
                                          520,  // group report and group tips
                                          sizeof(VideoFrame),
                                          offsetof(VideoFrame, data),
                                          sizeof(AudioFrame)};
    // vkl_c_layout is given no length, so it must write exactly as many values as expected holds.
    // A new entry has to go into the C function and both lists here at the same position.
    std::vector<size_t> c(expected.size());
    vkl_c_layout(c.data());
    EXPECT_EQ(expected, c);
    const std::vector<size_t> cpp = {sizeof(VKL_InitInfo),
                                     offsetof(VKL_InitInfo, acc),
                                     sizeof(VKL_RoomInfo),
                                     offsetof(VKL_RoomInfo, reserved),
                                     offsetof(VKL_RoomInfo, liveSubject),
                                     sizeof(VKL_DeviceInfo),
                                     offsetof(VKL_DeviceInfo, type),
                                     sizeof(VKL_StreamInfo),
                                     offsetof(VKL_StreamInfo, hasAudio),
                                     offsetof(VKL_StreamInfo, mainSub),
                                     sizeof(VKL_IMSender),
                                     offsetof(VKL_CustomMessage, desc),
                                     sizeof(VKL_GroupReport),
                                     sizeof(VKL_GroupTips),
                                     sizeof(VKL_VideoFrame),
                                     offsetof(VKL_VideoFrame, data),
                                     sizeof(VKL_AudioFrame)};
    EXPECT_EQ(expected, cpp);
    // Literal sizes for two records that the list above compares only with the SDK's own types; a
    // change made to both sides at once would pass there but fails here.
    EXPECT_EQ(1064u, sizeof(VKL_StreamInfo));
    EXPECT_EQ(32u, sizeof(VKL_VideoFrame));
}

TEST_F(CApiTest, CProgramCreatesInitialisesUninitialisesAndDestroys) {
    Sdk().init = [](const CApiSdk::Completion& done) { done(0, "success"); };
    Sdk().uninit = [](const CApiSdk::Completion& done) { done(0, "uninit success"); };
    // The C program runs on top of the instance SetUp created and ends by destroying it; the next
    // test's SetUp creates it again.
    EXPECT_EQ(0, vkl_c_lifecycle());
    EXPECT_EQ(1u, Sdk().CallsOf("initSdk").size());
    EXPECT_EQ(1u, Sdk().CallsOf("unInitSdk").size());
}

TEST_F(CApiTest, InitWithNullRecordReportsInvalidArguments) {
    LogCapture log;
    VKL_Init(nullptr);
    EXPECT_EQ((std::vector<SdkEvent>{{1, -1, "api.c parametrization is invalid"}}), seen_.sdk);
    EXPECT_TRUE(Sdk().CallsOf("initSdk").empty());
    EXPECT_TRUE(log.Contains("[ERROR] api.c parametrization is invalid"));
}

TEST_F(CApiTest, InitRegistersInOrderMasksTheKeyAndReadsWithinFields) {
    Sdk().init = [](const CApiSdk::Completion& done) { done(7000, "sdk:init AVCore av sdk fail"); };
    VKL_InitInfo info = InitRecord("secret-token-1234");
    // A read up to the next zero byte would run on into uId; the expected argument is exactly 512
    // characters.
    std::memset(info.aId, 'a', sizeof(info.aId));  // fills its field, unterminated
    LogCapture log;
    VKL_Init(&info);
    const std::vector<CApiSdk::Call> calls = Sdk().Calls();
    ASSERT_EQ(6u, calls.size());
    // The environment and the four callbacks are set before initSdk, so whatever the
    // initialisation raises already finds them registered.
    const std::vector<std::string> order = {"SetEnvMode",    "SetDisConnectCallBack",    "SetForceOfflineCallback",
                                            "SetIMCallback", "SetLiveRoomEventCallback", "initSdk"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], calls[i].name);
    EXPECT_EQ("3", calls[0].args[0]);
    EXPECT_EQ((std::vector<std::string>{std::string(512, 'a'), "u1", "secret-token-1234", "acct"}), calls[5].args);
    // Only the key's first four characters are logged, while the recorded initSdk call above shows
    // that the SDK receives it whole.
    EXPECT_TRUE(log.Contains("key:'secr***'"));
    EXPECT_FALSE(log.Contains("secret-token-1234"));
    EXPECT_TRUE(log.Contains("[ERROR] api.c init ec:7000/'sdk:init AVCore av sdk fail'"));
    EXPECT_EQ((std::vector<SdkEvent>{{1, 7000, "sdk:init AVCore av sdk fail"}}), seen_.sdk);

    // The registered adaptors raise SDK events 3 and 4.
    Sdk().offline->OnForceOffline();
    Sdk().disconnect(8209, "stream disconnected");
    EXPECT_EQ(
        (std::vector<SdkEvent>{
            {1, 7000, "sdk:init AVCore av sdk fail"}, {3, 0, "forece offline"}, {4, 8209, "stream disconnected"}}),
        seen_.sdk);
}

TEST_F(CApiTest, EnterRoomConvertsTheRecordAndStoresTheRoomForJoinLiveEvents) {
    InitForAdaptors();
    VKL_EnterLiveRoom(nullptr);
    // With no record there is no room id to report, so the event carries an empty one along with
    // -1.
    ASSERT_EQ((std::vector<RoomEvent>{{"", 1, -1, "api.c parameter is invalid"}}), seen_.room);
    seen_.room.clear();

    // The record with a subject that runs on for 600 characters: the subject is cut to 511.
    std::vector<char> block(sizeof(VKL_RoomInfo) + 601, '\0');
    auto* info = reinterpret_cast<VKL_RoomInfo*>(block.data());
    info->type = 1;
    info->flag = 2;
    info->needRecord = 1;
    std::strcpy(info->roomId, "room7");
    std::strcpy(info->userId, "u1");
    std::strcpy(info->phone, "555");
    std::memset(info->companyId, 'c', sizeof(info->companyId));  // unterminated
    std::strcpy(info->companyName, "co");
    // Writes past the record itself into the extra part of the block; a plain VKL_RoomInfo would
    // have no room for it.
    std::memset(info->liveSubject, 's', 600);
    Sdk().entry = [](const CApiSdk::Completion& done) { done(0, "enter live room succ"); };
    VKL_EnterLiveRoom(info);
    const auto calls = Sdk().CallsOf("entryRoom");
    ASSERT_EQ(1u, calls.size());
    // Two limits show here: companyId fills its field and arrives with all 512 characters, while
    // the 600 of the subject are cut to 511.
    EXPECT_EQ((std::vector<std::string>{"room7", "1", "2", "1", "u1", "555", std::string(512, 'c'), "co",
                                        std::string(511, 's')}),
              calls[0].args);
    EXPECT_EQ((std::vector<RoomEvent>{{"room7", 1, 0, "enter live room succ"}}), seen_.room);

    // Join-live events carry the stored room id and an empty text; the responder's id is not passed on.
    Sdk().roomEvents->OnCompleteJoinLive(0);
    Sdk().roomEvents->OnChangeRoleJoinLive(5);
    Sdk().roomEvents->OnChangeRoleRound(6);
    Sdk().roomEvents->OnJoinLiveRespond(1, "u9");
    EXPECT_EQ((std::vector<RoomEvent>{{"room7", 1, 0, "enter live room succ"},
                                      {"room7", 3, 0, ""},
                                      {"room7", 4, 5, ""},
                                      {"room7", 3, 6, ""},
                                      {"room7", 5, 1, ""}}),
              seen_.room);

    // A failed entry leaves the stored room as it was.
    Sdk().entry = [](const CApiSdk::Completion& done) { done(8012, "enter live fail"); };
    std::strcpy(info->roomId, "room8");
    VKL_EnterLiveRoom(info);
    Sdk().roomEvents->OnCompleteJoinLive(2);
    // The failure is reported under the requested room8, but the join-live event after it still
    // names room7. Five events came before, hence the indexes 5 and 6.
    EXPECT_EQ((RoomEvent{"room8", 1, 8012, "enter live fail"}), seen_.room[5]);
    EXPECT_EQ((RoomEvent{"room7", 3, 2, ""}), seen_.room[6]);
}

TEST_F(CApiTest, CameraBookkeepingAllowsOneCameraAtATime) {
    CApiSdk& sdk = Sdk();
    // With no camera open the close answers 9101 without reaching the SDK. The same holds for
    // 9150, given for a null name or while another camera is open.
    EXPECT_EQ(9101, VKL_CloseCamera("cam1"));
    EXPECT_EQ(9150, VKL_OpenCamera(nullptr, 1, 0));
    sdk.openResult = 9102;
    EXPECT_EQ(9102, VKL_OpenCamera("cam1", 1, 0));
    EXPECT_EQ(9101, VKL_CloseCamera("cam1"));  // a failed open stores nothing
    sdk.openResult = 0;
    EXPECT_EQ(0, VKL_OpenCamera("cam1", 1, 0));
    EXPECT_EQ(9150, VKL_OpenCamera("cam2", 1, 0));
    sdk.closeResult = 9104;
    EXPECT_EQ(9104, VKL_CloseCamera("cam1"));  // a failed close keeps the camera
    sdk.closeResult = 0;
    // The name passed to a close is not used: the stored camera is closed, so the recorded call
    // names cam1.
    EXPECT_EQ(0, VKL_CloseCamera("ignored"));
    EXPECT_EQ(9101, VKL_CloseCamera("cam1"));
    // Mode 0 opens and closes a preview.
    EXPECT_EQ(0, VKL_OpenCamera("cam2", 0, 0));
    // The close takes no mode, so the one given at opening must be remembered to pick the preview
    // operation.
    EXPECT_EQ(0, VKL_CloseCamera("cam2"));
    std::vector<std::string> names;
    for (const auto& call : sdk.Calls()) names.push_back(call.name + ":" + call.args[0]);
    // Six of the eleven requests reach the SDK. The other five are refused by the bookkeeping
    // alone and must leave no call here.
    EXPECT_EQ((std::vector<std::string>{"openCamera:cam1", "openCamera:cam1", "closeCamera:cam1", "closeCamera:cam1",
                                        "openCameraPreview:cam2", "closeCameraPreview:cam2"}),
              names);
}

TEST_F(CApiTest, MicrophoneBookkeepingAllowsOneMicAndReopensAfterAClose) {
    EXPECT_EQ(-1, VKL_CloseMic("mic1"));
    EXPECT_EQ(-1, VKL_OpenMic(nullptr, 1));
    EXPECT_EQ(0, VKL_OpenMic("mic1", 1));
    EXPECT_EQ(-1, VKL_OpenMic("mic2", 1));
    // This 9101 is the SDK's own answer handed through; a refusal by the microphone bookkeeping is
    // -1.
    Sdk().closeResult = 9101;
    EXPECT_EQ(9101, VKL_CloseMic("mic1"));
    EXPECT_EQ(-1, VKL_OpenMic("mic2", 1));  // still open
    Sdk().closeResult = 0;
    EXPECT_EQ(0, VKL_CloseMic("mic1"));
    EXPECT_EQ(0, VKL_OpenMic("mic2", 1));
    EXPECT_EQ(0, VKL_CloseMic("mic2"));
    // Counts the failed close, its repetition and the one of mic2. The first close, with nothing
    // open, never reached the SDK, nor did the refused opens.
    EXPECT_EQ(3u, Sdk().CallsOf("closeMic").size());
    EXPECT_EQ(2u, Sdk().CallsOf("openMic").size());
}

TEST_F(CApiTest, DeviceListHandsOverTheSdksEntriesWithRoomFor150) {
    for (int i = 0; i < 3; ++i) {
        DeviceInfo info;
        // The third entry gets no id, so its numeric id has to stand in: 70 + 2 becomes "72".
        if (i < 2) std::snprintf(info.id, sizeof(info.id), "cam%d", i);
        std::snprintf(info.name, sizeof(info.name), "Camera %d", i);
        std::memset(info.desc, 'd', sizeof(info.desc));  // unterminated: cut to the record's field
        info.type = 4;
        info.numId = 70 + i;
        Sdk().devices.push_back(info);
    }
    // The function takes no capacity and tells the SDK there is room for 150 entries, so a caller
    // has to provide an array of that length.
    std::vector<VKL_DeviceInfo> list(150);
    // Starts at a value no list can have, so the 3 below must have been written by the call.
    int count = -1;
    EXPECT_EQ(0, VKL_GetDeviceList(4, list.data(), &count));
    EXPECT_EQ(150, Sdk().lastDeviceCount);
    ASSERT_EQ(3, count);
    EXPECT_STREQ("cam0", list[0].id);
    EXPECT_STREQ("Camera 1", list[1].name);
    EXPECT_STREQ("72", list[2].id);  // no id: the numeric id as text
    EXPECT_EQ(std::string(511, 'd'), list[2].desc);
    EXPECT_EQ(4, list[2].type);
    EXPECT_EQ(-1, VKL_GetDeviceList(4, nullptr, &count));
    EXPECT_EQ(-1, VKL_GetDeviceList(4, list.data(), nullptr));
}

TEST_F(CApiTest, MediaFileStatusListAddsReplacesAndRemoves) {
    g_mediaSeen = &seen_;
    int a = 1;
    int b = 2;
    EXPECT_EQ(-1, VKL_SetMediaFilePlayStatusCallback("a.m", &OnMediaA, &a));  // three characters
    EXPECT_EQ(-1, VKL_SetMediaFilePlayStatusCallback(nullptr, &OnMediaA, &a));
    EXPECT_EQ(-1, VKL_OpenMediaFile("a.m", 1));
    EXPECT_EQ(-1, VKL_OpenMediaFile("clip.mp4", 1));  // no entry
    EXPECT_TRUE(Sdk().CallsOf("ShareMediaFile").empty());

    EXPECT_EQ(0, VKL_SetMediaFilePlayStatusCallback("clip.mp4", &OnMediaA, &a));
    EXPECT_EQ(0, VKL_OpenMediaFile("clip.mp4", 3));
    // The 3 given to the open arrives as 1, so the operation does not see the caller's number.
    ASSERT_EQ((std::vector<std::string>{"clip.mp4", "1"}), Sdk().CallsOf("ShareMediaFile")[0].args);
    ASSERT_NE(nullptr, Sdk().mediaStatus);
    // The status trampoline passes the state as code and 0 as value.
    Sdk().mediaStatus(5, "playing", Sdk().mediaUserData);
    // Replaced: the running share reaches the new function.
    EXPECT_EQ(0, VKL_SetMediaFilePlayStatusCallback("clip.mp4", &OnMediaB, &b));
    // The share was not opened again, so the C function is looked up when a status arrives and not
    // fixed at opening.
    Sdk().mediaStatus(6, "ended", Sdk().mediaUserData);
    // Removed: the entry goes, so the file is no longer opened and the running share's later status reaches
    // nobody (nothing of a removed entry is kept).
    EXPECT_EQ(0, VKL_SetMediaFilePlayStatusCallback("clip.mp4", nullptr, nullptr));
    EXPECT_EQ(-1, VKL_OpenMediaFile("clip.mp4", 0));
    Sdk().mediaStatus(7, "", Sdk().mediaUserData);
    // Status 5 went to OnMediaA and 6 to OnMediaB, stored as 60; status 7 came after the removal
    // and is absent.
    EXPECT_EQ((std::vector<std::tuple<int, int, void*>>{{5, 0, &a}, {60, 0, &b}}), seen_.media);
    // Added again under the same name: a new entry, which the old share's status does not reach either.
    EXPECT_EQ(0, VKL_SetMediaFilePlayStatusCallback("clip.mp4", &OnMediaA, &a));
    // The name matches again but the user data still belongs to the removed entry, so matching by
    // name alone would wrongly deliver this status.
    Sdk().mediaStatus(8, "", Sdk().mediaUserData);
    EXPECT_EQ(2u, seen_.media.size());
    EXPECT_EQ(0, VKL_OpenMediaFile("clip.mp4", 0));
    // The new open gave the SDK user data for the new entry, so status 9 is delivered.
    Sdk().mediaStatus(9, "", Sdk().mediaUserData);
    EXPECT_EQ((std::tuple<int, int, void*>{9, 0, &a}), seen_.media.back());
    // The list is process-wide and would otherwise keep the address of the local a after the test
    // has ended.
    EXPECT_EQ(0, VKL_SetMediaFilePlayStatusCallback("clip.mp4", nullptr, nullptr));
    g_mediaSeen = nullptr;
}

TEST_F(CApiTest, FrameSettersAnswerTheOperationsResultAndTrampolinesCopyTheFrame) {
    // Device kinds 1 and 3 are refused before the SDK is called; kind 2 is passed on to the camera
    // operation.
    EXPECT_EQ(-1, VKL_SetDevicePreTreatmentCallback(1, "cam1", nullptr, nullptr));
    EXPECT_EQ(-1, VKL_SetDevicePreTreatmentCallback(3, "cam1", nullptr, nullptr));
    EXPECT_TRUE(Sdk().CallsOf("setCameraPreTreatmentCallBack").empty());
    EXPECT_EQ(0, VKL_SetDevicePreTreatmentCallback(2, "cam1", nullptr, nullptr));

    // Static because the lambda below must convert to a plain C function pointer and so cannot
    // capture a local. It is cleared in case the test is repeated in one process.
    static std::vector<std::pair<VKL_VideoFrame, void*>> frames;
    frames.clear();
    int userData = 0;
    // The 9000 is the operation's own result, handed through unchanged.
    EXPECT_EQ(9000, VKL_SetCameraCallback(
                        "cam1", [](VKL_VideoFrame* frame, void* ud) { frames.emplace_back(*frame, ud); }, &userData));
    ASSERT_NE(nullptr, Sdk().cameraFrames);
    uint8_t pixels[16] = {};
    VideoFrame frame{9, 2, 2, 1, 16, pixels};
    int extra = 42;
    Sdk().cameraFrames(&frame, &extra, Sdk().cameraUserData);
    Sdk().cameraFrames(nullptr, &extra, Sdk().cameraUserData);  // no frame: nothing
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(9, frames[0].first.format);
    EXPECT_EQ(16, frames[0].first.size);
    // Only the record is copied: data still points to the SDK's pixels, so a C callback that keeps
    // the frame has to copy them itself.
    EXPECT_EQ(pixels, frames[0].first.data);
    // The C function receives the pointer given at registration; the SDK's extra argument is not
    // passed on.
    EXPECT_EQ(&userData, frames[0].second);
    // No C function: the trampoline does nothing.
    VKL_SetCameraCallback("cam1", nullptr, nullptr);
    Sdk().cameraFrames(&frame, &extra, Sdk().cameraUserData);
    EXPECT_EQ(1u, frames.size());
}

TEST_F(CApiTest, StreamUpdatesHandFullCopiesOfEveryStream) {
    InitForAdaptors();
    RoomStreamInfo streams[2];
    std::strcpy(streams[0].userId, "u1");
    std::strcpy(streams[0].streamId, "s1");
    streams[0].nStreamId = 11;
    streams[0].streamtype = 3;
    streams[0].width = 640;
    streams[0].hasAudio = 1;
    std::memset(streams[1].userId, 'v', sizeof(streams[1].userId));  // unterminated
    std::strcpy(streams[1].streamId, "s2");
    streams[1].switchLM = 1;
    Sdk().roomEvents->OnStreamUpdated(ROOM_STREAM_ADDED, "room7", streams, 2);
    // A removal with a null array still has to reach the callback, with a count of 0.
    Sdk().roomEvents->OnStreamUpdated(ROOM_STREAM_REMOVED, "room7", nullptr, 0);
    ASSERT_EQ(2u, seen_.streams.size());
    const std::vector<VKL_StreamInfo>& got = seen_.streams[0];
    ASSERT_EQ(2u, got.size());
    EXPECT_STREQ("u1", got[0].userId);
    EXPECT_STREQ("s1", got[0].streamId);
    EXPECT_EQ(11, got[0].nStreamId);
    EXPECT_EQ(3, got[0].streamtype);
    EXPECT_EQ(640, got[0].width);
    EXPECT_EQ(1, got[0].hasAudio);
    // The field is full in the source, so the copy gives up its last character for a terminator:
    // 512 become 511.
    EXPECT_EQ(std::string(511, 'v'), got[1].userId);
    EXPECT_STREQ("s2", got[1].streamId);
    EXPECT_EQ(1, got[1].switchLM);
    EXPECT_TRUE(seen_.streams[1].empty());
}

TEST_F(CApiTest, ImAdaptorBuildsSenderAndGroupRecords) {
    InitForAdaptors();
    IMSender sender{};
    std::strcpy(sender.userId, "t1");
    sender.serverTime = 1700;
    Sdk().imEvents->onTextMessage(&sender, "hello");
    Sdk().imEvents->onGroupReportMessage(2, "g1", 0);
    // 512 characters plus a terminator do not fit the 512-byte field. The id is left empty and not
    // cut, since a shortened id would name a different group.
    Sdk().imEvents->onGroupReportMessage(2, std::string(512, 'g').c_str(), 0);  // too long: left empty
    EXPECT_EQ((std::vector<std::string>{"1:t1:1700:hello", "3:g1", "3:"}), seen_.im);
}

TEST_F(CApiTest, SetJoinLiveInfoTakesLmipOnceDataIsAnObject) {
    struct Case {
        const char* json;
        const char* expected;  // null: SetJoinLiveInfo is not called
    };
    // Both conditions concern the top level: data must be an object and lmip a non-empty text. An
    // lmip inside data is ignored, which is why "outer" wins over "inner".
    const Case cases[] = {
        {R"({"data":{},"lmip":"10.0.0.1:1935"})", "10.0.0.1:1935"},
        {R"({"data":{"lmip":"inner"},"lmip":"outer"})", "outer"},
        {R"({"lmip":"10.0.0.1"})", nullptr},
        {R"({"data":"x","lmip":"10.0.0.1"})", nullptr},
        {R"({"data":{}})", nullptr},
        {R"({"data":{},"lmip":""})", nullptr},
        {R"({"data":{},"lmip":5})", nullptr},
        {R"({"data":)", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Sdk().ClearCalls();
        VKL_SetJoinLiveInfo(c.json);
        const auto calls = Sdk().CallsOf("SetJoinLiveInfo");
        if (c.expected == nullptr) {
            // Streaming a null char pointer is not allowed, hence the substitute text for the null
            // case.
            EXPECT_TRUE(calls.empty()) << (c.json ? c.json : "null");
        } else {
            ASSERT_EQ(1u, calls.size()) << c.json;
            EXPECT_EQ(c.expected, calls[0].args[0]);
        }
    }
}

TEST_F(CApiTest, StartPushReportsTheKeyWhenTheStartCompletesAtOnce) {
    Sdk().push = [](char* key, const CApiSdk::Completion& done) {
        // The key is written before the completion runs, so a status raised inside the start can
        // already carry it. It is reported although the code, 8230, is not 0.
        std::strcpy(key, "key-preset");
        done(8230, "preset");
    };
    char key[512];
    // Leaves no terminator anywhere in the buffer, so the comparison below passes only if the call
    // wrote a terminated key.
    std::memset(key, 'x', sizeof(key));
    VKL_StartPushStream("cam1;mic1", 2, key);
    EXPECT_STREQ("key-preset", key);
    EXPECT_EQ((std::vector<PushStatus>{{"key-preset", 0, 8230, "preset"}}), seen_.push);
    EXPECT_EQ((std::vector<std::string>{"cam1;mic1", "2"}), Sdk().CallsOf("startPushStream")[0].args);
}

TEST_F(CApiTest, StartPushReportsTheKeyOfAnAsynchronousSuccess) {
    std::thread completer;
    std::promise<void> returned;
    std::shared_future<void> afterReturn = returned.get_future().share();
    // Takes the completion by value, because the thread calls it after this function and the start
    // have both returned.
    Sdk().push = [&completer, afterReturn](char* key, CApiSdk::Completion done) {
        std::strcpy(key, "key-async");
        completer = std::thread([done, afterReturn] {
            afterReturn.wait();  // completes once the start returned
            done(0, "success");
        });
    };
    // The SDK still needs a buffer to write the key into, and the key must last until the
    // completion, which comes after this call has returned.
    VKL_StartPushStream("cam1", 1, nullptr);  // no caller's buffer: the status still gets the key
    // Has to come before the join: the thread waits for it, and joining first would never end.
    returned.set_value();
    completer.join();
    EXPECT_EQ((std::vector<PushStatus>{{"key-async", 0, 0, "success"}}), seen_.push);
}

TEST_F(CApiTest, CustomMessageReadsItsDataFieldAndCutsTheDescriptionToTheMessages) {
    // A data text that fills its field, then a description that runs on for 9000 characters.
    std::vector<char> block(sizeof(VKL_CustomMessage) + 9001, '\0');
    auto* msg = reinterpret_cast<VKL_CustomMessage*>(block.data());
    std::memset(msg->data, 'd', sizeof(msg->data));
    std::memset(msg->desc, 'e', 9000);
    EXPECT_EQ(0, VKL_SendCustomMessage(msg, 4));
    const auto calls = Sdk().CallsOf("SendCustomMessage");
    ASSERT_EQ(1u, calls.size());
    // The data stops at its 1024 bytes even though the description follows without a zero between
    // them. The description's 9000 characters are cut to 8191, which leaves one of 8192 bytes for
    // the terminator.
    EXPECT_EQ((std::vector<std::string>{std::string(1024, 'd'), std::string(8191, 'e'), "4"}), calls[0].args);
    EXPECT_EQ(-1, VKL_SendCustomMessage(nullptr, 4));
}

TEST_F(CApiTest, InformationFunctionsReturnTheOperationsPointer) {
    // Compares addresses: the caller gets the SDK's own record, not a copy, and so does not own
    // it. An unknown camera gives null.
    EXPECT_EQ(reinterpret_cast<const VKL_LocalVideoInfo*>(&Sdk().localVideo), VKL_GetLocalVideoInfo("cam1"));
    EXPECT_EQ(nullptr, VKL_GetLocalVideoInfo("cam9"));
}

}  // namespace
