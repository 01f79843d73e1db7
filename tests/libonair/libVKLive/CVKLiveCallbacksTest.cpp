// The room engine's side of the vendor callbacks over a scripted adapter: device results into the store, waiters
// and the device handler; device changes; rooms and the pending leave; side information; publish completions; raw
// frames handed on without copying.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libVKLive/PullStreamInfo.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"

namespace {

using onair_test::LogCapture;
using onair_test::RoomEngineTest;
using VKLiveMerge::IMergeCallback;

using Result = void (IMergeCallback::*)(const char*, int);

// Calls the room engine's vendor callbacks directly and checks what reaches the store, a waiting
// caller, the handlers and the log. Device results are looked up by id in the process-wide
// CInternalStore, change the device's state and fill its wait slot; room, publish and side
// information callbacks go to the handler or to a stored completion. Because the store outlives a
// test, the tests replace its devices and take out the streams they add. The frame tests fetch the
// functions that the engine installed in the scripted adapter and call them as the vendor would.
// Each row here ties a callback to its direction and device kind.
struct ResultRow {
    const char* name;
    Result entry;
    bool open;
    int kind;
};

// Five kinds with an open and a close each: 1 microphone, 2 speaker, 4 camera, 8 screen and 16
// window. The callbacks themselves carry no kind, so the engine has to supply the one in the row.
const ResultRow kResults[] = {
    {"onOpenCamera", &IMergeCallback::onOpenCamera, true, 4},
    {"onCloseCamera", &IMergeCallback::onCloseCamera, false, 4},
    {"onOpenMic", &IMergeCallback::onOpenMic, true, 1},
    {"onCloseMic", &IMergeCallback::onCloseMic, false, 1},
    {"onOpenSpeaker", &IMergeCallback::onOpenSpeaker, true, 2},
    {"onCloseSpeaker", &IMergeCallback::onCloseSpeaker, false, 2},
    {"onOpenScreen", &IMergeCallback::onOpenScreen, true, 8},
    {"onCloseScreen", &IMergeCallback::onCloseScreen, false, 8},
    {"onOpenWindow", &IMergeCallback::onOpenWindow, true, 16},
    {"onCloseWindow", &IMergeCallback::onCloseWindow, false, 16},
};

class CVKLiveCallbacksTest : public RoomEngineTest {};

// Each row prepares the state that a request would leave, 6 for an open and 4 for a close, and
// then lets the vendor's result complete it to 2 or 0.
TEST_F(CVKLiveCallbacksTest, OpenAndCloseResultsUpdateTheStoreWakeTheWaiterAndReachTheHandler) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    live().setDeviceHandler(&deviceHandler);
    for (const ResultRow& row : kResults) {
        SCOPED_TRACE(row.name);
        // Each row uses the id "d1" with its own kind, so the device of the row before has to go
        // first.
        ClearStoreDevices();
        deviceHandler.log.Clear();
        store->setDeviceList(row.kind, {Item(row.kind, "d1")});
        auto device = store->findDeviceById("d1");
        ASSERT_TRUE(device);
        // A close can be requested only from the open state, so the device is first opened with a
        // request and a successful result.
        if (!row.open) {
            store->openDevice(row.kind, "d1", 1, -1);
            store->openDevice(row.kind, "d1", 0, 0);
        }
        (row.open ? store->openDevice(row.kind, "d1", 1, -1) : store->closeDevice(row.kind, "d1", 1, -1));
        // The slot must be armed before the callback; a signal without a slot is dropped and the
        // wait below would give -2.
        device->resetWait();
        OnVendorThread([&] { (engine.get()->*row.entry)("d1", 0); });
        // A limit of 0 does not wait for a late signal, so the value must already be there. The 0
        // is the vendor's result code; a missing signal would give -2.
        EXPECT_EQ(0, device->wait(0));
        EXPECT_EQ(row.open ? 2 : 0, device->state());
        const std::string expected = std::string(row.open ? "open:" : "close:") + std::to_string(row.kind) + ":d1:0";
        EXPECT_EQ(std::vector<std::string>{expected}, deviceHandler.log.Events());
    }
}

