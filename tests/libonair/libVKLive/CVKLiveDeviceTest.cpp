// The room engine's device operations on the vendor road over a scripted adapter: what reaches the proxy, the
// store's request marks, the log lines, the device lists and the answers without a selected vendor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"

namespace {

using onair_test::LogCapture;
using onair_test::RoomEngineTest;

// Recorded arguments hold handles as decimal text, while the log prints them with %p. kView, for
// example, becomes 545460846608 here.
std::string Ptr(uintptr_t p) { return std::to_string(p); }

// The adapter's calls without the preview pair, which the proxy hands on after every camera open.
std::vector<std::string> VendorCalls(const onair_test::RecordingMergeApi& api) {
    std::vector<std::string> names;
    for (const std::string& name : api.CallNames()) {
        // The remaining names keep their order, so callers can compare whole sequences of calls.
        if (name != "SetPreVideoCallback") names.push_back(name);
    }
    return names;
}

// Both handles need more than 32 bits, so one cut short on its way to the proxy would fail the
// comparison: kView would shrink to 16.
constexpr uintptr_t kView = 0x7f00000010;
constexpr uintptr_t kWindow = 0x7f00000099;

// One engine operation with the call it should cause. All results are widened to int64_t so that
// operations returning an int, a bool or nothing fit one table; those without a result of interest
// answer 0 through the comma operator.
struct Row {
    const char* name;
    std::function<int64_t(VKLIVE::IVKLive&)> call;
    const char* proxyCall;  // "" none
    // An empty list means that the arguments are not compared, not that there must be none.
    std::vector<std::string> args;
    int64_t scripted;  // what the proxy answers
    // Can differ from scripted: openSysAccompany has the proxy answer 1, but its lambda discards
    // any result and gives 0.
    int64_t answer;    // what the engine answers
    // A part of the line is enough, so some rows stop before a value, as openCamera does after
    // view:.
    std::string log;
};

class CVKLiveDeviceTest : public RoomEngineTest {};

TEST_F(CVKLiveDeviceTest, OperationsReachTheProxyWithTheirLinesByTable) {
    // The first four numbers are the region, seen as 1,2,3,4 in the recorded call and as
    // <(1,2),(3,4)> in the log.
    const VKLIVE::CaptureArea area{1, 2, 3, 4, 15, 0};
    char viewText[32];
    // The text of %p depends on the platform's library, so the expected handle is formatted at run
    // time instead of being written out.
    std::snprintf(viewText, sizeof viewText, "%p", reinterpret_cast<void*>(kView));
    const std::string view = viewText;
    // The volume calls share one proxy method, told apart by the device kind in the second
    // argument: 1 for microphones, 2 for speakers. A null region arrives as 0,0,0,0 and a null
    // path as (null). The camera row expects 0 at the proxy although a view is passed in, while
    // the screen and window rows expect the view itself.
    const std::vector<Row> rows = {
        {"openMic", [](auto& e) { return e.openMic("m1"), 0; }, "openMic", {"m1"}, 0, 0, "openMic id:m1"},
        {"closeMic", [](auto& e) { return e.closeMic("m1"), 0; }, "closeMic", {"m1"}, 0, 0, "closeMic id:m1"},
        {"openSpeaker",
         [](auto& e) { return e.openSpeaker("s1"), 0; },
         "openSpeaker",
         {"s1"},
         0,
         0,
         "openSpeaker id:s1"},
        {"closeSpeaker",
         [](auto& e) { return e.closeSpeaker("s1"), 0; },
         "closeSpeaker",
         {"s1"},
         0,
         0,
         "closeSpeaker id:s1"},
        {"openCamera",
         [](auto& e) { return e.openCamera("c1", kView), 0; },
         "openCamera",
         {"c1", "0"},
         0,
         0,
         "openCamera id:c1 view:"},
        {"closeCamera",
         [](auto& e) { return e.closeCamera("c1"), 0; },
         "closeCamera",
         {"c1"},
         0,
         0,
         "closeCamera id:c1"},
        {"openScreen without a region",
         [](auto& e) { return e.openScreen("d1", kView, nullptr), 0; },
         "openScreen",
         {"d1", "0,0,0,0", Ptr(kView)},
         0,
         0,
         "openScreen id:d1 view:" + view + " param:(nil)"},
        {"openScreen with a region",
         [&](auto& e) { return e.openScreen("d1", kView, &area), 0; },
         "openScreen",
         {"d1", "1,2,3,4", Ptr(kView)},
         0,
         0,
         "openScreen id:d1 view:" + view + " args.rc:<(1,2),(3,4)>"},
        {"closeScreen",
         [](auto& e) { return e.closeScreen("d1"), 0; },
         "closeScreen",
         {"d1"},
         0,
         0,
         "closeScreen id:d1"},
        {"openWindow",
         [&](auto& e) { return e.openWindow("w1", kWindow, 2, kView, &area), 0; },
         "openWindow",
         {"w1", Ptr(kWindow), "2", Ptr(kView)},
         0,
         0,
         "openWindow id:w1 view:" + view + " param:"},
        {"closeWindow",
         [](auto& e) { return e.closeWindow("w1"), 0; },
         "closeWindow",
         {"w1"},
         0,
         0,
         "closeWindow id:w1"},
        {"getMicVolume",
         [](auto& e) { return int64_t{e.getMicVolume("m1")}; },
         "getDeviceVolume",
         {"m1", "1"},
         42,
         42,
         "get Mic Volume id:m1 volume:42"},
        {"setMicVolume",
         [](auto& e) { return int64_t{e.setMicVolume("m1", 30)}; },
         "setDeviceVolume",
         {"m1", "1", "30"},
         5,
         5,
         "set Mic Volume id:m1 volume:30"},
        {"muteMic",
         [](auto& e) { return int64_t{e.muteMic("m1", true)}; },
         "muteMic",
         {"m1", "1"},
         1,
         1,
         "mute Mic id:m1 mute:1"},
        {"getSpeakerVolume",
         [](auto& e) { return int64_t{e.getSpeakerVolume("s1")}; },
         "getDeviceVolume",
         {"s1", "2"},
         17,
         17,
         "get Speaker Volume id:s1 volume:17"},
        {"setSpeakerVolume",
         [](auto& e) { return int64_t{e.setSpeakerVolume("s1", 9)}; },
         "setDeviceVolume",
         {"s1", "2", "9"},
         0,
         0,
         "set Speaker Volume id:s1 volume:9"},
        {"muteSpeaker",
         [](auto& e) { return e.muteSpeaker("s1", true), 0; },
         "",
         {},
         0,
         0,
         "mute Speaker id:s1 mute:1"},
        {"openSysAccompany",
         [](auto& e) { return e.openSysAccompany(nullptr), 0; },
         "openSystemAccompany",
         {"(null)"},
         1,
         0,
         "openSysAccompany path:"},
        {"closeSysAccompany",
         [](auto& e) { return int64_t{e.closeSysAccompany()}; },
         "closeSystemAccompany",
         {},
         1,
         1,
         "closeSysAccompany"},
        {"setSysAccompanyVolume",
         [](auto& e) { return int64_t{e.setSysAccompanyVolume(7)}; },
         "setSystemAccompanyVolume",
         {"7"},
         1,
         1,
         "setSysAccompany volume:7"},
    };
    // Needed before the loop: without a selected vendor the proxy gives answers of its own and the
    // adapter records nothing.
    SelectVendor();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the calls of the row before, and for the first row those of the set-up, so that
        // index 0 below belongs to this row.
        api->ClearCalls();
        if (row.proxyCall[0] != '\0') api->ScriptResult(row.proxyCall, row.scripted);
        LogCapture log;
        EXPECT_EQ(row.answer, row.call(live()));
        EXPECT_TRUE(log.Contains(row.log)) << row.log;
        // muteSpeaker is the row that only writes its log line; nothing may reach the adapter.
        if (row.proxyCall[0] == '\0') {
            EXPECT_TRUE(api->Calls().empty());
            continue;
        }
        // Stops the test before the list is indexed if the call is missing. The filtered list is
        // compared here but the full one is read below; index 0 is still the operation, because
        // the preview call comes after the camera open.
        ASSERT_EQ(std::vector<std::string>{row.proxyCall}, VendorCalls(*api));
        if (!row.args.empty()) {
            EXPECT_EQ(row.args, api->Calls()[0].args);
        }
    }
}

