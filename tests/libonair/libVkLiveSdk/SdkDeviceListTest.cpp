// The core-library engine's device lists and lookups: client ids decoded from the engine's ids, the bounded list,
// device states, device notices, the lookups of the client-id cache and the screen rectangle check.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "util/base.h"
#include "win/Display.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

// Copies at most one character less than each field holds, so a longer id or name is cut instead
// of running over.
DeviceInfo Device(const std::string& id, int type, const std::string& name = "dev") {
    DeviceInfo info;
    std::strncpy(info.id, id.c_str(), sizeof(info.id) - 1);
    std::strncpy(info.name, name.c_str(), sizeof(info.name) - 1);
    info.type = type;
    return info;
}

// Sets the initialised flag directly, so the tests can list devices without a real start of the
// SDK and can clear the flag to see the refusals. The display values are reset because the
// rectangle test replaces them outside the fixture.
class SdkDeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_shared<RecordingLiveControl>();
        SetLiveControl(engine);
        sdk.m_initSdk = true;
    }
    void TearDown() override {
        SetLiveControl(nullptr);
        win::test::ResetDisplay();
    }

    std::shared_ptr<RecordingLiveControl> engine;
    SdkProbe sdk;
};

// For "dshow:a#3Ab#22c" the text after the first colon is "a#3Ab#22c"; "#3A" becomes a colon and
// "#22" a hash sign, giving "a:b#c". Later colons are kept. In "p:#223A" the opposite order would
// first make "#3A" and then a colon, so the order of the two replacements matters.
TEST_F(SdkDeviceListTest, DecodeDeviceIdTakesTheTextAfterTheFirstColonAndUnescapesIt) {
    struct Case {
        const char* id;
        bool ok;
        const char* out;
    } cases[] = {
        {"dshow:a#3Ab#22c", true, "a:b#c"},
        {"p:x:y#3A#3A", true, "x:y::"},
        {"#223A", true, "#223A"},  // no colon: unchanged
        {"plain", true, "plain"},
        {"p:#223A", true, "#3A"},  // "#3A" is unescaped before "#22"
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string out;
        EXPECT_EQ(c.ok, SdkProbe::decodeDeviceId(&out, c.id));
        EXPECT_EQ(c.out, out);
    }
}

// Listing does two jobs: it fills the caller's array with decoded ids and remembers which engine
// id each came from, so a client id can be turned back later.
TEST_F(SdkDeviceListTest, CameraListGivesClientIdsAndMapsThemBack) {
    engine->SetDevices(4, {Device("dshow:a#3Ab#22c", 4), Device("dshow:cam2", 4)});
    std::vector<DeviceInfo> list(150);
    // Holds the room in the array on entry and the number of devices written on return.
    int count = 150;
    LogCapture log;
    ASSERT_EQ(0, sdk.getDeviceList(4, list.data(), &count));
    ASSERT_EQ(2, count);
    EXPECT_STREQ("a:b#c", list[0].id);
    EXPECT_STREQ("cam2", list[1].id);
    EXPECT_TRUE(log.Contains("oldsdk device_type:4,strDestId:a:b#c,strId:dshow:a#3Ab#22c"));
    SdkProbe::DeviceIdEntry entry;
    ASSERT_TRUE(sdk.FindInterId("a:b#c", &entry));
    EXPECT_EQ("dshow:a#3Ab#22c", entry.strId);
    EXPECT_EQ(4, entry.type);
    EXPECT_FALSE(sdk.FindInterId("a:b#", &entry));  // a prefix is not a match
    EXPECT_TRUE(sdk.hasDeviceTypeEntry(4));
    EXPECT_FALSE(sdk.hasDeviceTypeEntry(1));

    // Listing again replaces the type's entries rather than adding to them.
    ASSERT_EQ(0, sdk.getDeviceList(4, list.data(), &count));
    // Two entries after two listings, not four. The lock is taken only after the last listing,
    // which fills this same map.
    std::lock_guard<std::mutex> lock(sdk.m_vtDeviceIdMapLock);
    EXPECT_EQ(2u, sdk.m_vtDeviceIdMap.size());
}