TEST_F(CVKLiveCallbacksTest, AResultWithoutADeviceHandlerLogsAndAnUnknownIdCallsNothing) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    store->setDeviceList(1, {Item(1, "m1")});
    auto mic = store->findDeviceById("m1");
    // Leads the microphone to state 4 (open request, result, closing request), so that the close
    // result has something to complete.
    store->openDevice(1, "m1", 1, -1);
    store->openDevice(1, "m1", 0, 0);
    store->closeDevice(1, "m1", 1, -1);
    mic->resetWait();
    LogCapture log;
    // The handler is not set yet. State and waiter must be served all the same, and the log shows
    // the missing handler as (nil).
    engine->onCloseMic("m1", 0);
    EXPECT_EQ(0, mic->wait(0));
    EXPECT_EQ(0, mic->state());
    EXPECT_EQ(1u, log.Count("merge.onCloseDevice t:1 dId:m1 ec:0 cb:(nil)"));

    live().setDeviceHandler(&deviceHandler);
    // Armed again so that the last check means something: a result for "ghost" that wrongly
    // signalled this device would put its code into the slot.
    mic->resetWait();
    engine->onOpenCamera("ghost", 3);
    EXPECT_TRUE(log.Contains("merge.open device(4/ghost) not exist. ec:3"));
    engine->onCloseWindow("ghost", 0);
    EXPECT_TRUE(log.Contains("merge.close device(16/ghost) not exist. ec:0"));
    // For an unknown id the engine logs the kind, id and code and stops there, although a handler
    // is set now.
    EXPECT_EQ(0u, deviceHandler.log.Count());
    EXPECT_EQ(-2, mic->wait(0));  // not woken: times out at once
}

// The vendor's states 0, 1 and 2 are reported as 1, 2 and 3, and another value such as 7 as 0. The
// first two, added and removed, also replace the store's list of that kind with the vendor's.
TEST_F(CVKLiveCallbacksTest, DeviceChangeMapsTheStateAndRefreshesOnlyForAddedAndRemoved) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    live().setDeviceHandler(&deviceHandler);
    SelectVendor();
    store->setDeviceList(4, {Item(4, "old")});
    // The vendor's list and the store's have no id in common, so finding "c2" or "old" tells
    // whether the store was refreshed.
    api->SetDevices(4, {Item(4, "c1"), Item(4, "c2")});
    struct Row {
        int vendorState;
        int reported;
        bool refreshed;
    };
    for (const Row& row : {Row{2, 3, false}, Row{7, 0, false}, Row{0, 1, true}, Row{1, 2, true}}) {
        SCOPED_TRACE(row.vendorState);
        // Puts the old list back for each row, since a row that refreshes has replaced it.
        store->setDeviceList(4, {Item(4, "old")});
        deviceHandler.log.Clear();
        OnVendorThread([&] { engine->onDeviceChange("c1", 4, row.vendorState); });
        // Skips the first seven characters of the event, so that the id, kind and reported state
        // are compared. The at(0) throws if the handler was not called.
        EXPECT_EQ(std::vector<std::string>{"c1:4:" + std::to_string(row.reported)},
                  std::vector<std::string>{deviceHandler.log.Events().at(0).substr(7)});
        EXPECT_EQ(row.refreshed, store->findDeviceById("c2") != nullptr);
        EXPECT_EQ(!row.refreshed, store->findDeviceById("old") != nullptr);
    }
    api->SetDevices(4, {});
    engine->onDeviceChange("c1", 4, 1);  // an empty list replaces the store's too
    EXPECT_EQ(nullptr, store->findDeviceById("c1"));
}

