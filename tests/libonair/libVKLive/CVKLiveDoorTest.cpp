// The room engine's door over a scripted vendor adapter that answers device results on a thread of its own or
// withholds them: unknown devices, the vendor's codes, the wait's limit on the manual clock, the media-file open whose
// answer comes inside the open call, windows registered on the fly, the recorded open parameters, device lists, the
// push-kind lookups and join-live inside and outside the vendor room.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/KeyValueStore.h"
#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "util/OnairLog.h"
#include "win/Clock.h"

namespace {

using onair_test::LogCapture;
using onair_test::RecordingMergeApi;
using onair_test::RoomEngineTest;
using VKLIVE_COMMON::CVKLive;
using VKLIVE_COMMON::IAdaptQb;
using VKLIVE_INTER::CDevice;
using VKLIVE_INTER::CInternalStore;

// The two long handles need more than 32 bits, so a handle cut down to an int on its way would no
// longer match. The log lines show a handle in hex, while the id of a window registered on the fly
// is its decimal text.
constexpr char kPath[] = "/media/lesson.mp4";
constexpr uintptr_t kWindow = 0x7f00000099;
constexpr uintptr_t kNewWindow = 0x7f000000aa;
constexpr uintptr_t kUnknownWindow = 0x55;
// The setting is written only by the withheld-answer case and removed in TearDown, so that a
// shortened limit does not carry over into later cases.
constexpr char kWaitKey[] = "vksdk.room.deviceWaitMs";

using Raise = std::function<void(CVKLive&, const char*, int)>;

// One door operation over a device the store holds (known) or does not hold.
struct DoorRow {
    const char* name;
    // The vendor call's name in the recording adapter. It can differ from the door's own name:
    // closeMedia on the door becomes closeMediaFile at the vendor.
    const char* proxyCall;
    // With known set, the call names a device that SetUp registered; otherwise it names one the
    // store has never held.
    std::function<int(IAdaptQb&, bool known)> call;
    // Feeds an answer for the given id into the engine. Cases run it on a separate thread as the
    // vendor's answer, or by hand as an answer that comes too late.
    Raise raise;
    const char* knownId;      // the id the vendor is asked about
    const char* notFound;     // the line of the unknown device
    const char* afterPrefix;  // the after-wait line up to the code
};

// Only operations that refuse an unknown device belong here. openWindow first tries to register an
// unknown handle and openMedia adds a new path to the store, so both have cases of their own
// further down.
std::vector<DoorRow> DoorRows() {
    // Prefixes are spelled out row by row because the lines are not uniform: openMic has no dash
    // before ret, and closeMedia puts the path in front of it. The closeWindow row passes a handle
    // but expects the vendor to be asked about the id w1.
    return {
        {"openMic", "openMic", [](IAdaptQb& d, bool k) { return d.openMic(k ? "m1" : "nope"); },
         [](CVKLive& e, const char* id, int c) { e.onOpenMic(id, c); }, "m1", "Qb::openMic dId:nope not exist.",
         "Qb::openMic wait ret:"},
        {"closeMic", "closeMic", [](IAdaptQb& d, bool k) { return d.closeMic(k ? "m1" : "nope"); },
         [](CVKLive& e, const char* id, int c) { e.onCloseMic(id, c); }, "m1", "Qb::closeMic dId:nope not exist.",
         "Qb::closeMic wait - ret:"},
        {"openSpeaker", "openSpeaker", [](IAdaptQb& d, bool k) { return d.openSpeaker(k ? "s1" : "nope"); },
         [](CVKLive& e, const char* id, int c) { e.onOpenSpeaker(id, c); }, "s1", "Qb::openSpeaker dId:nope not exist.",
         "Qb::openSpeaker wait - ret:"},
        {"closeSpeaker", "closeSpeaker", [](IAdaptQb& d, bool k) { return d.closeSpeaker(k ? "s1" : "nope"); },
         [](CVKLive& e, const char* id, int c) { e.onCloseSpeaker(id, c); }, "s1",
         "Qb::closeSpeaker dId:nope not exist.", "Qb::closeSpeaker wait - ret:"},
        {"openCamera", "openCamera",
         [](IAdaptQb& d, bool k) { return d.openCamera(k ? "c1" : "nope", 0, nullptr, nullptr, nullptr, nullptr); },
         [](CVKLive& e, const char* id, int c) { e.onOpenCamera(id, c); }, "c1", "Qb::openCamera dId:nope not exist.",
         "Qb::openCamera wait - ret:"},
        {"closeCamera", "closeCamera", [](IAdaptQb& d, bool k) { return d.closeCamera(k ? "c1" : "nope"); },
         [](CVKLive& e, const char* id, int c) { e.onCloseCamera(id, c); }, "c1", "Qb::closeCamera dId:nope not exist.",
         "Qb::closeCamera wait - ret:"},
        {"openScreen", "openScreen",
         [](IAdaptQb& d, bool k) { return d.openScreen(k ? "sc1" : "nope", 0, 0, 0, 100, 100, 10); },
         [](CVKLive& e, const char* id, int c) { e.onOpenScreen(id, c); }, "sc1", "Qb::openScreen dId:nope not exist.",
         "Qb::openScreen wait - ret:"},
        {"closeScreen", "closeScreen", [](IAdaptQb& d, bool k) { return d.closeScreen(k ? "sc1" : "nope"); },
         [](CVKLive& e, const char* id, int c) { e.onCloseScreen(id, c); }, "sc1",
         "Qb::closeScreen dId:nope not exist.", "Qb::closeScreen wait - ret:"},
        {"closeWindow", "closeWindow", [](IAdaptQb& d, bool k) { return d.closeWindow(k ? kWindow : kUnknownWindow); },
         [](CVKLive& e, const char* id, int c) { e.onCloseWindow(id, c); }, "w1", "Qb::closeWindow dId:0x55 not exist.",
         "Qb::closeWindow wait - ret:"},
        {"closeMedia", "closeMediaFile", [](IAdaptQb& d, bool k) { return d.closeMedia(k ? kPath : "/nope.mp4"); },
         [](CVKLive& e, const char* id, int c) { e.onCloseMediaFile(id, c); }, kPath,
         "Qb::closeMedia dId:/nope.mp4 not exist.", "Qb::closeMedia wait - dId:/media/lesson.mp4 ret:"},
    };
}

// Puts one or two devices of each kind into the store and lets a case decide how the vendor
// answers: from a thread of its own, inside the call, or not at all. Threads started for answers
// are kept here and must be joined before the engine goes away.
class CVKLiveDoorTest : public RoomEngineTest {
protected:
    // Kinds are single bits: 1 microphone, 2 speaker, 4 camera, 8 screen, 16 window, 32 media
    // file. The lists are scripted at the vendor first and then pulled into the store by one
    // refresh.
    void SetUp() override {
        RoomEngineTest::SetUp();
        SelectVendor();
        VKLiveMerge::MergeDeviceItem window = Item(16, "w1");
        // A window is looked up by the handle in extra, not by its id. Without this value
        // closeWindow and openWindow would not find w1.
        window.extra = static_cast<intptr_t>(kWindow);
        api->SetDevices(1, {Item(1, "m1")});
        api->SetDevices(2, {Item(2, "s1")});
        api->SetDevices(4, {Item(4, "c1"), Item(4, "c2")});
        api->SetDevices(8, {Item(8, "sc1")});
        api->SetDevices(16, {window});
        // 31 is 1+2+4+8+16, the five kinds scripted above. Kind 32 is outside the mask, so the
        // media file is put into the store directly on the next line.
        ASSERT_EQ(0, engine->refreshDeviceLists(31));
        store->addDevice(32, Item(32, kPath));
        // The refresh has itself called the vendor; clearing here lets the cases count calls from
        // zero.
        api->ClearCalls();
    }
    void TearDown() override {
        // The answer threads call into *engine, so they have to end before the base class tears
        // down.
        JoinVendorThreads();
        VKLIVE_COMMON::Settings().Remove(kWaitKey);
        RoomEngineTest::TearDown();
    }
    // The vendor answers each later call of `name` with `code` from a thread of its own.
    void AnswerOnVendorThread(const std::string& name, Raise raise, int code) {
        // The door call still returns to its caller at once from the vendor's side; the answer
        // comes later through raise. The first recorded argument is the device id, which the
        // answer must carry back.
        api->OnCall(name, [this, raise, code](const RecordingMergeApi::Call& call) {
            std::lock_guard<std::mutex> lock(threadsMutex);
            // The id is copied into the thread because call is only a reference handed to this
            // hook, and the thread may run after the hook has returned.
            vendorThreads.emplace_back([this, raise, code, id = call.args.at(0)] { raise(*engine, id.c_str(), code); });
        });
    }
    void Withhold(const std::string& name) {
        // The call is still recorded, but nothing is raised, so the door's wait can end only at
        // its limit.
        api->OnCall(name, [](const RecordingMergeApi::Call&) {});
    }
    // Safe to call repeatedly: the swap leaves the member empty, so a thread is joined once,
    // whether by the case or by TearDown. Joining happens outside the lock so that a hook adding a
    // thread is not held up meanwhile.
    void JoinVendorThreads() {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(threadsMutex);
            threads.swap(vendorThreads);
        }
        for (std::thread& t : threads) t.join();
    }
    // Gives the level of the first captured line that contains the text, or -1 if there is none.
    static int LevelOf(const LogCapture& log, const std::string& part) {
        for (const LogCapture::Line& line : log.Lines()) {
            if (line.text.find(part) != std::string::npos) return line.level;
        }
        return -1;
    }