TEST_F(CVKLiveDeviceTest, RequestsMarkKnownDevicesAndStillAskTheVendorForUnknownOnes) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    // The store is filled by hand, so m1 and c1 are known before any request, while ghost is not.
    store->setDeviceList(1, {Item(1, "m1")});
    store->setDeviceList(4, {Item(4, "c1")});
    SelectVendor();
    live().openMic("m1");
    EXPECT_EQ(6, store->findDeviceById("m1")->state());  // opening
    live().openCamera("c1", 0);
    EXPECT_EQ(6, store->findDeviceById("c1")->state());
    // There is no entry to mark for this id, yet the request must still go to the vendor.
    live().openMic("ghost");
    EXPECT_EQ((std::vector<std::string>{"openMic", "openCamera", "openMic"}), VendorCalls(*api));
    // Index 1 is the second openMic; the first was for m1.
    EXPECT_EQ(std::vector<std::string>{"ghost"}, api->CallsOf("openMic")[1].args);
    // Reports the open as finished with code 0, so the close that follows does not start from a
    // request still pending.
    engine->onOpenMic("m1", 0);
    live().closeMic("m1");
    EXPECT_EQ(4, store->findDeviceById("m1")->state());  // closing
}

TEST_F(CVKLiveDeviceTest, WithoutASelectedVendorEachCallTakesTheProxysAnswer) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    store->setDeviceList(4, {Item(4, "c1")});
    store->setDeviceList(2, {Item(2, "s1")});
    // SelectVendor is not called in this test, so the engine is set as the proxy's callback by
    // hand; the failed camera open reported below comes back through it.
    CVKLiveTestAccess::Proxy(*engine).setCallback(engine.get());
    // Forgets what set-up recorded, so that the empty list checked later speaks for this test's
    // calls alone.
    api->ClearCalls();
    live().setDeviceHandler(&deviceHandler);
    EXPECT_EQ(-1, live().getMicVolume("m1"));
    EXPECT_EQ(-1, live().setSpeakerVolume("s1", 3));
    EXPECT_FALSE(live().muteMic("m1", true));
    EXPECT_FALSE(live().closeSysAccompany());
    live().openCamera("c1", 0);
    live().openSpeaker("s1");
    // Only the camera open is answered with an event, carrying kind 4, the id and -1; openSpeaker
    // produces none.
    EXPECT_EQ(std::vector<std::string>{"open:4:c1:-1"}, deviceHandler.log.Events());
    EXPECT_TRUE(api->Calls().empty());
    int count = 8;
    VKLIVE::DeviceEntry entries[8];
    EXPECT_EQ(-2000, live().getDeviceList(4, entries, &count));
    // A failed call leaves the caller's count as it was, so it must not be read as a number of
    // filled entries.
    EXPECT_EQ(8, count);
}