// A failed entry clears the user id and leaves the flag unset, while code 0 sets the flag. An exit
// reaches the handler in both cases below, but the flag is cleared only when a leave is pending,
// even if the exit's code is a failure.
TEST_F(CVKLiveCallbacksTest, VendorRoomsSetAndClearTheFlagAndRunThePendingLeave) {
    live().setRoomHandler(&roomHandler);
    SelectVendor();
    CVKLiveTestAccess::SetUserId(*engine, "u1");
    engine->onEnterRoom(5);
    EXPECT_FALSE(engine->isInMergeRoom());
    EXPECT_EQ("", CVKLiveTestAccess::UserId(*engine));
    engine->onEnterRoom(0);
    EXPECT_TRUE(engine->isInMergeRoom());

    engine->onExitRoom(0);  // no leave pending: the flag stays
    EXPECT_TRUE(engine->isInMergeRoom());

    std::vector<std::string> leaves;
    // The vector and the engine are captured by reference, so the function must run before this
    // test ends; the exit below consumes it.
    CVKLiveTestAccess::SetMergeExitRoom(*engine, [&](int code, const std::string& text) {
        leaves.push_back(std::to_string(code) + ":" + text);
        EXPECT_FALSE(CVKLiveTestAccess::HasMergeExitRoom(*engine));  // moved out before it runs
    });
    OnVendorThread([&] { engine->onExitRoom(4); });
    EXPECT_FALSE(engine->isInMergeRoom());
    EXPECT_EQ(std::vector<std::string>{"4:failed"}, leaves);
    EXPECT_EQ((std::vector<std::string>{"enter:5:failed", "enter:0:success", "leave:0:success", "leave:4:failed"}),
              roomHandler.log.Events());
}

// The limit concerns the log alone: of 20 bytes the log shows 16, while the handler receives all
// 20, seen as 40 hex digits.
TEST_F(CVKLiveCallbacksTest, SideInformationIsCopiedAndLoggedAtMostSixteenBytes) {
    live().setRoomHandler(&roomHandler);
    LogCapture log;
    const uint8_t four[] = {0x01, 0xAB, 0x00, 0xFF};
    engine->onRecvCustem("s1", four, 4);
    EXPECT_TRUE(log.Contains("merge.onRecvCustem id:s1 cb:"));
    EXPECT_TRUE(log.Contains(" data:4/01AB00FF"));
    std::vector<uint8_t> long20(20, 0x11);
    engine->onRecvCustem("s1", long20.data(), 20);
    // Each byte 0x11 prints as two ones, so 16 bytes give 32 of them. The next check looks for 34,
    // which would be a seventeenth byte.
    EXPECT_TRUE(log.Contains(" data:20/" + std::string(32, '1')));
    EXPECT_FALSE(log.Contains(std::string(34, '1')));
    // No data, a length of 0 and a negative length are dropped before the handler, so the list
    // below holds the first two calls only.
    engine->onRecvCustem("s1", nullptr, 4);
    engine->onRecvCustem("s1", four, 0);
    engine->onRecvCustem("s1", four, -3);
    EXPECT_EQ((std::vector<std::string>{"sei:s1:4:10:01AB00FF", "sei:s1:20:10:" + std::string(40, '1')}),
              roomHandler.log.Events());
}