    // One store serves the whole process, so what a case leaves in it can be seen by the next one.
    CInternalStore* store = CInternalStore::getInstance();
    // Guards vendorThreads, since the hook runs on whichever thread made the door call.
    std::mutex threadsMutex;
    std::vector<std::thread> vendorThreads;
};

TEST_F(CVKLiveDoorTest, UnknownDeviceLogsItsLineAndAsksNoVendor) {
    for (const DoorRow& row : DoorRows()) {
        LogCapture log;
        api->ClearCalls();
        EXPECT_EQ(-1, row.call(door(), false)) << row.name;
        EXPECT_EQ(LOG_ERROR, LevelOf(log, row.notFound)) << row.name;
        // The lookup has to fail before the vendor is involved; a single recorded call here would
        // mean that an unknown id was passed on.
        EXPECT_TRUE(api->Calls().empty()) << row.name;
    }
}

TEST_F(CVKLiveDoorTest, KnownDeviceAnswersTheVendorsCodeFromItsThread) {
    // Each row gets a code of its own, 8 for openMic up to 17 for closeMedia, so an answer left
    // over from an earlier row could not pass for the right one.
    int code = 7;
    for (const DoorRow& row : DoorRows()) {
        ++code;
        AnswerOnVendorThread(row.proxyCall, row.raise, code);
        LogCapture log;
        EXPECT_EQ(code, row.call(door(), true)) << row.name;
        const auto calls = api->CallsOf(row.proxyCall);
        ASSERT_EQ(1u, calls.size()) << row.name;
        EXPECT_EQ(row.knownId, calls[0].args.at(0)) << row.name;
        EXPECT_TRUE(log.Contains(std::string("Qb::") + row.name + " wait +")) << row.name;
        // For the first row this looks for "Qb::openMic wait ret:8": the code returned to the
        // caller is also the one logged.
        EXPECT_TRUE(log.Contains(row.afterPrefix + std::to_string(code))) << row.name;
        // The door may return while the answer thread is still inside the engine's handler, so the
        // thread is joined before the next row starts.
        JoinVendorThreads();
    }
}