// The result is the smallest of the caller's count, 150 and the 151 devices on offer: 200 gives
// 150, 10 gives 10 and 0 gives an empty list that still succeeds.
TEST_F(SdkDeviceListTest, ListIsBoundedByTheCallersCountAnd150) {
    std::vector<DeviceInfo> devices;
    for (int i = 0; i < 151; ++i) devices.push_back(Device("p:mic" + std::to_string(i), 1));
    engine->SetDevices(1, devices);
    struct Case {
        int countIn;
        int countOut;
    } cases[] = {{200, 150}, {150, 150}, {10, 10}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countIn);
        // The array has 150 slots even when the caller claims 200, so a bound taken from the count
        // alone would write past its end.
        std::vector<DeviceInfo> list(150);
        int count = c.countIn;
        LogCapture log;
        ASSERT_EQ(0, sdk.getDeviceList(1, list.data(), &count));
        EXPECT_EQ(c.countOut, count);
        EXPECT_TRUE(log.Contains("get device list type:1 keeps"));
    }
}

// A missing start gives 8000 and a missing array 7005. Type 3 combines the bits 1 and 2: both are
// refreshed, but the call still ends with 8000 and a count of 0.
TEST_F(SdkDeviceListTest, ListRefusesBeforeInitWithoutArrayAndForUnknownTypes) {
    std::vector<DeviceInfo> list(150);
    int count = 150;
    sdk.m_initSdk = false;
    EXPECT_EQ(8000, sdk.getDeviceList(4, list.data(), &count));
    sdk.m_initSdk = true;
    EXPECT_EQ(7005, sdk.getDeviceList(4, nullptr, &count));
    engine->SetDevices(1, {Device("p:m", 1)});
    engine->SetDevices(2, {Device("p:s", 2)});
    // Drops the calls recorded so far, so that only the refreshes made for type 3 are counted.
    engine->ClearCalls();
    EXPECT_EQ(8000, sdk.getDeviceList(3, list.data(), &count));
    EXPECT_EQ(0, count);
    const auto calls = engine->CallsTo("getDeviceList");
    ASSERT_EQ(2u, calls.size());  // the listed bits are still refreshed
    EXPECT_EQ("1", calls[0].args[0]);
    EXPECT_EQ("2", calls[1].args[0]);
    // An engine failure comes back to the caller with its code unchanged.
    engine->SetResult("getDeviceList", -5);
    EXPECT_EQ(-5, sdk.getDeviceList(4, list.data(), &count));
}

// These ids contain a colon, so decoding would cut "monitor:1" down to "1". They are passed
// through whole, and the id cache gets no entry for type 8.
TEST_F(SdkDeviceListTest, ScreensAndWindowsKeepTheEngineIds) {
    engine->SetDevices(8, {Device("monitor:1", 8), Device("monitor:2", 8)});
    std::vector<DeviceInfo> list(150);
    int count = 150;
    ASSERT_EQ(0, sdk.getDeviceList(8, list.data(), &count));
    ASSERT_EQ(2, count);
    EXPECT_STREQ("monitor:1", list[0].id);
    EXPECT_FALSE(sdk.hasDeviceTypeEntry(8));
}

