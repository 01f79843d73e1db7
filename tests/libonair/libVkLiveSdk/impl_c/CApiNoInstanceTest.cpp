// The SDK's C functions before any VKL_CreateInstance: each answers its no-instance value and logs "api.c sdk not
// create."; completions report (8000, "api.c sdk not create."). The IM, room-event, stream-updated and push-status
// setters store their pair anyway; the SDK event setter does not. The C layer's state is process-wide and never
// cleared, so this runs in an executable of its own, and the last test is the one that creates the instance.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libVkLiveSdk/impl_c/VklApi.h"
#include "libVkLiveSdk/impl_c/VklState.h"
#include "libonair/LogCapture.h"
#include "libonair/libVkLiveSdk/impl_c/CApiSdk.h"

namespace {

using onair_test::CApiSdk;
using onair_test::LogCapture;

// Includes the level prefix, so a call that logs the same text at another level does not count.
constexpr char kNotCreated[] = "[ERROR] api.c sdk not create.";

// Global because the callbacks are registered with a null userData. It lasts from one test to the
// next, so each test that uses it clears it first. It has no lock, which holds only while
// callbacks run on the test's own thread.
std::vector<std::string> g_seen;

// Unlike a null pointer, an empty room id is fine here: std::string cannot be built from null, so
// the C layer has to pass "" when it has no room, which gives "room::1:8000:" and the text.
void OnRoom(const char* roomId, int event, int value, const char* text, void*) {
    g_seen.push_back("room:" + std::string(roomId) + ":" + std::to_string(event) + ":" + std::to_string(value) + ":" +
                     text);
}
// A start that fails before a key exists is reported with an empty stream name, a stop with the
// name it was given.
void OnPush(const char* stream, int action, int code, const char* text, void*) {
    g_seen.push_back("push:" + std::string(stream) + ":" + std::to_string(action) + ":" + std::to_string(code) + ":" +
                     text);
}
// Registered twice below, both times without an instance, so it should never run. Any "sdk:" line
// would break the exact comparisons of g_seen.
void OnSdk(int event, int code, const char* text, void*) {
    g_seen.push_back("sdk:" + std::to_string(event) + ":" + std::to_string(code) + ":" + text);
}
// Reads the payload as a C string, which fits the text message the last test raises. An event
// whose payload is a record would need its own handling.
void OnIm(int kind, const void*, const void* payload, void*) {
    g_seen.push_back("im:" + std::to_string(kind) + ":" + static_cast<const char*>(payload));
}
// Leaves the array alone, because the last test raises the event with a null array and a count of
// 0.
void OnStreams(const char* roomId, int type, VKL_StreamInfo*, int count, void*) {
    g_seen.push_back("streams:" + std::string(roomId) + ":" + std::to_string(type) + ":" + std::to_string(count));
}

// Runs a table of calls, then the getters that return texts or pointers, then the functions
// without a result. It must run before the last test, since once an instance exists the
// no-instance answers are gone for the rest of the process.
TEST(CApiNoInstanceTest, EveryFunctionAnswersItsNoInstanceValue) {
    struct Case {
        const char* name;
        // Returning double lets integer and floating results share one table; the whole numbers
        // used here convert exactly.
        std::function<double()> call;
        // The answer is not uniform: GetLogLevel gives 300, GetDeviceState 4 and LoopbackMic 64.
        // Even the volumes differ, with 8000 for microphone and speaker but 0 for media file and
        // pull stream.
        double expected;
    };
    VKL_DeviceInfo device{};
    // A marker value: VKL_GetDeviceList gets its address and must leave the 7 in place when there
    // is no instance.
    int count = 7;
    char key[512] = {};
    // Only the two device queries capture by reference, as they need real output arguments; the
    // others pass constants or null.
    const Case cases[] = {
        {"SetLogLevel", [] { return VKL_SetLogLevel(200); }, 8000},
        {"GetLogLevel", [] { return VKL_GetLogLevel(); }, 300},
        {"GetVideoEncodeMS", [] { return VKL_GetVideoEncodeMS("s"); }, 0},
        {"GetAudioEncodeMS", [] { return VKL_GetAudioEncodeMS("s"); }, 0},
        {"GetDroppedFramesPercent", [] { return VKL_GetDroppedFramesPercent("s"); }, 0.0},
        {"GetPushBandwidth", [] { return VKL_GetPushBandwidth("s"); }, 0.0},
        {"SendCustomMessage", [] { return VKL_SendCustomMessage(nullptr, 0); }, 8000},
        {"SendC2CCustomMessage", [] { return VKL_SendC2CCustomMessage("u", nullptr, 0); }, 8000},
        {"SendC2CMessage", [] { return VKL_SendC2CMessage("u", "t", 0); }, 8000},
        {"SendGroupMessage", [] { return VKL_SendGroupMessage("t", 0); }, 8000},
        {"GetDeviceList", [&] { return VKL_GetDeviceList(4, &device, &count); }, 8000},
        {"GetDeviceInfo", [&] { return VKL_GetDeviceInfo("d", &device); }, 8000},
        {"GetDeviceState", [] { return VKL_GetDeviceState("d"); }, 4},
        {"OpenCamera", [] { return VKL_OpenCamera("c", 1, 0); }, 8000},
        {"CloseCamera", [] { return VKL_CloseCamera("c"); }, 8000},
        {"OpenMic", [] { return VKL_OpenMic("m", 1); }, 8000},
        {"CloseMic", [] { return VKL_CloseMic("m"); }, 8000},
        {"OpenSpeaker", [] { return VKL_OpenSpeaker("s"); }, 8000},
        {"CloseSpeaker", [] { return VKL_CloseSpeaker("s"); }, 8000},
        {"OpenScreenShare", [] { return VKL_OpenScreenShare("s", 0, 0, 10, 10, 15); }, 8000},
        {"CloseScreenShare", [] { return VKL_CloseScreenShare("s"); }, 8000},
        {"OpenWindowShare", [] { return VKL_OpenWindowShare(1, 15); }, 8000},
        {"CloseWindowShare", [] { return VKL_CloseWindowShare(1); }, 8000},
        {"LoopbackMic", [] { return VKL_LoopbackMic("m", 1); }, 64},
        {"GetMicVolume", [] { return VKL_GetMicVolume("m"); }, 8000},
        {"GetSpeakerVolume", [] { return VKL_GetSpeakerVolume("s"); }, 8000},
        {"SetCameraCallback", [] { return VKL_SetCameraCallback("c", nullptr, nullptr); }, 8000},
        {"SetDevicePreTreatmentCallback", [] { return VKL_SetDevicePreTreatmentCallback(2, "c", nullptr, nullptr); },
         8000},
        {"SetScreenCallback", [] { return VKL_SetScreenCallback("s", nullptr, nullptr); }, 8000},
        {"SetWindowCallback", [] { return VKL_SetWindowCallback("w", nullptr, nullptr); }, 8000},
        {"OpenAccompany", [] { return VKL_OpenAccompany(); }, 8000},
        {"CloseAccompany", [] { return VKL_CloseAccompany(); }, 8000},
        {"SetMediaFilePlayStatusCallback",
         [] { return VKL_SetMediaFilePlayStatusCallback("clip.mp4", nullptr, nullptr); }, 8000},
        {"OpenMediaFile", [] { return VKL_OpenMediaFile("clip.mp4", 0); }, 8000},
        {"CloseMediaFile", [] { return VKL_CloseMediaFile("clip.mp4"); }, 8000},
        {"PauseShareMediaFile", [] { return VKL_PauseShareMediaFile(); }, 8000},
        {"ResumeShareMediaFile", [] { return VKL_ResumeShareMediaFile(); }, 8000},
        {"GetMediaFileBitrate", [] { return VKL_GetMediaFileBitrate(); }, 8000},
        {"GetMediaFileDuration", [] { return VKL_GetMediaFileDuration(); }, 0},
        {"GetMediaFilePosition", [] { return VKL_GetMediaFilePosition(); }, 0},
        {"SetMediaFileVolume", [] { return SetMediaFileVolume(0.5f); }, 8000},
        {"GetMediaFileVolume", [] { return GetMediaFileVolume(); }, 0},
        {"SetMediaFileVideoFrameCallback", [] { return VKL_SetMediaFileVideoFrameCallback("f", nullptr, nullptr); },
         8000},
        {"SetMediaFileAudioFrameCallback", [] { return VKL_SetMediaFileAudioFrameCallback("f", nullptr, nullptr); },
         8000},
        {"PausePushStream", [] { return VKL_PausePushStream("s", 0); }, 8000},
        {"ResumePushStream", [] { return VKL_ResumePushStream("s", 0); }, 8000},
        {"PausePullStream", [] { return VKL_PausePullStream("s", 0); }, 8000},
        {"ResumePullStream", [] { return VKL_ResumePullStream("s", 0); }, 8000},
        {"StartPullStream", [] { return VKL_StartPullStream("s", 2); }, 8000},
        {"StopPullStream", [] { return VKL_StopPullStream("s"); }, 8000},
        {"SetPullStreamCallback", [] { return VKL_SetPullStreamCallback("s", 9, nullptr, nullptr); }, 8000},
        {"SetPullStreamStatusCallback", [] { return VKL_SetPullStreamStatusCallback("s", nullptr, nullptr); }, 8000},
        {"SetPullStreamRender", [] { return VKL_SetPullStreamRender("s", 0); }, 8000},
        {"SetPullStreamVolume", [] { return VKL_SetPullStreamVolume(0.5f); }, 8000},
        {"GetPullStreamVolume", [] { return VKL_GetPullStreamVolume(); }, 0},
    };
    for (const Case& c : cases) {
        // A new capture for each row, made before the call, so the count of 1 covers this call
        // alone and also catches a line logged twice.
        LogCapture log;
        EXPECT_EQ(c.expected, c.call()) << c.name;
        EXPECT_EQ(1u, log.Count(kNotCreated)) << c.name;
    }
    EXPECT_EQ(7, count);  // untouched
    EXPECT_EQ('\0', key[0]);

    // Texts and pointers.
    EXPECT_STREQ("", VKL_GetLogPath());
    // EXPECT_STREQ tells "" from null, so these text getters must return a usable empty string.
    EXPECT_STREQ("", VKL_GetVersion());
    // The info getters do return null, so a C caller has to check the pointer before reading it.
    EXPECT_EQ(nullptr, VKL_GetLocalVideoInfo("d"));
    EXPECT_EQ(nullptr, VKL_GetLocalAudioInfo("d"));
    EXPECT_EQ(nullptr, VKL_GetRemoteVideoInfo("s"));
    EXPECT_EQ(nullptr, VKL_GetRemoteAudioInfo("s"));
    EXPECT_EQ(nullptr, VKL_GetVideoOutPutInfo("d"));
    EXPECT_EQ(nullptr, VKL_GetAudioOutPutInfo("d"));

    // Functions without a result: only the log.
    const std::function<void()> silent[] = {
        [] { VKL_Distroy(); },
        [] { VKL_Uninit(); },
        [] { VKL_SetLogPath("/tmp"); },
        [] { VKL_ChangeRole(1); },
        [] { VKL_SaveSlave("u", 1); },
        [] { VKL_SlaveJoinLive(); },
        [] { VKL_SetJoinLiveInfo("{}"); },
        [] { VKL_EnableStreamRecord("s", 1); },
        [] { VKL_SetMicVolume("m", 5); },
        [] { VKL_SetSpeakerVolume("s", 5); },
        [] { VKL_SetDeviceChangeCallback(nullptr, nullptr); },
        [] { VKL_SetMediaFilePosition("f", 3); },
    };
    // With no result to compare, the single log line is the evidence that each function noticed
    // there was no instance. VKL_Distroy and VKL_Uninit are held to this too.
    for (const auto& fn : silent) {
        LogCapture log;
        fn();
        EXPECT_EQ(1u, log.Count(kNotCreated));
    }
}

// The completions arrive inside the calls, which is why g_seen is compared straight afterwards
// without waiting. Room events 1, 2 and 6 belong to enter, leave and round; push actions 0 and 1
// belong to start and stop.
TEST(CApiNoInstanceTest, CompletionsReportNotCreatedToTheSettersThatStoreAnyway) {
    g_seen.clear();
    VKL_SetRoomEventCallback(&OnRoom, nullptr);
    VKL_SetPushStreamStatusCallback(&OnPush, nullptr);
    {
        // The scope ends the capture here, so the log lines of the calls below are not part of its
        // count.
        LogCapture log;
        VKL_SetSdkEventCallback(&OnSdk, nullptr);  // not stored without an instance
        EXPECT_EQ(1u, log.Count(kNotCreated));
    }
    const VKL_InitInfo info{};
    VKL_Init(&info);  // no completion without an instance
    // A null room is accepted and reported with an empty id.
    VKL_EnterLiveRoom(nullptr);
    VKL_LeaveLiveRoom("room7");
    VKL_Round();
    char key[512] = {};
    VKL_StartPushStream("cam1", 1, key);
    VKL_StopPushStream("s1");
    // The whole list is compared, so it also proves the order and that neither VKL_Init nor the
    // SDK event callback added anything.
    EXPECT_EQ((std::vector<std::string>{"room::1:8000:api.c sdk not create.", "room:room7:2:8000:api.c sdk not create.",
                                        "room::6:8000:api.c sdk not create.", "push::0:8000:api.c sdk not create.",
                                        "push:s1:1:8000:api.c sdk not create."}),
              g_seen);
}

// The last test: it creates the instance, which stays for the process.
TEST(CApiNoInstanceTest, ImAndStreamCallbacksStoredBeforeTheInstanceServeItsEvents) {
    g_seen.clear();
    VKL_SetIMCallback(&OnIm, nullptr);
    VKL_SetRoomStreamUpdatedCallback(&OnStreams, nullptr);
    VKL_SetSdkEventCallback(&OnSdk, nullptr);  // dropped: no instance yet
    // Never deleted, because the C layer keeps using it until the process ends. Being static, it
    // can also be used by the lambda below without a capture.
    static CApiSdk* sdk = new CApiSdk();
    // Must be in place before VKL_CreateInstance, which takes the SDK object from this source.
    vkl_c::SetInstanceSource([]() -> NS_VelkanliveSdk::VelkanLiveSDK* { return sdk; });
    ASSERT_EQ(0, VKL_CreateInstance());
    VKL_Init(nullptr);  // would raise SDK event 1, but no SDK event callback was stored
    VKL_InitInfo info{};
    // The object's init hook is empty, so initSdk returns 0 and no completion follows.
    VKL_Init(&info);
    // Shows that the C layer registered its IM adaptor, which the next line calls directly.
    ASSERT_NE(nullptr, sdk->imEvents);
    // The test plays the SDK's part here: the adaptor turns a text message into kind 1 for the
    // callback stored before the instance existed, giving "im:1:hi".
    sdk->imEvents->onTextMessage(nullptr, "hi");
    // The broken-stream type reaches the C callback as 3, hence "streams:r1:3:0".
    sdk->roomEvents->OnStreamUpdated(NS_VelkanliveSdk::ROOM_STREAM_BROKEN, "r1", nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"im:1:hi", "streams:r1:3:0"}), g_seen);
    // VKL_Distroy clears the device instance only: device functions answer 8000 again, the others still reach it.
    VKL_Distroy();
    // 4 is again the answer the table expects without an instance, and 8000 below likewise,
    // although the SDK object itself is still there.
    EXPECT_EQ(4, VKL_GetDeviceState("cam1"));
    EXPECT_EQ(8000, VKL_OpenCamera("cam1", 1, 0));
    EXPECT_EQ(300, VKL_GetLogLevel());
}

}  // namespace