TEST_F(CVKLiveDoorTest, WithheldAnswerEndsAtTheLimitAndFreesTheCaller) {
    win::ScopedManualClock clock;
    VKLIVE_COMMON::Settings().SetInt(kWaitKey, 3000);
    for (const DoorRow& row : DoorRows()) {
        Withhold(row.proxyCall);
        LogCapture log;
        // The door call blocks its caller, so it runs on another thread while this one moves the
        // clock.
        auto result = std::async(std::launch::async, [&] { return row.call(door(), true); });
        // The clock may move only once the caller is waiting. Advancing earlier would let the wait
        // start at the later time, and 3000 ms would then no longer be enough.
        ASSERT_TRUE(clock->WaitForBlocked(1)) << row.name;
        // 2999 ms leaves the caller blocked and 1 ms more reaches the limit of 3000, which pins
        // the boundary exactly.
        clock->Advance(2999);
        EXPECT_EQ(std::future_status::timeout, result.wait_for(std::chrono::milliseconds(0))) << row.name;
        clock->Advance(1);
        // These 20 seconds are real time and only bound how long a failing run hangs; the manual
        // clock has already released the caller.
        ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(20))) << row.name;
        EXPECT_EQ(-2, result.get()) << row.name;
        EXPECT_TRUE(log.Contains(std::string(row.afterPrefix) + "-2")) << row.name;
        row.raise(*engine, row.knownId, 0);  // a late answer finds no waiter
    }
}

