// The SDK object's device, volume and media-file operations on both roads, and the room engine's device reports to
// the client's callbacks. The room engine is a real one over the scripted vendor adapter; its door entries are
// observed by a subclass that records each call with its arguments and result and then runs the engine's own entry.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libVKLive/impl/CVKLive.h"
#include "libVKLive_qb/impl/CVKLiveQb.h"
#include "libim/IMManager.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive_qb/QbTestSupport.h"
#include "liveMerge/proxy/MergeAdapterFactory.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingMergeApi;
using VKLIVE::EngineVideoFrame;
using VKLIVE_COMMON::CVKLive;

// The 64-bit parameter lets one helper print counts, enum values, window handles and addresses.
// The handle 0x123456789a used below needs more than 32 bits, so a narrower type would record a
// different number.
std::string Num(int64_t value) { return std::to_string(value); }
// A null pointer prints as 0, which is why expected lines can spell absent callbacks and user data
// as plain zeros.
std::string Ptr(const void* p) { return Num(static_cast<int64_t>(reinterpret_cast<intptr_t>(p))); }
std::string Fn(VideoFrameCallback fn) { return Ptr(reinterpret_cast<const void*>(fn)); }
// Building a std::string from a null pointer is undefined, so null gets a visible word of its own
// and stays distinct from an empty id.
std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

// The room engine with its door entries recorded ("name:arg:arg...") before the engine's own entry runs; the result
// of each is recorded beside it. A scripted speaker list stands for the door's device list of speakers.
class DoorProbe : public CVKLive {
public:
    using CVKLive::getDeviceList;

    // Returns a copy made under the lock, so a test can compare the list while another thread may
    // still be adding to it.
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Holds the result of the latest recorded entry only. Compare it right after a single call, as
    // the routing test does, because the next entry overwrites it.
    int LastResult() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    // The flag is kept apart from the list so that a scripted empty list still counts as scripted
    // and does not fall through to the engine.
    void ScriptSpeakers(std::vector<std::string> ids) {
        std::lock_guard<std::mutex> lock(mutex_);
        speakers_ = std::move(ids);
        scripted_ = true;
    }