// One device is walked through its states: 3 while not listed, 4 once listed, 0 with a link but no
// stream, 2 when that stream is in use and 1 when the device is open too. Without a started SDK it
// falls back to 4, although link and stream are still there.
TEST_F(SdkDeviceListTest, DeviceStateByRegistryAndLinks) {
    EXPECT_EQ(3, sdk.getDeviceState("p:cam"));  // not listed
    EXPECT_EQ(3, sdk.getDeviceState(nullptr));
    engine->SetDevices(4, {Device("p:cam", 4)});
    ASSERT_EQ(0, sdk.queryDeviceList(4));
    EXPECT_EQ(4, sdk.getDeviceState("p:cam"));  // listed, never linked

    // This is the registry's own entry, shared with the link, so a later change of its openState
    // shows up in the state lookup.
    auto device = sdk.m_sdkDeviceInfoMgr.findInKind(4, "p:cam");
    ASSERT_NE(nullptr, device);
    auto link = std::make_shared<StreamDeviceInfo>();
    link->device = device;
    {
        // Released at the end of the block, before getDeviceState looks at the links.
        std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
        sdk.m_vtSDInfoList.push_back(link);
    }
    EXPECT_EQ(0, sdk.getDeviceState("p:cam"));
    link->stream = std::make_shared<StreamInfoEx>();
    link->stream->flags = StreamInfoEx::kUsed;
    EXPECT_EQ(2, sdk.getDeviceState("p:cam"));
    device->openState = DeviceInfoEx::kOpen;
    EXPECT_EQ(1, sdk.getDeviceState("p:cam"));
    sdk.m_initSdk = false;
    EXPECT_EQ(4, sdk.getDeviceState("p:cam"));
    device->openState = DeviceInfoEx::kClosed;
}

// The same code 8000 answers both for a device that is not in the registry and for an SDK that is
// not started.
TEST_F(SdkDeviceListTest, DeviceInfoFromTheRegistry) {
    DeviceInfo info;
    EXPECT_EQ(8000, sdk.getDeviceInfo("p:m", &info));
    engine->SetDevices(1, {Device("p:m", 1, "Mic")});
    ASSERT_EQ(0, sdk.queryDeviceList(1));
    EXPECT_EQ(0, sdk.getDeviceInfo("p:m", &info));
    EXPECT_STREQ("Mic", info.name);
    sdk.m_initSdk = false;
    EXPECT_EQ(8000, sdk.getDeviceInfo("p:m", &info));
}

struct Notice {
    std::string id;
    AVDeviceType type = AV_DEVICE_NONE;
    bool isNew = false;
    void* userData = nullptr;
};

// The userData is at once the vector to append to and a value stored in the notice. The id is
// copied into a string, so it stays readable after the callback returns.
void RecordNotice(const char* id, AVDeviceType type, bool isNew, void* userData) {
    static_cast<std::vector<Notice>*>(userData)->push_back({id, type, isNew, userData});
}

TEST_F(SdkDeviceListTest, DeviceNoticesReachTheClientWithDecodedIds) {
    std::vector<Notice> notices;
    sdk.SetDeviceChangeCallback(&RecordNotice, &notices);
    LogCapture log;
    engine->RaiseDeviceChange("dshow:cam#3A1", 4, 1);
    // An empty id cannot be decoded. The failure is logged, but the client still gets the notice,
    // with an empty id.
    engine->RaiseDeviceChange("", 1, 0);
    engine->Flush();
    ASSERT_EQ(2u, notices.size());
    EXPECT_EQ("cam:1", notices[0].id);
    EXPECT_EQ(AV_DEVICE_CAMERA, notices[0].type);
    EXPECT_TRUE(notices[0].isNew);
    EXPECT_EQ("", notices[1].id);
    EXPECT_FALSE(notices[1].isNew);
    EXPECT_TRUE(log.Contains("OnDeviceChange vk id decode err type:1,id:''"));
}

// One device of another type is enough for a no, and an empty set has no common type either.
TEST_F(SdkDeviceListTest, SameTypeDevicesAreFoundThroughTheEngine) {
    engine->SetDevices(4, {Device("p:c1", 4), Device("p:c2", 4)});
    engine->SetDevices(1, {Device("p:m1", 1)});
    EXPECT_TRUE(sdk.hasSameTypeDevice({"p:c1", "p:c2"}));
    EXPECT_FALSE(sdk.hasSameTypeDevice({"p:c1", "p:m1"}));
    EXPECT_FALSE(sdk.hasSameTypeDevice({}));
}