// A completion is found by the stream's id as text and used up by its first result. Each result is
// sent twice here, yet start and stop appear once, with code 0 worded "success" and 3 worded
// "failed".
TEST_F(CVKLiveCallbacksTest, PublishResultsFireTheStoresOneShotCompletions) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    auto info = std::make_shared<VKLIVE_INTER::PushStreamInfo>();
    info->streamId = 9101;
    info->streamName = "pub9101";
    // The stream must be in the store before the completions are set, because they are attached to
    // the record found there.
    ASSERT_TRUE(store->updateStream(info, true));
    auto stream = store->findStream("9101", true);
    ASSERT_TRUE(stream);
    std::vector<std::string> seen;
    store->setStartPublishCb(stream, [&](int code, const std::string& word) {
        seen.push_back("start:" + std::to_string(code) + ":" + word);
    });
    store->setStopPublishCb(stream, [&](int code, const std::string& word) {
        seen.push_back("stop:" + std::to_string(code) + ":" + word);
    });
    OnVendorThread([&] {
        engine->onStartPublish("9101", "info", 0);
        engine->onStartPublish("9101", "info", 0);
        engine->onStopPublish("9101", 3);
        engine->onStopPublish("9101", 3);
    });
    EXPECT_EQ((std::vector<std::string>{"start:0:success", "stop:3:failed"}), seen);
    // Takes the stream out of the process-wide store, so that later tests do not find it.
    store->updateStream(info, false);
}

TEST_F(CVKLiveCallbacksTest, DisconnectReachesTheLiveHandler) {
    live().setLiveHandler(&liveHandler);
    LogCapture log;
    engine->onDisconnect();
    EXPECT_TRUE(log.Contains("merge.disconnect"));
    EXPECT_EQ(std::vector<std::string>{"disconnect"}, liveHandler.log.Events());
}

// ---- raw frames ----

class CVKLiveFramesTest : public RoomEngineTest {
protected:
    // The order matters: the base fixture makes the engine, a vendor must be chosen before its
    // initialisation can finish, and only then are there frame functions for Call to fetch.
    void SetUp() override {
        RoomEngineTest::SetUp();
        SelectVendor();
        CVKLiveTestAccess::FinishVendorInit(*engine, 0);  // installs the frame functions
    }
    // The time stamp holds 7 in its upper 32 bits and 5 in its lower, so a test can see each half
    // arrive separately. The data pointer refers to the fixture's own array.
    VKLiveMerge::MergeVideoFrame Frame() {
        VKLiveMerge::MergeVideoFrame f;
        f.format = 2;
        f.size = 6;
        f.width = 640;
        f.height = 360;
        f.timeStamp = (int64_t{7} << 32) | 5;
        f.data = pixels;
        return f;
    }
    // Fetches the function and user pointer given to the named setter and calls the function as
    // the vendor would. A function that was not installed fails the test and gives -1 instead of a
    // call through null.
    int Call(const std::string& setter, const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame) {
        auto [fn, user] = api->FrameCallback(setter);
        EXPECT_NE(nullptr, fn) << setter;
        return fn != nullptr ? fn(id, kind, frame, user) : -1;
    }
    // A member, so that its address stays valid for the whole test and can be compared with the
    // pointer a handler received.
    uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
};

TEST_F(CVKLiveFramesTest, LocalFramesArriveWithoutACopyAndTheirWordsRearranged) {
    live().setDeviceHandler(&deviceHandler);
    VKLiveMerge::MergeVideoFrame frame = Frame();
    Call("SetLocalVideoCallback", "c1", 4, &frame);
    Call("SetLocalAudioCallback", "m1", 1, &frame);
    Call("SetLocalVideoCallback", "x", 64, &frame);
    Call("SetLocalVideoCallback", "c1", 4, nullptr);
    const auto frames = deviceHandler.Frames();
    // Four calls give three frames, because the call with a null frame is dropped. The one with
    // kind 64 is still delivered, but with kind 0.
    ASSERT_EQ(3u, frames.size());
    const VKLIVE::EngineVideoFrame& v = frames[0].video;
    EXPECT_EQ("localVideo", frames[0].entry);
    EXPECT_EQ(4, frames[0].kind);
    EXPECT_EQ("c1", frames[0].id);
    EXPECT_EQ(2, v.format);
    EXPECT_EQ(640, v.width);
    EXPECT_EQ(360, v.height);
    EXPECT_EQ(0, v.zero);
    // The lower half of the time stamp comes first: 5 from the low 32 bits, then 7 from the high
    // ones.
    EXPECT_EQ(5, v.vendorWord1);
    EXPECT_EQ(7, v.vendorWord2);
    EXPECT_EQ(6, v.length);
    EXPECT_EQ(pixels, v.data);  // the whole 64-bit pointer, no copy
    // Audio arrives in the same vendor record as video, and its fields are taken by position:
    // format becomes first, size second, width third and height fourth.
    const VKLIVE::EngineAudioFrame& a = frames[1].audio;
    EXPECT_EQ("localAudio", frames[1].entry);
    EXPECT_EQ(1, frames[1].kind);
    EXPECT_EQ(640, a.third);
    EXPECT_EQ(360, a.fourth);
    EXPECT_EQ(2, a.first);
    EXPECT_EQ(6, a.second);
    EXPECT_EQ(pixels, a.data);
    EXPECT_EQ(0, a.zero);
    EXPECT_EQ(5, a.fifth);
    EXPECT_EQ(7, a.sixth);
    EXPECT_EQ(0, frames[2].kind);  // a kind outside the six bits
}