TEST_F(CVKLiveDoorTest, OpenMediaWhoseAnswerComesInsideTheOpenCallEndsItsWait) {
    constexpr char kNew[] = "/media/new.mp4";
    // Here the answer is raised on the caller's own thread, before openMediaFile has returned. The
    // door must therefore accept an answer before it starts to block; one that began listening
    // after the call would miss it and wait to the limit.
    api->OnCall("openMediaFile",
                [this](const RecordingMergeApi::Call& call) { engine->onOpenMediaFile(call.args.at(0).c_str(), 4); });
    int user = 0;
    // Only the pointer's value matters: the device keeps callbacks and user pointers as integers,
    // and the checks below compare them as such.
    const auto status = reinterpret_cast<NS_VelkanliveSdk::MediaFileStatusCallback>(0x1234);
    LogCapture log;
    EXPECT_EQ(4, door().openMedia(kNew, 1, status, &user));
    EXPECT_TRUE(log.Contains("Qb::openMedia wait - dId:/media/new.mp4 ret:4"));
    ASSERT_EQ(1u, api->CallsOf("openMediaFile").size());
    // SetUp did not register this path, so finding it as kind 32 shows that openMedia added it.
    const CInternalStore::DevicePtr device = store->findDeviceById(kNew);
    ASSERT_TRUE(device);
    EXPECT_EQ(32, device->kind());
    const CDevice::OpenParams params = device->openParams();
    EXPECT_EQ(1, params.mediaFlag);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(status), params.mediaStatusCallback);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&user), params.mediaUser);
}