TEST_F(SdkDeviceListTest, BitsPerSampleByFormat) {
    // The index is the format number. Values outside the known formats, here 7, 8 and -1, give 0
    // instead of failing.
    const int expected[] = {0, 8, 16, 32, 32, 8, 16, 0, 0};
    for (int format = 0; format < 9; ++format) EXPECT_EQ(expected[format], SdkProbe::bitsPerSample(format)) << format;
    EXPECT_EQ(0, SdkProbe::bitsPerSample(-1));
}

// The right and bottom edges may equal the screen size, so 1920 and 1080 pass while 1921 and 1081
// do not. Four zeros are accepted as well, although they span no area.
TEST_F(SdkDeviceListTest, ScreenRectangleCheck) {
    win::test::SetSystemMetric(win::SM_CXSCREEN, 1920);
    win::test::SetSystemMetric(win::SM_CYSCREEN, 1080);
    win::test::SetCurrentDisplayMode(win::DisplayMode{1920, 1080});
    // A null line means that no text is expected for the accepted rectangles. Where the size is
    // exceeded, both comparisons are printed even if only one holds, as in "r>W(1921>1920)
    // b>H(100>1080)".
    struct Case {
        int l, t, r, b;
        bool ok;
        const char* line;
    } cases[] = {
        {0, 0, 0, 0, true, nullptr},
        {0, 0, 1920, 1080, true, nullptr},
        {10, 0, 5, 0, false, "left >= rigth (10, 5)"},
        {0, 10, 0, 10, false, "top >= bottom (10, 10)"},
        {-1, 0, 0, 0, false, "rc(-1<0 0<0 0<0 0<0)"},
        {0, 0, 1921, 100, false, "r>W(1921>1920) b>H(100>1080)"},
        {0, 0, 100, 1081, false, "r>W(100>1920) b>H(1081>1080)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        LogCapture log;
        EXPECT_EQ(c.ok, SdkProbe::checkScreenRect(c.l, c.t, c.r, c.b));
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Contains(c.line));
        }
    }
    win::test::SetCurrentDisplayMode(std::nullopt);  // the measurement fails
    LogCapture log;
    // Even the four zeros accepted above are refused once the display mode cannot be read.
    EXPECT_FALSE(SdkProbe::checkScreenRect(0, 0, 0, 0));
    EXPECT_TRUE(log.Contains("monitor config: SCREEN_SIZE: WxH:1920x1080 => WxH:1920x1080"));
}

// A failed stop leaves the monitor marked as running and keeps the bit that a later stop needs; a
// successful one clears that bit. The code and text reach the completion unchanged in both cases.
TEST_F(SdkDeviceListTest, StopMonitorCompletionReportsAndRecordsTheMonitorState) {
    std::vector<std::pair<int, std::string>> done;
    auto record = [&](int code, const char* text) { done.emplace_back(code, text); };
    sdk.sdkState.set(HADMONITORAUDIENCE_USERSTATE);
    sdk.onStopMonitorAudience(record, 7001, "busy");
    EXPECT_FALSE(sdk.sdkState.has(NOTMONITORAUDIENCE_USERSTATE));
    EXPECT_TRUE(sdk.sdkState.has(MONITORINGAUDIENCE_USERSTATE));
    EXPECT_TRUE(sdk.sdkState.has(HADMONITORAUDIENCE_USERSTATE));
    sdk.onStopMonitorAudience(record, 0, "rtmp://x");
    EXPECT_FALSE(sdk.sdkState.has(HADMONITORAUDIENCE_USERSTATE));
    sdk.onStopMonitorAudience(nullptr, 0, nullptr);  // no completion, no text
    // Still two, because the call without a completion changes the state but has nobody to report
    // to.
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(std::make_pair(7001, std::string("busy")), done[0]);
    EXPECT_EQ(std::make_pair(0, std::string("rtmp://x")), done[1]);
}

