// The local engine's door: its 48 operations sit in their slot order, and the process-wide engine is the local engine
// until a test installs another (or removes it: callers see null).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "RecordingLiveControl.h"
#include "VtableSlot.h"
#include "livecontrol/LiveControl.h"
#include "livecontrol/LiveControlImpl.h"

namespace {

using NS_VelkanliveSdk::GetLiveControl;
using NS_VelkanliveSdk::LiveControl;
using NS_VelkanliveSdk::LocalLiveControl;
using NS_VelkanliveSdk::SetLiveControl;

using onair_test::SlotOf;

// Pins the order of the LiveControl operations and the handling of the process-wide engine, and
// tries the recording double that stands in for a real engine. The order test turns each operation
// into a slot number and compares it with its place in one list. The engine test swaps the shared
// slot behind GetLiveControl and SetLiveControl, so it has to put the local engine back before it
// ends. The last test drives the double directly, without that slot, and reads its results after a
// flush because they are written on another thread.
#define SLOT(name) SlotOf(&LiveControl::name)

// The place in the list is the expected slot: Init is 0, setMicVolume must be 14 and sendUserData
// 47. Inserting or moving an operation in the interface shifts the ones after it, and the first
// mismatch shows where.
TEST(LiveControlTest, OperationsSitInSlotOrder) {
    const std::vector<size_t> slots = {
        SLOT(Init),
        SLOT(UnInit),
        SLOT(openWindow),
        SLOT(closeWindow),
        SLOT(openCamera),
        SLOT(closeCamera),
        SLOT(openMic),
        SLOT(closeMic),
        SLOT(openSpeaker),
        SLOT(closeSpeaker),
        SLOT(openScreen),
        SLOT(closeScreen),
        SLOT(getDeviceList),
        SLOT(getDeviceInfo),
        SLOT(setMicVolume),
        SLOT(getMicVolume),
        SLOT(muteMic),
        SLOT(loopbackMic),
        SLOT(setEncrypt),
        SLOT(openMediaFile),
        SLOT(closeMediaFile),
        SLOT(seekMediaFile),
        SLOT(pauseMediaFile),
        SLOT(resumeMediaFile),
        SLOT(setMediaFileVolume),
        SLOT(getMediaFileVolume),
        SLOT(getMediaFileDuration),
        SLOT(getMediaFilePosition),
        SLOT(getMediaFileBitrate),
        SLOT(renderAudio),
        SLOT(getLocalVideoInfo),
        SLOT(getLocalAudioInfo),
        SLOT(getVideoInfo),
        SLOT(getAudioInfo),
        SLOT(setVideoCallback),
        SLOT(setVideoPretreatmentCallback),
        SLOT(setAudioCallback),
        SLOT(setPlayStatusCallback),
        SLOT(setDeviceChangeCallback),
        SLOT(startPush),
        SLOT(stopPush),
        SLOT(getPushBitrate),
        SLOT(getDroppedFramesPercent),
        SLOT(setVideoParam),
        SLOT(setVideoEncParam),
        SLOT(setConfigValue),
        SLOT(updateConfig),
        SLOT(sendUserData),
    };
    // Guards the list itself: a new operation needs its own entry at its slot position and a new
    // count here.
    ASSERT_EQ(48u, slots.size());
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(i, slots[i]) << "operation " << i;
}

TEST(LiveControlTest, TheLocalEngineAnswersUntilAnotherIsInstalled) {
    // Held for the whole test so that the later checks can compare identity with the very same
    // object.
    const std::shared_ptr<LiveControl> local = GetLiveControl();
    ASSERT_NE(nullptr, local);
    EXPECT_NE(nullptr, dynamic_cast<NS_VelkanliveSdk::LiveControlImpl*>(local.get()));
    EXPECT_EQ(local, LocalLiveControl());
    EXPECT_EQ(local, GetLiveControl()) << "the same engine on every call";
    auto engine = std::make_shared<onair_test::RecordingLiveControl>();
    SetLiveControl(engine);
    EXPECT_EQ(engine.get(), GetLiveControl().get());
    // The temporary pointer from the line above is already destroyed, so the two owners are this
    // test and the shared slot.
    EXPECT_EQ(engine.use_count(), 2);  // the slot's copy; each GetLiveControl hands a new one
    SetLiveControl(nullptr);
    EXPECT_EQ(nullptr, GetLiveControl()) << "removed: callers see a refusal";
    EXPECT_EQ(engine.use_count(), 1);
    // The slot outlives this test, so without this step later code in the process would get null.
    SetLiveControl(LocalLiveControl());
    EXPECT_EQ(local, GetLiveControl());
}

TEST(LiveControlTest, DoubleRaisesPushEventsAndFramesOnItsOwnThread) {
    onair_test::RecordingLiveControl engine;
    engine.SetConnectionCode(-2);
    std::vector<int> codes;
    std::thread::id eventThread;
    EXPECT_EQ(0, engine.startPush(3, "rtmp://127.0.0.1/live/k", [&](int code, const char*) {
        codes.push_back(code);
        eventThread = std::this_thread::get_id();
    }));
    // The callback lambda captures nothing, so its counter has static storage and the user pointer
    // arrives as an argument.
    static int frames = 0;
    int user = 0;
    engine.setVideoCallback(
        "cam", [](NS_VelkanliveSdk::VideoFrame* frame, void*, void* ud) { frames += frame->width + (ud ? 1 : 0); },
        &user);
    NS_VelkanliveSdk::VideoFrame frame;
    frame.width = 10;
    engine.DeliverVideoFrame("cam", frame);
    // The callbacks write plain variables on another thread, so the checks come after this call.
    engine.Flush();
    EXPECT_EQ(std::vector<int>{-2}, codes);
    // A default thread id would differ too; the check on codes above is what proves that the event
    // ran.
    EXPECT_NE(std::this_thread::get_id(), eventThread);
    // Width 10 plus 1 for the non-null user pointer gives 11.
    EXPECT_EQ(11, frames);
    const auto calls = engine.CallsTo("startPush");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"3", "rtmp://127.0.0.1/live/k"}), calls[0].args);
}

}  // namespace