TEST_F(CVKLiveFramesTest, PreprocessFramesGoOnlyInAdaptModeAndWarnOtherwise) {
    live().setDeviceHandler(&deviceHandler);
    live().openCamera("c1", 0);  // the proxy hands the preview pair on with each camera open
    VKLiveMerge::MergeVideoFrame frame = Frame();
    LogCapture log;
    // Outside adapt mode the frame is dropped with one log line that names the device and kind,
    // even though a handler is set.
    Call("SetPreVideoCallback", "c1", 4, &frame);
    EXPECT_EQ(1u, log.Count("video data preprocess dId:c1 t:4"));
    EXPECT_TRUE(deviceHandler.Frames().empty());
    // The mode takes effect with the camera already open; no second openCamera is needed before
    // the next frame is handed on.
    live().setAdaptMode(1);
    EXPECT_TRUE(CVKLiveTestAccess::AdaptMode(*engine));
    Call("SetPreVideoCallback", "c1", 4, &frame);
    ASSERT_EQ(1u, deviceHandler.Frames().size());
    EXPECT_EQ("preprocess", deviceHandler.Frames()[0].entry);
    EXPECT_EQ(pixels, deviceHandler.Frames()[0].video.data);
}

// The stream id leads to the user in the store. Video kind 4 is reported as 1 and 8 as 2, and the
// audio frame as 6; a stream the store does not know still gets its frame through, with an empty
// user.
TEST_F(CVKLiveFramesTest, RemoteFramesCarryTheStreamsUserOrAnEmptyOne) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    VKLIVE_INTER::PullStreamInfo pull;
    pull.uid = "g";
    pull.sid = 9208;
    ASSERT_TRUE(store->updateStream(pull, true));
    VKLiveMerge::MergeVideoFrame frame = Frame();
    Call("SetRemoteVideoCallback", "9208", 4, &frame);  // no handler: nothing
    live().setDeviceHandler(&deviceHandler);
    Call("SetRemoteVideoCallback", "9208", 4, &frame);
    Call("SetRemoteAudioCallback", "9208", 1, &frame);
    Call("SetRemoteVideoCallback", "unknown", 8, &frame);
    const auto frames = deviceHandler.Frames();
    // Three frames from four calls, since the first came before the handler was set and is not
    // kept for later.
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ("g", frames[0].userId);
    EXPECT_EQ(1, frames[0].kind);
    EXPECT_EQ("9208", frames[0].id);
    EXPECT_EQ("remoteAudio", frames[1].entry);
    EXPECT_EQ(6, frames[1].kind);
    EXPECT_EQ(pixels, frames[1].audio.data);
    EXPECT_EQ("", frames[2].userId);
    EXPECT_EQ(2, frames[2].kind);
    store->updateStream(pull, false);
}

}  // namespace