TEST_F(CVKLiveDoorTest, OpenMediaAnsweredFromTheVendorThreadOrWithoutAPath) {
    AnswerOnVendorThread(
        "openMediaFile", [](CVKLive& e, const char* id, int c) { e.onOpenMediaFile(id, c); }, 0);
    EXPECT_EQ(0, door().openMedia(kPath, 0, nullptr, nullptr));
    JoinVendorThreads();
    api->ClearCalls();
    LogCapture log;
    // A null path is handled like an empty id: the line shows nothing after dId, the result is -1
    // and the vendor is not asked.
    EXPECT_EQ(-1, door().openMedia(nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("Qb::openMedia dId: not exist."));
    EXPECT_TRUE(api->Calls().empty());
}

TEST_F(CVKLiveDoorTest, OpenWindowRegistersAnUnknownHandleThenOpensIt) {
    AnswerOnVendorThread(
        "openWindow", [](CVKLive& e, const char* id, int c) { e.onOpenWindow(id, c); }, 0);
    // 0x7f000000aa is 545460846762 in decimal; that text becomes the new device's id, while the
    // log line keeps the hex form.
    const std::string id = std::to_string(kNewWindow);
    LogCapture log;
    // Expected path: the handle is not found, the window list is fetched once, the second lookup
    // succeeds, and only then is the vendor asked to open.
    EXPECT_EQ(0, door().openWindow(kNewWindow, 1, 25, 10));
    EXPECT_TRUE(log.Contains("Qb::openWindow dId:0x7f000000aa not exist."));
    // The retry line belongs to a second failed lookup, so it must be absent when registration
    // worked.
    EXPECT_FALSE(log.Contains("retry"));
    const auto lists = api->CallsOf("getDeviceList");
    ASSERT_EQ(1u, lists.size());
    EXPECT_EQ("16", lists[0].args.at(0));
    const auto opens = api->CallsOf("openWindow");
    ASSERT_EQ(1u, opens.size());
    // The vendor sees the third door argument, 25, ahead of the second, 1. The last one, 10, is
    // not among the recorded arguments.
    EXPECT_EQ((std::vector<std::string>{id, id, "25", "1"}), opens[0].args);
    const CInternalStore::DevicePtr device = store->findWindowDevice(static_cast<intptr_t>(kNewWindow));
    ASSERT_TRUE(device);
    EXPECT_EQ(id, device->id());
    JoinVendorThreads();

    // A known handle opens its own device without a refresh.
    api->ClearCalls();
    EXPECT_EQ(0, door().openWindow(kWindow, 0, 2, 0));
    EXPECT_TRUE(api->CallsOf("getDeviceList").empty());
    // The vendor is addressed by the stored id, not by the handle's decimal text; the two differ
    // for a window that came from a device list.
    EXPECT_EQ("w1", api->CallsOf("openWindow").at(0).args.at(0));
}

TEST_F(CVKLiveDoorTest, OpenWindowTheStoreStillLacksLogsTheRetryLine) {
    // The vendor lists a window under the handle's decimal text but with another handle, so the registration adds
    // nothing and the handle stays unknown.
    VKLiveMerge::MergeDeviceItem other = Item(16, std::to_string(kNewWindow));
    other.extra = 1;
    api->SetDevices(16, {other});
    LogCapture log;
    EXPECT_EQ(-1, door().openWindow(kNewWindow, 1, 25, 10));
    EXPECT_EQ(LOG_ERROR, LevelOf(log, "Qb::openWindow retry dId:0x7f000000aa not exist."));
    EXPECT_TRUE(api->CallsOf("openWindow").empty());
}

TEST_F(CVKLiveDoorTest, OpensRecordTheirParametersAndCopiesCarryThem) {
    AnswerOnVendorThread(
        "openScreen", [](CVKLive& e, const char* id, int c) { e.onOpenScreen(id, c); }, 0);
    AnswerOnVendorThread(
        "openCamera", [](CVKLive& e, const char* id, int c) { e.onOpenCamera(id, c); }, 0);
    EXPECT_EQ(0, door().openScreen("sc1", 1, 10, 20, 30, 40, 15));
    const auto screens = api->CallsOf("openScreen");
    ASSERT_EQ(1u, screens.size());
    // The four edges reach the vendor as one joined argument.
    EXPECT_EQ("10,20,30,40", screens[0].args.at(1));
    int frameUser = 0;
    int preUser = 0;
    // Different values for the two callbacks and two separate user addresses, so a swapped pair
    // would show up in the checks below.
    const auto frame = reinterpret_cast<NS_VelkanliveSdk::VideoFrameCallback>(0x10);
    const auto pre = reinterpret_cast<NS_VelkanliveSdk::VideoFrameCallback>(0x20);
    EXPECT_EQ(0, door().openCamera("c2", 0, frame, &frameUser, pre, &preUser));

    // Reading the values from a copy rather than from the stored device proves that copyFrom takes
    // the open parameters along.
    CDevice screenCopy;
    screenCopy.copyFrom(*store->findDeviceById("sc1"));
    const CDevice::OpenParams screen = screenCopy.openParams();
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 15}),
              (std::vector<int>{screen.left, screen.top, screen.right, screen.bottom, screen.fps}));
    const CDevice::OpenParams camera = store->findDeviceById("c2")->openParams();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame), camera.frameCallback);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&frameUser), camera.frameUser);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pre), camera.preTreatmentCallback);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&preUser), camera.preTreatmentUser);
}