// First each precondition is made to fail in turn, then a stop is refused by the back end, and
// last a stop succeeds from the state that refusal left behind.
TEST_F(SdkDeviceListTest, StopMonitorRefusesInOrderThenSendsTheStopAndCompletesThroughItsCompletion) {
    std::vector<std::pair<int, std::string>> done;
    auto record = [&](int code, const char* text) { done.emplace_back(code, text); };
    onair_test::ResetLiveRequest();
    // The replies are used up in order. The outer code "0" only says that the request was
    // answered; the result of the stop is the code inside data, so the first reply is a refusal
    // with 7001.
    onair_test::ScriptedTransport transport({{0, "success", R"({"code":"0","data":{"code":7001,"msg":"busy"}})"},
                                             {0, "success", R"({"code":"0","data":{"code":0,"msg":"rtmp://x"}})"}});
    struct Step {
        bool init;
        uint32_t bits;
        int code;
        const char* text;
    } refusals[] = {
        {false, 0, 8000, "SDK not init"},
        {true, 0, 8007, "not login IM"},
        {true, HADLOGIN_USERSTATE, 8014, "not enter live room"},
        {true, HADLOGIN_USERSTATE | HADENTERLIVE_USERSTATE, 8015, "not monitor audience"},
    };
    for (const Step& step : refusals) {
        sdk.m_initSdk = step.init;
        sdk.sdkState.assign(step.bits);
        done.clear();
        EXPECT_FALSE(sdk.StopMonitorAudience("u1", "R1", "a1", record));
        // The completion has already run once when the call returns, so a refusal is reported both
        // by the return value and through it.
        ASSERT_EQ(1u, done.size());
        EXPECT_EQ(std::make_pair(step.code, std::string(step.text)), done[0]);
    }
    // Refusals stay local. Had one been sent, it would also have used up a scripted reply meant
    // for the steps below.
    EXPECT_TRUE(transport.Sent().empty());

    const uint32_t ready = HADLOGIN_USERSTATE | HADENTERLIVE_USERSTATE | HADMONITORAUDIENCE_USERSTATE;
    sdk.sdkState.assign(ready | MONITORINGAUDIENCE_USERSTATE);
    done.clear();
    LogCapture log;
    sdk.StopMonitorAudience("u1", "R1", "a1", record);
    EXPECT_TRUE(log.Contains("szUserId:u1,szRoomId:R1,szAudienceId:a1"));
    ASSERT_EQ(1u, transport.Sent().size());
    EXPECT_EQ("userId=u1&roomId=R1&audienceId=a1", transport.Last().body);
    ASSERT_EQ(1u, done.size());  // refused by the back end: the monitor keeps running
    EXPECT_EQ(std::make_pair(7001, std::string("busy")), done[0]);
    EXPECT_TRUE(sdk.sdkState.has(MONITORINGAUDIENCE_USERSTATE));
    EXPECT_FALSE(sdk.sdkState.has(NOTMONITORAUDIENCE_USERSTATE));

    // The refused stop kept the monitor bits, so the same call passes the checks again and gets
    // the second reply.
    sdk.StopMonitorAudience("u1", "R1", "a1", record);
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(std::make_pair(0, std::string("rtmp://x")), done[1]);
    // Success clears both the bit that allows a stop and the running mark, and sets the opposite
    // mark, so the state does not claim both at once.
    EXPECT_FALSE(sdk.sdkState.has(HADMONITORAUDIENCE_USERSTATE));
    EXPECT_FALSE(sdk.sdkState.has(MONITORINGAUDIENCE_USERSTATE));
    EXPECT_TRUE(sdk.sdkState.has(NOTMONITORAUDIENCE_USERSTATE));
    onair_test::ResetLiveRequest();
}

TEST_F(SdkDeviceListTest, LocalAudioInfoIsTheEnginesRecord) {
    LocalAudioInfo info;
    info.sampleRate = 44100;
    engine->SetAudioInfo(2, info);
    const LocalAudioInfo* got = sdk.localAudioInfo(2);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(44100, got->sampleRate);
    // Only type 2 was given a record; a type without one yields null, which callers have to check
    // for before reading.
    EXPECT_EQ(nullptr, sdk.localAudioInfo(1));
}

}  // namespace