    // The count is written down on entry, before anything can change it, so the record shows the
    // capacity the SDK object offered and not the number of devices found.
    int getDeviceList(int kind, DeviceInfo* entries, int* count) override {
        Add("getDeviceList:" + Num(kind) + ":" + (count != nullptr ? Num(*count) : "(null)"));
        std::vector<std::string> speakers;
        bool scripted = false;
        {
            // The script is copied in its own scope so the lock is released before Result or the
            // engine's entry runs. Result takes the same non-recursive mutex, and holding it here
            // would deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            speakers = speakers_;
            scripted = scripted_;
        }
        // The kind has to equal the speaker kind exactly. A mask that combines speakers with
        // another kind goes to the engine even when speakers are scripted.
        if (!scripted || kind != AV_DEVICE_SPEAKER) return Result(CVKLive::getDeviceList(kind, entries, count));
        // The entries are filled without a look at the capacity in count, so a test must script no
        // more ids than the caller has room for. Two ids against 150 entries is far below that.
        for (size_t i = 0; i < speakers.size(); ++i) {
            // snprintf cuts a long id to the field's size and still ends it with a zero byte.
            std::snprintf(entries[i].id, sizeof entries[i].id, "%s", speakers[i].c_str());
        }
        *count = static_cast<int>(speakers.size());
        return Result(0);
    }
    // The address of info is part of the record, so a test can prove that the client's own
    // structure reaches the door and not a temporary one.
    int getDeviceInfo(const char* deviceId, DeviceInfo* info) override {
        Add("getDeviceInfo:" + Text(deviceId) + ":" + Ptr(info));
        return Result(CVKLive::getDeviceInfo(deviceId, info));
    }
    // The record holds id, view, frame callback, its user data, pre-treatment callback and its
    // user data. Opening without view and callbacks therefore reads as the id followed by five
    // zeros.
    int openCamera(const char* deviceId, WindowHandle view, VideoFrameCallback frameCallback, void* frameUser,
                   VideoFrameCallback preTreatment, void* preTreatmentUser) override {
        Add("openCamera:" + Text(deviceId) + ":" + Num(static_cast<int64_t>(view)) + ":" + Fn(frameCallback) + ":" +
            Ptr(frameUser) + ":" + Fn(preTreatment) + ":" + Ptr(preTreatmentUser));
        return Result(CVKLive::openCamera(deviceId, view, frameCallback, frameUser, preTreatment, preTreatmentUser));
    }
    int openScreen(const char* deviceId, int flag, int left, int top, int right, int bottom, int fps) override {
        Add("openScreen:" + Text(deviceId) + ":" + Num(flag) + ":" + Num(left) + ":" + Num(top) + ":" + Num(right) +
            ":" + Num(bottom) + ":" + Num(fps));
        return Result(CVKLive::openScreen(deviceId, flag, left, top, right, bottom, fps));
    }
    // The order in the record is window, flag, fps, area value. Window handles print in decimal
    // here, so 0x42 appears as 66.
    int openWindow(WindowHandle window, int flag, int fps, int areaValue) override {
        Add("openWindow:" + Num(static_cast<int64_t>(window)) + ":" + Num(flag) + ":" + Num(fps) + ":" +
            Num(areaValue));
        return Result(CVKLive::openWindow(window, flag, fps, areaValue));
    }
    int closeWindow(WindowHandle window) override {
        Add("closeWindow:" + Num(static_cast<int64_t>(window)));
        return Result(CVKLive::closeWindow(window));
    }
    int openMedia(const char* path, int flag, MediaFileStatusCallback statusCallback, void* statusUser) override {
        Add("openMedia:" + Text(path) + ":" + Num(flag) + ":" + Ptr(reinterpret_cast<const void*>(statusCallback)) +
            ":" + Ptr(statusUser));
        return Result(CVKLive::openMedia(path, flag, statusCallback, statusUser));
    }
    int setMediaFileVideoFrameCallBack(const char* path, VideoFrameCallback callback, void* user) override {
        Add("setMediaFileVideoFrameCallBack:" + Text(path) + ":" + Fn(callback) + ":" + Ptr(user));
        return Result(CVKLive::setMediaFileVideoFrameCallBack(path, callback, user));
    }

protected:
    // These close and open hooks differ from the overrides above in timing: the engine's entry is
    // evaluated as an argument, so it has already finished when Named adds the line. A recorded
    // entry called from inside it would appear first.
    int qbOpenMic(const char* id) override { return Named("openMic", id, CVKLive::qbOpenMic(id)); }
    int qbCloseMic(const char* id) override { return Named("closeMic", id, CVKLive::qbCloseMic(id)); }
    int qbOpenSpeaker(const char* id) override { return Named("openSpeaker", id, CVKLive::qbOpenSpeaker(id)); }
    int qbCloseSpeaker(const char* id) override { return Named("closeSpeaker", id, CVKLive::qbCloseSpeaker(id)); }
    int qbCloseCamera(const char* id) override { return Named("closeCamera", id, CVKLive::qbCloseCamera(id)); }
    int qbCloseScreen(const char* id) override { return Named("closeScreen", id, CVKLive::qbCloseScreen(id)); }
    int qbCloseMedia(const char* path) override { return Named("closeMedia", path, CVKLive::qbCloseMedia(path)); }

private:
    void Add(std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Stores the value and hands it back unchanged, so an override can wrap its return expression
    // without altering what the SDK object sees.
    int Result(int result) {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = result;
        return result;
    }
    // Records after the engine's entry ran (the argument order of the call is kept).
    int Named(const char* name, const char* id, int result) {
        Add(std::string(name) + ":" + Text(id));
        return Result(result);
    }

    // Mutable because the const readers Calls and LastResult must lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> speakers_;
    bool scripted_ = false;
    int last_ = 0;
};

// The SDK object over the test's room engine, with the shared file, the refresh and the play-video map reachable.
class DeviceSdk : public onair_test::QbUnderTest {
public:
    // The room engine is borrowed. The fixture owns it and has to keep it alive longer than this
    // object.
    explicit DeviceSdk(CVKLive* live) : QbUnderTest(live) {}
    using CVKLiveQb::refreshDeviceLists;
    // Writes the counter directly, which puts the object in the pending state without running a
    // real join request. The number also shows up in the log line the tests look for.
    void SetPending(int count) { m_bRequestingLianmainew = count; }
    std::string MediaFile() const { return mediaFile(); }
    // The entry is completed before the lock is taken and then replaces any earlier entry for the
    // same stream. A null callback is allowed, which gives a known stream with nobody to call.
    void SetPlayVideo(const std::string& streamId, PlayVideoCallback callback, void* userData) {
        auto entry = std::make_shared<cbBLock>();
        entry->callback = callback;
        entry->userData = userData;
        std::lock_guard<std::mutex> lock(m_lock);
        m_mapPlayVideoCallback[streamId] = entry;
    }
};

class CVKLiveQbDeviceTest : public ::testing::Test {
protected:
    // The steps depend on each other: the maker must be set before the engine is built, the SDK
    // object needs the engine, and the scripted answers need both the engine and the adapter
    // pointer.
    void SetUp() override {
        onair_test::RoomEngineHarness::ClearStoreDevices();
        // Ownership of the adapter leaves with the return value. The fixture keeps just the raw
        // pointer, which is how tests script results and read calls on an adapter they do not own.
        VKLiveMergeProxy::test::SetMergeAdapterMaker([this]() -> std::unique_ptr<VKLiveMerge::iVKLiveAPI> {
            auto made = std::make_unique<RecordingMergeApi>();
            api = made.get();
            return made;
        });
        engine = std::make_unique<DoorProbe>();
        // The maker captures this fixture, so it is taken out as soon as the engine is built. Left
        // in place, it would point to a destroyed fixture once the test ends.
        VKLiveMergeProxy::test::SetMergeAdapterMaker(nullptr);
        sdk = std::make_unique<DeviceSdk>(engine.get());
        AnswerDevicesAtOnce();
        // Drops what construction itself recorded, so a test that expects no vendor calls starts
        // from an empty list.
        api->ClearCalls();
    }
    // The vendor answers every device and media-file open and close with 0 inside the call, so no door wait lasts
    // until its limit.
    void AnswerDevicesAtOnce() {
        using Report = void (*)(CVKLive&, const char*);
        // Each row pairs a vendor call name with a lambda without captures, which converts to the
        // plain function pointer type Report. The engine is passed as a parameter for that reason.
        const std::pair<const char*, Report> answers[] = {
            {"openMic", [](CVKLive& e, const char* id) { e.onOpenMic(id, 0); }},
            {"closeMic", [](CVKLive& e, const char* id) { e.onCloseMic(id, 0); }},
            {"openSpeaker", [](CVKLive& e, const char* id) { e.onOpenSpeaker(id, 0); }},
            {"closeSpeaker", [](CVKLive& e, const char* id) { e.onCloseSpeaker(id, 0); }},
            {"openCamera", [](CVKLive& e, const char* id) { e.onOpenCamera(id, 0); }},
            {"closeCamera", [](CVKLive& e, const char* id) { e.onCloseCamera(id, 0); }},
            {"openScreen", [](CVKLive& e, const char* id) { e.onOpenScreen(id, 0); }},
            {"closeScreen", [](CVKLive& e, const char* id) { e.onCloseScreen(id, 0); }},
            {"openWindow", [](CVKLive& e, const char* id) { e.onOpenWindow(id, 0); }},
            {"closeWindow", [](CVKLive& e, const char* id) { e.onCloseWindow(id, 0); }},
            {"openMediaFile", [](CVKLive& e, const char* id) { e.onOpenMediaFile(id, 0); }},
            {"closeMediaFile", [](CVKLive& e, const char* id) { e.onCloseMediaFile(id, 0); }},
        };
        for (const auto& [name, report] : answers) {
            // The init capture copies the function pointer out of the structured binding, which
            // C++17 does not let a lambda capture by name. The handler outlives the loop and the
            // table, so it must hold its own copy.
            api->OnCall(name, [this, report = report](const RecordingMergeApi::Call& call) {
                // The first recorded argument is the device id, window or path, and the report is
                // sent back under that same name. Using at makes a call without arguments throw
                // instead of reading past the end.
                report(*engine, call.args.at(0).c_str());
            });
        }
    }
    void TearDown() override {
        // The SDK object goes first because it works on the engine by raw pointer. Destroying the
        // engine earlier would leave that pointer dangling during the SDK object's own
        // destruction.
        sdk.reset();
        IMManager::setIMCallback(nullptr);
        engine.reset();
        // The device store is cleared here as well as in SetUp, so devices learned in this test do
        // not show up in a test of another fixture.
        onair_test::RoomEngineHarness::ClearStoreDevices();
    }
    // Puts the engine on the vendor road with choice 2; tests return to the core road with choice
    // 0. A test that never calls this runs on the core road, since that is where a new engine
    // starts.
    void SelectVendor() {
        CVKLiveTestAccess::Proxy(*engine).selectMerge(2);
        CVKLiveTestAccess::Proxy(*engine).setCallback(engine.get());
        // Clearing comes last so that calls caused by the switch itself are not counted as calls
        // of the test.
        api->ClearCalls();
        engine->Clear();
    }