TEST_F(CVKLiveDoorTest, DeviceListsAndDetailsInTheSdkForm) {
    NS_VelkanliveSdk::DeviceInfo entries[4] = {};
    // count goes in as the room in the array and comes back as the number written: SetUp lists c1
    // and c2, but with room for one only c1 is returned.
    int count = 1;
    EXPECT_EQ(0, door().getDeviceList(4, entries, &count));
    EXPECT_EQ(1, count);
    EXPECT_STREQ("c1", entries[0].id);

    api->SetDevices(2, {});
    count = 4;
    // An empty vendor list is an error that leaves count at the caller's 4, whereas the mixed mask
    // 3 below succeeds and sets count to 0.
    EXPECT_EQ(-2000, door().getDeviceList(2, entries, &count));
    EXPECT_EQ(4, count);

    count = 4;
    EXPECT_EQ(0, door().getDeviceList(3, entries, &count));  // not one kind: nothing listed
    EXPECT_EQ(0, count);

    NS_VelkanliveSdk::DeviceInfo info = {};
    EXPECT_EQ(0, door().getDeviceInfo("sc1", &info));
    EXPECT_STREQ("sc1", info.id);
    EXPECT_EQ(-1, door().getDeviceInfo("nope", &info));
    EXPECT_EQ(-1, door().getDeviceInfo("sc1", nullptr));
}

TEST_F(CVKLiveDoorTest, StreamByDevicesTakesTheFirstVideoAndAudioDevice) {
    // 256 characters fill a field completely and leave no room for a terminating zero.
    const std::string longId(256, 'x');
    store->addDevice(4, Item(4, longId));
    // Lays the ids out as the door expects them, one per 256-byte field. Shorter ids are ended by
    // the zero fill; copy adds no terminator itself.
    const auto fields = [](const std::vector<std::string>& ids) {
        std::vector<char> slots(ids.size() * 256, '\0');
        for (size_t i = 0; i < ids.size(); ++i) ids[i].copy(slots.data() + i * 256, 256);
        return slots;
    };
    struct Row {
        std::vector<std::string> ids;
        int mask;
    };
    // The result adds the kind of the first video device to that of the microphone. {sc1, c1, m1}
    // gives 8+1=9, because the camera comes after the screen; {w1, path} gives 16, not 48. A
    // speaker counts for nothing, and empty or unknown ids are skipped.
    const std::vector<Row> rows = {
        {{"m1", "c1", "c2"}, 5}, {{"s1"}, 0}, {{"", "zz", "c2"}, 4}, {{"sc1", "c1", "m1"}, 9},
        {{"w1", kPath}, 16},     {{}, 0},     {{"m1", longId}, 5},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // The buffer ends where the last field ends: a field without a zero is not read past.
        const std::vector<char> slots = fields(rows[i].ids);
        // An empty vector's data() may be null; the literal keeps the zero-count row apart from
        // the null-pointer check after the loop.
        const char* data = slots.empty() ? "" : slots.data();
        EXPECT_EQ(rows[i].mask, door().getStreamByDevices(data, static_cast<unsigned>(rows[i].ids.size()))) << i;
    }
    EXPECT_EQ(0, door().getStreamByDevices(nullptr, 3));
}