TEST_F(CVKLiveDeviceTest, DeviceListsRefreshEveryAskedKindAndCopyThemInKindOrder) {
    SelectVendor();
    api->SetDevices(4, {Item(4, "c1", "cam one"), Item(4, "c2"), Item(4, "c3")});
    VKLIVE::DeviceEntry entries[8];
    // The count works both ways: capacity of the array on the way in, number of entries written on
    // the way out.
    int count = 8;
    EXPECT_EQ(0, live().getDeviceList(4, entries, &count));
    EXPECT_EQ(3, count);
    EXPECT_STREQ("c1", entries[0].id);
    EXPECT_STREQ("cam one", entries[0].name);
    EXPECT_EQ(4, entries[0].kind);

    api->SetDevices(1, {Item(1, "m1"), Item(1, "m2")});
    count = 4;
    // The mask is 5, and two microphones plus three cameras make five devices for four places, so
    // c3 is left out without an error.
    EXPECT_EQ(0, live().getDeviceList(1 | 4, entries, &count));
    ASSERT_EQ(4, count);  // capacity full: microphones, then cameras
    EXPECT_STREQ("m1", entries[0].id);
    EXPECT_STREQ("m2", entries[1].id);
    EXPECT_STREQ("c1", entries[2].id);
    EXPECT_STREQ("c2", entries[3].id);

    // An adapter with no cameras makes the call fail with -2000 instead of succeeding with a count
    // of 0.
    api->SetDevices(4, {});
    count = 8;
    EXPECT_EQ(-2000, live().getDeviceList(4, entries, &count));
    EXPECT_EQ(8, count);

    VKLIVE::DeviceEntry info;
    // m2 is still known from the earlier refresh of kind 1; the failed camera refresh did not
    // remove it.
    EXPECT_EQ(0, live().getDeviceInfo("m2", &info));
    EXPECT_STREQ("m2", info.id);
    EXPECT_EQ(-1, live().getDeviceInfo("nobody", &info));
}

TEST_F(CVKLiveDeviceTest, ARefreshStopsAtTheFirstKindWithoutDevices) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    store->setDeviceList(4, {Item(4, "old")});
    SelectVendor();
    api->SetDevices(4, {Item(4, "new")});
    // Kind 1 comes first and has no devices, so the refresh ends there. Cameras are not reached,
    // and the store keeps old although the adapter already offers new.
    EXPECT_EQ(-2000, engine->refreshDeviceLists(1 | 4));
    EXPECT_NE(nullptr, store->findDeviceById("old"));
    EXPECT_EQ(nullptr, store->findDeviceById("new"));
    // Bit 32 has no devices set either, but it does not make the refresh fail.
    EXPECT_EQ(0, engine->refreshDeviceLists(4 | 32));
    EXPECT_NE(nullptr, store->findDeviceById("new"));
    // An empty mask asks for nothing and counts as success.
    EXPECT_EQ(0, engine->refreshDeviceLists(0));
}

}  // namespace