    std::unique_ptr<DoorProbe> engine;
    // Borrowed from the adapter the maker handed over, so it must not be used once the engine is
    // gone.
    RecordingMergeApi* api = nullptr;
    std::unique_ptr<DeviceSdk> sdk;
};

// ---- Recorders of the client's callbacks.

struct SeenVideo {
    int calls = 0;
    VideoFrame frame;
    // A copy of the pixels, taken during the callback, because the buffer behind the frame may not
    // last beyond it. The data pointer below is kept for comparing addresses and is not read
    // later.
    std::vector<uint8_t> bytes;
    const uint8_t* data = nullptr;
    std::string userId;
    std::string streamId;
};

void RecordVideo(VideoFrame* frame, void*, void* userData) {
    auto* seen = static_cast<SeenVideo*>(userData);
    ++seen->calls;
    seen->frame = *frame;
    seen->data = frame->data;
    // With null data the end offset becomes 0, giving an empty range whatever size says. The test
    // of an unsupported format relies on this, since its frame arrives with a null pointer.
    seen->bytes.assign(frame->data, frame->data + (frame->data != nullptr ? frame->size : 0));
}

// Shares the frame recording with RecordVideo and adds the two ids, so its calls count in the same
// counter. Both ids are copied into strings because the pointers may not outlive the call.
void RecordPlayVideo(const char* userId, const char* streamId, VideoFrame* frame, void* userData) {
    auto* seen = static_cast<SeenVideo*>(userData);
    RecordVideo(frame, nullptr, userData);
    seen->userId = userId;
    seen->streamId = streamId;
}

// Does nothing when called. Tests use its address as a second callback that can be told apart from
// RecordVideo.
void OtherVideo(VideoFrame*, void*, void*) {}

struct SeenChange {
    std::vector<std::string> events;
};

// Produces one string per report, such as "cam-1:4:added", so a whole sequence can be compared in
// one step, order included.
void RecordChange(const char* deviceId, AVDeviceType type, bool isNew, void* userData) {
    static_cast<SeenChange*>(userData)->events.push_back(std::string(deviceId) + ":" + Num(type) + ":" +
                                                         (isNew ? "added" : "removed"));
}

struct SeenStatus {
    std::vector<std::string> events;
};

// The text is appended as it is, so it must not be null.
void RecordStatus(int state, const char* text, void* userData) {
    static_cast<SeenStatus*>(userData)->events.push_back(Num(state) + ":" + text);
}

// A frame of the engine over planes that differ byte by byte.
struct Picture {
    // The size is a full luma plane plus two chroma planes with both sides rounded up. For 641x481
    // that is 308321 + 2 * 321 * 241 = 463043 bytes; rounding down would leave the last column and
    // row without chroma.
    Picture(int format, int width, int height) {
        bytes.resize(static_cast<size_t>(width) * height +
                     2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2));
        // The values run from 16 to 235 and begin 16, 53, 90. Neighbours always differ and the
        // pattern repeats after 220 bytes, so a wrong stride or plane offset changes the converted
        // pixels.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(16 + (i * 37) % 220);
        frame.format = format;
        frame.width = width;
        frame.height = height;
        frame.length = static_cast<int32_t>(bytes.size());
        // The frame points into this object's own bytes. A copied Picture would still point at the
        // buffer of the one it was copied from, so tests build each one in place.
        frame.data = bytes.data();
    }
    std::vector<uint8_t> bytes;
    EngineVideoFrame frame;
};

// ---- Routing.