TEST_F(CVKLiveDoorTest, StreamNameAnswersFromThePushKindMap) {
    EXPECT_EQ(nullptr, door().getStreamName(5));
    CVKLiveTestAccess::SetPushKind(*engine, 5, "key5");
    EXPECT_STREQ("key5", door().getStreamName(5));
    // The lookup is by the exact kind: 4 is a bit of 5, yet it finds nothing.
    EXPECT_EQ(nullptr, door().getStreamName(4));
}

TEST_F(CVKLiveDoorTest, JoinInsideTheVendorRoomOnlyRemovesThePulledStreams) {
    live().setRoomHandler(&roomHandler);
    CVKLiveTestAccess::SetRoomIds(*engine, "R1", "me", "anchor");
    CVKLiveTestAccess::SetRoom(*engine, 2, 0, 0);
    CVKLiveTestAccess::SetInMergeRoom(*engine, true);
    // The store is the process's: streams other cases left are taken out first.
    while (store->findStream([](const VKLIVE_INTER::CStream& s) { return !s.isPush(); }, true)) {
    }
    VKLIVE_INTER::PullStreamInfo info;
    info.sid = 501;
    info.uid = "u2";
    ASSERT_TRUE(store->updateStream(info, true));
    door().startJoin2Anchor();
    EXPECT_EQ(std::vector<std::string>{"streams:2:1"}, roomHandler.log.Events());
    EXPECT_EQ(1, CVKLiveTestAccess::Role(*engine));
    // Already inside the vendor room, the join must not enter it a second time.
    EXPECT_TRUE(api->CallsOf("EnterRoom").empty());
    // Takes stream 501 out of the shared store in case it is still there, so it cannot reach
    // another case.
    store->findStream([](const VKLIVE_INTER::CStream& s) { return s.idText() == "501"; }, true);
}

TEST_F(CVKLiveDoorTest, JoinOutsideTheVendorRoomEntersItOrEndsWithItsLine) {
    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    business->reset();
    // The 42 comes back as mrId in the enter line checked below.
    CVKLiveTestAccess::SetRoom(*engine, 2, 0, 0, 42);
    {
        LogCapture log;
        // After reset the business client has no merge type, so the join fails at once and no
        // EnterRoom goes out.
        EXPECT_FALSE(door().startJoin2Anchor());
        EXPECT_TRUE(log.Contains("startJoin2Anchor enter rtc failed"));
        EXPECT_EQ(1, CVKLiveTestAccess::Role(*engine));
        EXPECT_TRUE(api->CallsOf("EnterRoom").empty());
    }
    // The only thing changed between the two halves; with a merge type set, the same call gets as
    // far as the vendor.
    business->setRoomMergeType(2);
    {
        LogCapture log;
        // True means only that the entry was requested. EnterRoom is still pending, and its
        // outcome arrives later through the vendor's answer.
        EXPECT_TRUE(door().startJoin2Anchor());
        EXPECT_TRUE(log.Contains("startPublish merge.enterRoom mrId:42"));
        ASSERT_EQ(1u, api->Pending("EnterRoom"));
        EXPECT_EQ(1, CVKLiveTestAccess::Role(*engine));
        onair_test::RoomEngineHarness::OnVendorThread([&] { api->Complete("EnterRoom", -5, "refused"); });
        // The refusal, -5, turns the role from 1 back to 2 and writes the same line as the
        // immediate failure.
        EXPECT_EQ(2, CVKLiveTestAccess::Role(*engine));
        EXPECT_TRUE(log.Contains("startJoin2Anchor enter rtc failed"));
    }
    business->reset();
}

}  // namespace