TEST_F(CVKLiveQbDeviceTest, VendorRoadHandsTheDoorTheChangedArguments) {
    SelectVendor();
    struct Row {
        const char* name;
        std::function<int()> call;
        std::string door;
    };
    DeviceInfo info;
    // The door column shows what the SDK object changes on the way. The preview's view 77 becomes
    // 0, the screen share gains a flag of 0 before its rectangle, and the window share gains a
    // flag of 0 and an area value of 10.
    const std::vector<Row> rows = {
        {"getDeviceInfo", [&] { return sdk->getDeviceInfo("cam-1", &info); }, "getDeviceInfo:cam-1:" + Ptr(&info)},
        {"openCameraPreview", [&] { return sdk->openCameraPreview("cam-1", 77); }, "openCamera:cam-1:0:0:0:0:0"},
        {"closeCameraPreview", [&] { return sdk->closeCameraPreview("cam-1"); }, "closeCamera:cam-1"},
        {"closeCamera", [&] { return sdk->closeCamera("cam-1"); }, "closeCamera:cam-1"},
        {"openMic", [&] { return sdk->openMic("mic-1"); }, "openMic:mic-1"},
        {"closeMic", [&] { return sdk->closeMic("mic-1"); }, "closeMic:mic-1"},
        {"openSpeaker", [&] { return sdk->openSpeaker("spk-1"); }, "openSpeaker:spk-1"},
        {"closeSpeaker", [&] { return sdk->closeSpeaker("spk-1"); }, "closeSpeaker:spk-1"},
        {"openScreenShare", [&] { return sdk->openScreenShare("scr-1", 1, 2, 3, 4, 15); },
         "openScreen:scr-1:0:1:2:3:4:15"},
        {"closeScreenShare", [&] { return sdk->closeScreenShare("scr-1"); }, "closeScreen:scr-1"},
        {"openWindowShare", [&] { return sdk->openWindowShare(0x123456789aLL, 25); },
         "openWindow:" + Num(0x123456789aLL) + ":0:25:10"},
        {"closeWindowShare", [&] { return sdk->closeWindowShare(0x123456789aLL); },
         "closeWindow:" + Num(0x123456789aLL)},
        {"openWindow", [&] { return sdk->openWindow(0x42, 1, 25); }, "openWindow:66:0:1:25"},
        {"closeWindow", [&] { return sdk->closeWindow(0x42); }, "closeWindow:66"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row so the comparison below proves exactly one door call, with nothing
        // left from the row before.
        engine->Clear();
        const int result = row.call();
        ASSERT_EQ(std::vector<std::string>{row.door}, engine->Calls());
        // The door's result must come back unchanged, whether the engine accepted the call or not.
        // The table needs no expected codes because the probe kept the real one.
        EXPECT_EQ(engine->LastResult(), result);
    }
}

TEST_F(CVKLiveQbDeviceTest, DeviceListsAskTheDoorWithRoomForAHundredAndFiftyEntries) {
    SelectVendor();
    // The buffer has 150 entries although count says 3. The door is told 150 whatever the client
    // wrote, so a smaller buffer could be overrun.
    std::vector<DeviceInfo> list(150);
    int count = 3;
    const int result = sdk->getDeviceList(AV_DEVICE_CAMERA | AV_DEVICE_MICROPHONE, list.data(), &count);
    // Camera is 4 and microphone is 1, so the mask arrives as 5 in one request and is not split by
    // kind.
    EXPECT_EQ((std::vector<std::string>{"getDeviceList:5:150"}), engine->Calls());
    EXPECT_EQ(engine->LastResult(), result);
    // On the vendor road the state query answers 0 without asking the door, which is why the call
    // count below is still 1.
    EXPECT_EQ(0, sdk->getDeviceState("cam-1"));
    EXPECT_EQ(1u, engine->Calls().size());
}

TEST_F(CVKLiveQbDeviceTest, OpenCameraPassesTheKeptCallbacksOrNone) {
    SelectVendor();
    sdk->openCamera("cam-1", 9);
    EXPECT_EQ((std::vector<std::string>{"openCamera:cam-1:9:0:0:0:0"}), engine->Calls());
    // Two locals whose addresses serve as distinct user data. Nothing reads them; they show that
    // each pointer travels with its own callback.
    int frameUser = 0;
    int preUser = 0;
    // The setters come before the open because the kept callbacks are handed over as arguments at
    // that moment.
    sdk->setCameraCallBack("cam-1", &RecordVideo, &frameUser);
    sdk->setCameraPreTreatmentCallBack("cam-1", &OtherVideo, &preUser);
    engine->Clear();
    sdk->openCamera("cam-1", 9);
    EXPECT_EQ((std::vector<std::string>{"openCamera:cam-1:9:" + Fn(&RecordVideo) + ":" + Ptr(&frameUser) + ":" +
                                        Fn(&OtherVideo) + ":" + Ptr(&preUser)}),
              engine->Calls());
    // The preview opens without a view or callbacks whatever is kept.
    engine->Clear();
    sdk->openCameraPreview("cam-1", 9);
    EXPECT_EQ((std::vector<std::string>{"openCamera:cam-1:0:0:0:0:0"}), engine->Calls());
}

TEST_F(CVKLiveQbDeviceTest, JoinLivePendingAnswersZeroWithoutTheEngineUntilItEnds) {
    SelectVendor();
    struct Row {
        const char* name;
        std::function<int()> call;
    };
    // One row for each operation that logs when it is refused. CloseMediaFile is tested apart
    // because it stays silent.
    const std::vector<Row> rows = {
        {"openCamera", [&] { return sdk->openCamera("cam-1", 0); }},
        {"closeCamera", [&] { return sdk->closeCamera("cam-1"); }},
        {"openMic", [&] { return sdk->openMic("mic-1"); }},
        {"closeMic", [&] { return sdk->closeMic("mic-1"); }},
        {"openScreenShare", [&] { return sdk->openScreenShare("scr-1", 0, 0, 10, 10, 5); }},
        {"closeScreenShare", [&] { return sdk->closeScreenShare("scr-1"); }},
        {"openWindowShare", [&] { return sdk->openWindowShare(5, 0); }},
        {"closeWindowShare", [&] { return sdk->closeWindowShare(5); }},
        {"openWindow", [&] { return sdk->openWindow(5, 1, 10); }},
        {"closeWindow", [&] { return sdk->closeWindow(5); }},
        {"ShareMediaFile", [&] { return sdk->ShareMediaFile("/m/a.mp4", false, nullptr, nullptr); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        engine->Clear();
        sdk->SetPending(1);
        // The 0 looks like success to the client although nothing was opened or closed, so the
        // empty call list and the log line are what prove the refusal.
        EXPECT_EQ(0, row.call());
        EXPECT_TRUE(engine->Calls().empty());
        EXPECT_TRUE(log.Contains(std::string(row.name) + " m_bRequestingLianmainew:1"));
        sdk->SetPending(0);
        // The same call is repeated with the counter at 0, which shows that the pending state
        // alone held it back. In the last row this second call also makes /m/a.mp4 the shared
        // file, which the check after the loop depends on.
        row.call();
        EXPECT_EQ(1u, engine->Calls().size());
    }
    // CloseMediaFile answers 0 silently while pending and keeps the shared file.
    engine->Clear();
    sdk->SetPending(1);
    EXPECT_EQ(0, sdk->CloseMediaFile("/m/a.mp4"));
    EXPECT_TRUE(engine->Calls().empty());
    // The name was set by the loop's last row. Keeping it lets the client close the file once the
    // pending state ends.
    EXPECT_EQ("/m/a.mp4", sdk->MediaFile());
    sdk->SetPending(0);
}

TEST_F(CVKLiveQbDeviceTest, VolumesAndAccompanimentReachTheVendorThroughTheRoomEngine) {
    SelectVendor();
    api->ScriptResult("getDeviceVolume", 61);
    EXPECT_EQ(61, sdk->GetMicVolume("mic-1"));
    sdk->setMicVolume("mic-1", 40);
    sdk->SetMicMute("mic-1", true);
    // Scripted again between the two reads, so 61 and 33 show that each getter returns the
    // vendor's current answer and not a stored one.
    api->ScriptResult("getDeviceVolume", 33);
    EXPECT_EQ(33, sdk->GetSpeakerVolume("spk-1"));
    sdk->SetSpeakerVolume("spk-1", 20);
    EXPECT_TRUE(sdk->OpenAccompany());
    EXPECT_TRUE(sdk->CloseAccompany());
    std::vector<std::string> seen;
    // Flattens each call into name and arguments joined by colons, so order and content can be
    // checked through one list.
    for (const RecordingMergeApi::Call& c : api->Calls()) {
        std::string line = c.name;
        for (const std::string& a : c.args) line += ":" + a;
        seen.push_back(line);
    }
    // An assertion that stops the test, because the checks below index entries 0 to 6 directly.
    ASSERT_EQ(7u, seen.size());
    // A search that may start only at position 0 is a prefix test. It checks the call and device
    // and leaves the argument after them open.
    EXPECT_EQ(0u, seen[0].rfind("getDeviceVolume:mic-1:", 0));
    EXPECT_EQ(0u, seen[1].rfind("setDeviceVolume:mic-1:", 0));
    // The volume is the last argument, so the text after the final colon is parsed: a line ending
    // in ":40" gives 40.
    EXPECT_EQ(40, std::stoi(seen[1].substr(seen[1].rfind(':') + 1)));
    EXPECT_EQ("muteMic:mic-1:1", seen[2]);
    EXPECT_EQ(0u, seen[3].rfind("getDeviceVolume:spk-1:", 0));
    EXPECT_EQ(0u, seen[4].rfind("setDeviceVolume:spk-1:", 0));
    // The client names no device here, and the vendor receives a null pointer, which the record
    // shows as a word.
    EXPECT_EQ("openSystemAccompany:(null)", seen[5]);
    EXPECT_EQ("closeSystemAccompany", seen[6]);
    // The probe overrides none of the volume or accompaniment operations. An empty list therefore
    // means they did not pass through a device entry on their way to the vendor.
    EXPECT_TRUE(engine->Calls().empty());
}

TEST_F(CVKLiveQbDeviceTest, MediaFileRowsUseTheSharedFileUntilItIsClosed) {
    SelectVendor();
    SeenStatus status;
    EXPECT_EQ(0, sdk->ShareMediaFile("/m/film.mp4", true, &RecordStatus, &status));
    EXPECT_EQ((std::vector<std::string>{"openMedia:/m/film.mp4:1:" + Ptr(reinterpret_cast<const void*>(&RecordStatus)) +
                                        ":" + Ptr(&status)}),
              engine->Calls());
    // The vendor's 0 means success and comes back as true from the seek, while the position setter
    // below returns the 0 itself.
    api->ScriptResult("setMediaPos", 0);
    EXPECT_TRUE(sdk->SeekSharedMediaFile(12));
    // On this road the name given is not used. The second recorded seek has the shared file's path
    // with position 30.
    EXPECT_EQ(0, sdk->SetMediaFilePosition("ignored.mp4", 30));
    api->ScriptResult("getMediaDuration", 95);
    EXPECT_EQ(95, sdk->GetMediaFileDuration());
    api->ScriptResult("getMediaPos", 14);
    EXPECT_EQ(14, sdk->GetMediaFilePosition());
    EXPECT_TRUE(sdk->SetMediaFileVolume(55.0f));
    const auto seeks = api->CallsOf("setMediaPos");
    ASSERT_EQ(2u, seeks.size());
    EXPECT_EQ((std::vector<std::string>{"/m/film.mp4", "12"}), seeks[0].args);
    EXPECT_EQ((std::vector<std::string>{"/m/film.mp4", "30"}), seeks[1].args);
    EXPECT_EQ("/m/film.mp4", api->CallsOf("getMediaDuration").at(0).args.at(0));
    EXPECT_EQ("/m/film.mp4", api->CallsOf("getMediaPos").at(0).args.at(0));
    // The vendor has one volume call for devices and files, so the path takes the place of the
    // device id.
    EXPECT_EQ("/m/film.mp4", api->CallsOf("setDeviceVolume").at(0).args.at(0));

    engine->Clear();
    EXPECT_EQ(0, sdk->CloseMediaFile("/m/film.mp4"));
    EXPECT_EQ((std::vector<std::string>{"closeMedia:/m/film.mp4"}), engine->Calls());
    EXPECT_EQ("", sdk->MediaFile());
    LogCapture log;
    EXPECT_FALSE(sdk->PauseShareMediaFile());  // no file of that (empty) name in the room engine
    EXPECT_TRUE(log.Contains("media.pause media() not exist."));

    // The media-file frame callbacks: kept; the video one also given to the door; both answer 0.
    int user = 0;
    engine->Clear();
    // Registration works after the file was closed, so it does not depend on a file being shared
    // at that time.
    EXPECT_EQ(0, sdk->setMediaFileVideoFrameCallBack("/m/film.mp4", &RecordVideo, &user));
    EXPECT_EQ(
        (std::vector<std::string>{"setMediaFileVideoFrameCallBack:/m/film.mp4:" + Fn(&RecordVideo) + ":" + Ptr(&user)}),
        engine->Calls());
    EXPECT_EQ(0, sdk->SetMediaFileAudioFrameCallback("/m/film.mp4", nullptr, nullptr));
}

TEST_F(CVKLiveQbDeviceTest, PullStreamVolumeGoesToTheFirstSpeaker) {
    SelectVendor();
    // No speaker: set answers false, get falls back to the core engine.
    EXPECT_FALSE(sdk->SetPullStreamVolume(30.0f));
    // The qualified name skips the virtual override and asks the core engine directly, giving the
    // value the fallback must match.
    EXPECT_FLOAT_EQ(sdk->VelkanLiveSDKImpl::GetPullStreamVolume(), sdk->GetPullStreamVolume());
    EXPECT_TRUE(api->CallsOf("setDeviceVolume").empty());

    // Two speakers are scripted so that picking the first one can be told from picking any other.
    engine->ScriptSpeakers({"spk-a", "spk-b"});
    engine->Clear();
    // The fraction is cut off, not rounded: 42.9 reaches the vendor as 42, where rounding would
    // give 43.
    EXPECT_TRUE(sdk->SetPullStreamVolume(42.9f));
    // The speaker is looked up with a fresh list request when the volume is set, so a changed
    // device list takes effect on the next call.
    EXPECT_EQ((std::vector<std::string>{"getDeviceList:2:150"}), engine->Calls());
    const auto set = api->CallsOf("setDeviceVolume");
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ("spk-a", set[0].args.at(0));
    EXPECT_EQ("42", set[0].args.at(2));
    api->ScriptResult("getDeviceVolume", 57);
    EXPECT_FLOAT_EQ(57.0f, sdk->GetPullStreamVolume());
    EXPECT_EQ("spk-a", api->CallsOf("getDeviceVolume").at(0).args.at(0));
}

TEST_F(CVKLiveQbDeviceTest, CoreRoadRunsTheBaseOperationWithTheSameArgumentsAndResult) {
    LogCapture log;
    struct Row {
        const char* name;
        std::function<int()> viaSdk;
        std::function<int()> viaBase;
    };
    DeviceInfo info;
    // Both calls of a row share list and count, and the test compares return values, not what was
    // written into them.
    int count = 4;
    std::vector<DeviceInfo> list(4);
    // Each row pairs a call through the override with the same call by qualified name, which
    // bypasses the override. Unknown ids make the comparison cover the base's refusals without
    // needing a real device.
    const std::vector<Row> rows = {
        {"getDeviceList", [&] { return sdk->getDeviceList(AV_DEVICE_CAMERA, list.data(), &count); },
         [&] { return sdk->VelkanLiveSDKImpl::getDeviceList(AV_DEVICE_CAMERA, list.data(), &count); }},
        {"getDeviceInfo", [&] { return sdk->getDeviceInfo("no-such", &info); },
         [&] { return sdk->VelkanLiveSDKImpl::getDeviceInfo("no-such", &info); }},
        {"getDeviceState", [&] { return sdk->getDeviceState("no-such"); },
         [&] { return sdk->VelkanLiveSDKImpl::getDeviceState("no-such"); }},
        {"closeCamera", [&] { return sdk->closeCamera("no-such"); },
         [&] { return sdk->VelkanLiveSDKImpl::closeCamera("no-such"); }},
        {"closeMic", [&] { return sdk->closeMic("no-such"); },
         [&] { return sdk->VelkanLiveSDKImpl::closeMic("no-such"); }},
        {"closeSpeaker", [&] { return sdk->closeSpeaker("no-such"); },
         [&] { return sdk->VelkanLiveSDKImpl::closeSpeaker("no-such"); }},
        {"GetMicVolume", [&] { return sdk->GetMicVolume("no-such"); },
         [&] { return sdk->VelkanLiveSDKImpl::GetMicVolume("no-such"); }},
        {"GetSpeakerVolume", [&] { return sdk->GetSpeakerVolume("no-such"); },
         [&] { return sdk->VelkanLiveSDKImpl::GetSpeakerVolume("no-such"); }},
        {"GetMediaFileDuration", [&] { return sdk->GetMediaFileDuration(); },
         [&] { return sdk->VelkanLiveSDKImpl::GetMediaFileDuration(); }},
        {"setScreenCallBack", [&] { return sdk->setScreenCallBack("scr-x", &OtherVideo, nullptr); },
         [&] { return sdk->VelkanLiveSDKImpl::setScreenCallBack("scr-x", &OtherVideo, nullptr); }},
        {"PauseShareMediaFile", [&] { return static_cast<int>(sdk->PauseShareMediaFile()); },
         [&] { return static_cast<int>(sdk->VelkanLiveSDKImpl::PauseShareMediaFile()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.viaBase(), row.viaSdk());
    }
    // Nothing reached the room engine.
    EXPECT_TRUE(engine->Calls().empty());
    // The vendor adapter is checked as well as the probe, since volume and media operations can
    // reach it without a recorded door entry.
    EXPECT_TRUE(api->Calls().empty());
    // The preview answers as the core engine's.
    EXPECT_EQ(sdk->VelkanLiveSDKImpl::openCameraPreview("no-such", 0), sdk->openCameraPreview("no-such", 0));
    EXPECT_TRUE(engine->Calls().empty());
}

TEST_F(CVKLiveQbDeviceTest, CoreRoadHandsTheBaseTheClientsArguments) {
    struct Row {
        std::function<void()> call;
        const char* baseLine;
    };
    // The log text of the base operation is the evidence that the arguments arrived, so these
    // strings must match it letter for letter, including "carema". Handles appear in hexadecimal
    // here, unlike in the door records.
    const std::vector<Row> rows = {
        {[&] { sdk->openCameraPreview("cam-x", 0); }, "open camera preview dId:'cam-x'"},
        {[&] { sdk->openCamera("cam-x", 0); }, "open camera dId:'cam-x'"},
        {[&] { sdk->closeCamera("cam-x"); }, "close carema dId:'cam-x'"},
        {[&] { sdk->openMic("mic-x"); }, "open mic dId:'mic-x'"},
        {[&] { sdk->closeMic("mic-x"); }, "close mic dId:'mic-x'"},
        {[&] { sdk->openSpeaker("spk-x"); }, "open speaker dId:'spk-x'"},
        {[&] { sdk->closeSpeaker("spk-x"); }, "close speaker dId:'spk-x'"},
        {[&] { sdk->openScreenShare("scr-x", 1, 2, 3, 4, 15); }, "open screen dId:'scr-x' rc(1,2,3,4) fps:15"},
        {[&] { sdk->closeScreenShare("scr-x"); }, "close screen dId:'scr-x'"},
        {[&] { sdk->openWindowShare(0x42, 25); }, "open window share hWnd:0x42 fps:25"},
        {[&] { sdk->closeWindowShare(0x42); }, "close window share hWnd:0x42"},
        {[&] { sdk->openWindow(0x42, 1, 25); }, "open window hWnd:0x42 flag:1 fps:25"},
        {[&] { sdk->closeWindow(0x42); }, "close window hWnd:0x42"},
        {[&] { sdk->OpenAccompany(); }, "open system accompany"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.baseLine);
        // A new capture for each row keeps a line logged by an earlier row from satisfying this
        // one.
        LogCapture log;
        row.call();
        EXPECT_TRUE(log.Contains(row.baseLine));
    }
    EXPECT_TRUE(engine->Calls().empty());
    EXPECT_TRUE(api->Calls().empty());
}

TEST_F(CVKLiveQbDeviceTest, DeviceListRefreshListsEveryKindInItsOrderOnTheCurrentRoad) {
    SelectVendor();
    // The order is camera 4, microphone 1, speaker 2, then 16 and 8. The vector comparison fixes
    // that order as well as the number of requests.
    sdk->refreshDeviceLists();
    EXPECT_EQ((std::vector<std::string>{"getDeviceList:4:150", "getDeviceList:1:150", "getDeviceList:2:150",
                                        "getDeviceList:16:150", "getDeviceList:8:150"}),
              engine->Calls());
    CVKLiveTestAccess::Proxy(*engine).selectMerge(0);
    engine->Clear();
    // The capture starts after the switch to the core road, so the lines counted below come from
    // the second refresh.
    LogCapture log;
    sdk->refreshDeviceLists();
    EXPECT_TRUE(engine->Calls().empty());
    std::vector<std::string> kinds;
    // The core road leaves no door records, so the kinds are gathered from the log in the order
    // they were listed.
    for (const LogCapture::Line& line : log.Lines()) {
        if (line.text.find("getDeviceList devicetype=") != std::string::npos) kinds.push_back(line.text);
    }
    ASSERT_EQ(5u, kinds.size());
    EXPECT_NE(std::string::npos, kinds[0].find("devicetype=4"));
    EXPECT_NE(std::string::npos, kinds[3].find("devicetype=16"));
}

// ---- Device reports.

TEST_F(CVKLiveQbDeviceTest, DeviceChangesReachTheKeptCallbackOnlyOnTheVendorRoad) {
    SeenChange seen;
    sdk->SetDeviceChangeCallback(&RecordChange, &seen);
    // No road has been selected yet, so this report is dropped. The registration survives the
    // switch, because the same callback receives the reports sent after it.
    sdk->onDeviceChange("cam-1", 4, 1);
    EXPECT_TRUE(seen.events.empty());
    SelectVendor();
    sdk->onDeviceChange("cam-1", 4, 1);
    sdk->onDeviceChange("cam-1", 4, 2);
    sdk->onDeviceChange("mic-1", 1, 3);
    // The last argument decides the direction: 1 and 3 come out as added, 2 and 0 as removed. Type
    // 64 is not a known device type and reaches the client as 0 instead of being dropped.
    sdk->onDeviceChange("odd", 64, 0);
    EXPECT_EQ((std::vector<std::string>{"cam-1:4:added", "cam-1:4:removed", "mic-1:1:added", "odd:0:removed"}),
              seen.events);
    LogCapture log;
    // The type comes first here, while onDeviceChange takes the id first. These two reports are
    // checked through their log lines.
    sdk->onDeviceOpen(4, "cam-1", 0);
    sdk->onDeviceClose(1, "mic-1", 0);
    EXPECT_TRUE(log.Contains("CVKLiveQb::onDeviceOpen type:4,deviceId:'cam-1'"));
    EXPECT_TRUE(log.Contains("CVKLiveQb::onDeviceClose type:1,deviceId:'mic-1'"));
}

TEST_F(CVKLiveQbDeviceTest, LocalFramesReachTheCallbackOfTheirKindAsArgb) {
    struct Row {
        int kind;
        int sourceKind;
    };
    const Row rows[] = {{AV_DEVICE_CAMERA, FRAME_SOURCE_CAMERA},
                        {AV_DEVICE_SCREEN, FRAME_SOURCE_SCREEN},
                        {AV_DEVICE_WINDOW, FRAME_SOURCE_WINDOW},
                        {AV_DEVICE_MEDIA, FRAME_SOURCE_MEDIA}};
    SeenVideo camera, screen, window, media;
    // These three are registered on the core road, before the switch, and still receive the frames
    // sent below. The result of a registration is therefore not a sign of whether the callback was
    // kept.
    sdk->setCameraCallBack("cam-1", &RecordVideo, &camera);
    sdk->setScreenCallBack("scr-1", &RecordVideo, &screen);
    sdk->setWindowCallBack("win-1", &RecordVideo, &window);
    SelectVendor();
    sdk->setMediaFileVideoFrameCallBack("/m/a.mp4", &RecordVideo, &media);
    // Same order as the rows above, since one index walks both arrays.
    SeenVideo* targets[] = {&camera, &screen, &window, &media};
    Picture nv12(NS_VelkanliveSdk::VIDEO_FORMAT_NV12, 640, 480);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].kind);
        // The id "dev" matches none of the registered ids, which shows that the kind alone picks
        // the callback.
        sdk->onLocalVideo(rows[i].kind, "dev", &nv12.frame);
        ASSERT_EQ(1, targets[i]->calls);
        EXPECT_EQ(NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32, targets[i]->frame.format);
        EXPECT_EQ(rows[i].sourceKind, targets[i]->frame.sourceKind);
        EXPECT_EQ(640, targets[i]->frame.width);
        EXPECT_EQ(480, targets[i]->frame.height);
        // Four bytes a pixel: 640 * 480 * 4 = 1228800. The recorded byte count is checked too, so
        // the size is backed by readable data.
        EXPECT_EQ(1228800, targets[i]->frame.size);
        EXPECT_EQ(1228800u, targets[i]->bytes.size());
    }
    // On the vendor road the screen callback's registration answers 0 whatever the core engine says.
    ASSERT_NE(0, sdk->VelkanLiveSDKImpl::setScreenCallBack("scr-1", &RecordVideo, &screen));
    EXPECT_EQ(0, sdk->setScreenCallBack("scr-1", &RecordVideo, &screen));
    sdk->onLocalVideo(2, "spk", &nv12.frame);  // a kind without frames
    // A null frame must be dropped before its fields are read. The camera count stays at the one
    // frame from the loop.
    sdk->onLocalVideo(AV_DEVICE_CAMERA, "cam-1", nullptr);
    EXPECT_EQ(1, camera.calls);
}

TEST_F(CVKLiveQbDeviceTest, OddLocalFrameConvertsToTheRightPixels) {
    SeenVideo camera;
    sdk->setCameraCallBack("cam-1", &RecordVideo, &camera);
    Picture odd(NS_VelkanliveSdk::VIDEO_FORMAT_I420, 641, 481);
    // Half of each odd side rounded up: (641 + 1) / 2 = 321 and (481 + 1) / 2 = 241. Rounding down
    // would shift the start of the V plane and colour the picture wrongly.
    const int cw = 321;
    const int ch = 241;
    std::vector<uint8_t> expected(641u * 481u * 4u);
    // The U plane starts after 641 * 481 = 308321 luma bytes, and the V plane follows 321 * 241 =
    // 77361 bytes later.
    const uint8_t* u = odd.bytes.data() + 641 * 481;
    // The expected pixels come from a direct library call with explicit strides. The output row is
    // 641 * 4 = 2564 bytes, without padding.
    ASSERT_EQ(0, libyuv::I420ToARGB(odd.bytes.data(), 641, u, cw, u + cw * ch, cw, expected.data(), 641 * 4, 641, 481));
    // No vendor road is selected in this test, so local frames, unlike device changes, are
    // delivered on either road.
    sdk->onLocalVideo(AV_DEVICE_CAMERA, "cam-1", &odd.frame);
    ASSERT_EQ(1, camera.calls);
    EXPECT_EQ(641 * 481 * 4, camera.frame.size);
    // Compared as a plain condition, so a mismatch among more than a million bytes does not print
    // the buffers.
    EXPECT_TRUE(expected == camera.bytes);
}

TEST_F(CVKLiveQbDeviceTest, FramesThatCannotBeConvertedAreDroppedWithTheirLine) {
    SeenVideo camera;
    sdk->setCameraCallBack("cam-1", &RecordVideo, &camera);
    struct Row {
        const char* name;
        int format;
        int width;
        int cut;
        const char* line;
    };
    // A 64x48 picture needs 64 * 48 * 3 / 2 = 4608 bytes. Cutting one leaves 4607, the smallest
    // shortage the length check has to catch.
    const Row rows[] = {
        {"short I420", NS_VelkanliveSdk::VIDEO_FORMAT_I420, 64, 1, "I420ToARGB failed."},
        {"short NV12", NS_VelkanliveSdk::VIDEO_FORMAT_NV12, 64, 1, "NV12ToARGB failed."},
        {"NV12 of no width", NS_VelkanliveSdk::VIDEO_FORMAT_NV12, 0, 0, "NV12ToARGB failed."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        Picture p(row.format, 64, 48);
        // Width and length are changed after construction while the buffer keeps its full size, so
        // the frame's claims are wrong but its memory is still valid.
        p.frame.width = row.width;
        p.frame.length -= row.cut;
        sdk->onLocalVideo(AV_DEVICE_CAMERA, "cam-1", &p.frame);
        EXPECT_EQ(0, camera.calls);
        EXPECT_EQ(1u, log.Count(row.line));
    }
    // A format the converter does not take still reaches the callback, empty.
    Picture yuy2(NS_VelkanliveSdk::VIDEO_FORMAT_YUY2, 8, 8);
    sdk->onLocalVideo(AV_DEVICE_CAMERA, "cam-1", &yuy2.frame);
    // This is the first call overall, since the three frames in the loop were dropped. The client
    // has to expect a frame with null data and zero size.
    ASSERT_EQ(1, camera.calls);
    EXPECT_EQ(NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32, camera.frame.format);
    EXPECT_EQ(FRAME_SOURCE_CAMERA, camera.frame.sourceKind);
    EXPECT_EQ(0, camera.frame.width);
    EXPECT_EQ(0, camera.frame.size);
    EXPECT_EQ(nullptr, camera.data);
}

TEST_F(CVKLiveQbDeviceTest, PreprocessHandsTheEnginesBufferWithItsFormatMapped) {
    SeenVideo pre;
    sdk->setCameraPreTreatmentCallBack("cam-1", &RecordVideo, &pre);
    // Each pair is the engine's format and the one the client sees. 4, 9 and 10 pass unchanged,
    // while 1, 2, 7 and 0 all arrive as 1.
    const std::pair<int, int> formats[] = {{4, 4}, {9, 9}, {10, 10}, {1, 1}, {2, 1}, {7, 1}, {0, 1}};
    // One buffer serves all formats, which works because the pixels are handed over without
    // conversion and just the label changes.
    Picture p(NS_VelkanliveSdk::VIDEO_FORMAT_I420, 16, 8);
    for (const auto& [given, seen] : formats) {
        SCOPED_TRACE(given);
        p.frame.format = given;
        sdk->onVideoPreprocess(AV_DEVICE_CAMERA, "cam-1", &p.frame);
        EXPECT_EQ(seen, pre.frame.format);
        EXPECT_EQ(FRAME_SOURCE_CAMERA, pre.frame.sourceKind);
        EXPECT_EQ(16, pre.frame.width);
        EXPECT_EQ(p.frame.length, pre.frame.size);
        // The same address means the callback works on the engine's own buffer, so changes it
        // makes there are made in place.
        EXPECT_EQ(p.bytes.data(), pre.data);
    }
    const int calls = pre.calls;
    // Pre-treatment belongs to the camera kind. A screen frame must leave the counter where it
    // was.
    sdk->onVideoPreprocess(AV_DEVICE_SCREEN, "scr-1", &p.frame);
    EXPECT_EQ(calls, pre.calls);
}

TEST_F(CVKLiveQbDeviceTest, RemoteFramesReachThePlayVideoCallbackOfTheirStream) {
    SeenVideo seen;
    // Both entries write to the same recorder, so a single count of 0 covers the stream without a
    // callback and the unknown stream.
    sdk->SetPlayVideo("s-null", nullptr, &seen);
    sdk->SetPlayVideo("s-1", &RecordPlayVideo, &seen);
    Picture p(NS_VelkanliveSdk::VIDEO_FORMAT_I420, 32, 16);
    sdk->onRemoteVideo("u-1", 1, "s-null", &p.frame);
    sdk->onRemoteVideo("u-1", 1, "s-unknown", &p.frame);
    EXPECT_EQ(0, seen.calls);
    // Kind 2 is reported as a screen source and kind 6, further down, as 0. The frame is still
    // delivered for a kind that has no source value.
    sdk->onRemoteVideo("u-1", 2, "s-1", &p.frame);
    ASSERT_EQ(1, seen.calls);
    EXPECT_EQ("u-1", seen.userId);
    EXPECT_EQ("s-1", seen.streamId);
    EXPECT_EQ(NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32, seen.frame.format);
    EXPECT_EQ(FRAME_SOURCE_SCREEN, seen.frame.sourceKind);
    EXPECT_EQ(32 * 16 * 4, seen.frame.size);
    sdk->onRemoteVideo("u-1", 6, "s-1", &p.frame);
    EXPECT_EQ(0, seen.frame.sourceKind);
}

TEST_F(CVKLiveQbDeviceTest, MediaEventsAndFramesReachTheirPairsOnTheVendorRoad) {
    SelectVendor();
    SeenStatus status;
    sdk->ShareMediaFile("/m/a.mp4", false, &RecordStatus, &status);
    // The state number is passed on as it is, always with the text "media".
    sdk->onMediaEvent(3);
    // The open's own events (its result, then playing) come first.
    EXPECT_EQ((std::vector<std::string>{"0:media", "1:media", "3:media"}), status.events);
    SeenVideo media;
    sdk->setMediaFileVideoFrameCallBack("/m/a.mp4", &RecordVideo, &media);
    Picture p(NS_VelkanliveSdk::VIDEO_FORMAT_I420, 8, 4);
    // This path does not convert: the client gets I420 and the engine's own pointer, marked as a
    // camera source. A media frame sent through onLocalVideo arrives as ARGB with the media source
    // instead.
    sdk->onMediaVideoFrame(&p.frame, 0);
    ASSERT_EQ(1, media.calls);
    EXPECT_EQ(NS_VelkanliveSdk::VIDEO_FORMAT_I420, media.frame.format);
    EXPECT_EQ(FRAME_SOURCE_CAMERA, media.frame.sourceKind);
    EXPECT_EQ(p.bytes.data(), media.data);

    // Back on the core road both kept pairs still exist but are no longer called, so the counts
    // stay at three events and one frame.
    CVKLiveTestAccess::Proxy(*engine).selectMerge(0);
    sdk->onMediaEvent(4);
    sdk->onMediaVideoFrame(&p.frame, 0);
    EXPECT_EQ(3u, status.events.size());
    EXPECT_EQ(1, media.calls);
}

}  // namespace
