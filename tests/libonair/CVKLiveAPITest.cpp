// The merge proxy: every operation without a selected adapter and with one, guards, selection, the preview pair,
// completions that run once, and the init and uninit joins.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "LogCapture.h"
#include "RecordingMergeApi.h"
#include "RecordingMergeCallback.h"
#include "liveMerge/proxy/CVKLiveAPI.h"
#include "liveMerge/proxy/MergeAdapterFactory.h"

using onair_test::LogCapture;
using onair_test::RecordingMergeApi;
using onair_test::RecordingMergeCallback;
using VKLiveMerge::MergeDeviceItem;
using VKLiveMerge::MergeEncParam;
using VKLiveMerge::MergeInitRecord;
using VKLiveMerge::MergeRoomRecord;
using VKLiveMerge::MergeStreamRecord;
using VKLiveMergeProxy::CVKLiveAPI;

namespace {

// The proxy logs its refusals at this level and its self-answered operations at the WARN level
// below. The tests compare a captured line's level for equality, so both numbers must match the
// ones the logger writes.
constexpr int kLogError = 100;
constexpr int kLogWarn = 200;

// Two callbacks with one signature, so a test can tell by address which of them was registered. No
// test here calls them. Their different return values also keep the bodies distinct, since a
// linker that folds identical code could otherwise give both one address.
int FrameFn(const char*, int, VKLiveMerge::MergeVideoFrame*, void*) { return 0; }
int OtherFrameFn(const char*, int, VKLiveMerge::MergeVideoFrame*, void*) { return 1; }

// Renders an address as decimal text, because the recorded arguments are compared as strings. The
// window handle in the openWindow row follows the same form: 0x1234 is expected as "4660".
std::string Ptr(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

// A proxy over a recording adapter (or over none), with a recording merge callback.
class ProxyTest : public ::testing::Test {
public:
    // The maker is installed only while the proxy is being constructed, so the adapter has to be
    // made inside that constructor for api to be set. Tests that call Make() use api without a
    // null check right afterwards. Make(false) leaves api null and the proxy without an adapter.
    void Make(bool withAdapter = true) {
        VKLiveMergeProxy::test::SetMergeAdapterMaker([this, withAdapter]() -> std::unique_ptr<VKLiveMerge::iVKLiveAPI> {
            if (!withAdapter) {
                return nullptr;
            }
            auto made = std::make_unique<RecordingMergeApi>();
            // The raw pointer is taken before ownership leaves through the return value. From then
            // on it is valid only as long as the proxy that holds the adapter.
            api = made.get();
            return made;
        });
        proxy = std::make_unique<CVKLiveAPI>();
        // Dropping the maker here keeps a lambda that captures this fixture from staying installed
        // after the test has ended.
        VKLiveMergeProxy::test::SetMergeAdapterMaker(nullptr);
        proxy->setCallback(&callback);
        // Construction and setCallback may already have made calls on the adapter. Clearing the
        // record last lets each test count from an empty list.
        if (api != nullptr) {
            api->ClearCalls();
        }
    }

    // Members are destroyed in reverse order of declaration, so without this reset region, view
    // and answers would be gone before the proxy. Here the proxy goes first, while everything it
    // or a stored completion may point at is still alive.
    void TearDown() override { proxy.reset(); }

    // A fresh proxy for each case of a table: earlier cases' raises are forgotten.
    void Remake() {
        // The old proxy goes before the callback is cleared, so whatever it might raise while
        // closing is wiped too. Its adapter goes with it, which leaves api dangling until Make()
        // stores the new one. The answers vector is not cleared here.
        proxy.reset();
        callback.Clear();
        Make();
    }

    // Records one completion's answer.
    VKLiveMerge::MergeCompletion Answer() {
        // Each answer becomes "code/text": code 5 with "x" gives "5/x", and code 0 with empty text
        // gives "0/". The lambda captures the fixture and appends to answers without a lock, so a
        // test that completes from another thread must join that thread before it reads the
        // vector.
        return [this](int code, std::string text) { answers.push_back(std::to_string(code) + "/" + text); };
    }

    RecordingMergeCallback callback;
    RecordingMergeApi* api = nullptr;  // owned by the proxy
    std::unique_ptr<CVKLiveAPI> proxy;
    std::vector<std::string> answers;
    // Only the address matters; it stands in for a view to draw into and is compared through
    // Ptr().
    int view = 0;
    win::RECT region{1, 2, 3, 4};
};

// One forwarded operation: how to call it, what the adapter sees, and the answer without an adapter.
struct Row {
    // Compared with the first call the adapter records, in the adapter's spelling, which can
    // differ from the proxy's: enterRoom arrives as "EnterRoom" and leaveRoom as "LeaveRoom".
    const char* op;                                        // the adapter operation it reaches
    // Results are widened to int64_t so that flags, int codes and media times share one column. A
    // void operation returns 0 from its lambda, which is why its row also has 0 as the answer.
    std::function<int64_t(CVKLiveAPI&, ProxyTest&)> call;  // returns its result (0 for none)
    // An empty list switches the comparison off. It stands for operations without arguments, and
    // also for the two encoder parameter rows, whose arguments are not compared.
    std::vector<std::string> args;                         // the arguments the adapter sees
    // When a name is given, exactly one event is expected, with code -1 and raisedId as its id. An
    // empty name means that no event may be raised at all.
    const char* raised;                                    // entry raised without an adapter ("" none)
    const char* raisedId;
    int64_t answer;          // returned without an adapter
    // Searched for as a substring of the first captured line only, so a row can give just the
    // stable part of a longer message.
    const char* log;         // part of the ERROR line written first
    const char* completion;  // answer of the completion without an adapter ("" none)
};

// Both table tests walk these rows in order on a single proxy. The lambdas capture nothing and
// receive the proxy and the fixture as parameters; only the expected address of view is tied to
// the fixture passed in here. A new forwarded operation needs one row to be covered with and
// without a selection.
std::vector<Row> ForwardedRows(ProxyTest& t) {
    const std::string v = Ptr(&t.view);
    // Static because the rows keep a bare pointer to this text in Row::log and outlive the call. A
    // plain local array would leave those pointers dangling once the table is returned.
    static constexpr char kNoMerge[] = "no select merge is nullptr";
    return {
        {"login",
         [](CVKLiveAPI& p, ProxyTest& t) {
             // A completion cannot be compared by value, so the expected argument is just the word
             // "set" in its place. Without an adapter the proxy must run it itself, with -1 and a
             // text.
             p.login(t.Answer());
             return 0;
         },
         {"set"},
         "",
         "",
         0,
         kNoMerge,
         "-1/curr api is null"},
        {"EnterRoom",
         [](CVKLiveAPI& p, ProxyTest& t) {
             // All seven fields of the room record are expected as separate arguments, in order,
             // followed by the completion. The two empty strings are compared as well, so a
             // dropped or swapped field shows up.
             p.enterRoom({"a", "r", "u", "k", "", "", 3}, t.Answer());
             return 0;
         },
         {"a", "r", "u", "k", "", "", "3", "set"},
         "",
         "",
         0,
         kNoMerge,
         "-1/"},
        {"LeaveRoom",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.leaveRoom();
             return 0;
         },
         {},
         "onExitRoom",
         "",
         0,
         kNoMerge,
         ""},
        {"openCamera",
         [](CVKLiveAPI& p, ProxyTest& t) {
             p.openCamera("c1", &t.view);
             return 0;
         },
         {"c1", v},
         "onOpenCamera",
         "c1",
         0,
         kNoMerge,
         ""},
        {"closeCamera",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.closeCamera("c1");
             return 0;
         },
         {"c1"},
         "onCloseCamera",
         "c1",
         0,
         kNoMerge,
         ""},
        {"openMic",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.openMic("m1");
             return 0;
         },
         {"m1"},
         "onOpenMic",
         "m1",
         0,
         kNoMerge,
         ""},
        {"closeMic",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.closeMic("m1");
             return 0;
         },
         {"m1"},
         "onCloseMic",
         "m1",
         0,
         kNoMerge,
         ""},
        {"openSpeaker",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.openSpeaker("s1");
             return 0;
         },
         {"s1"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"closeSpeaker",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.closeSpeaker("s1");
             return 0;
         },
         {"s1"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"openScreen",
         [](CVKLiveAPI& p, ProxyTest& t) {
             // The rectangle is expected as a single argument, "1,2,3,4", so its four sides are
             // compared by value and not by the address of region.
             p.openScreen("sc", &t.region, &t.view);
             return 0;
         },
         {"sc", "1,2,3,4", v},
         "onOpenScreen",
         "sc",
         0,
         "merge open Screen faild strId:sc",
         ""},
        {"closeScreen",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.closeScreen("sc");
             return 0;
         },
         {"sc"},
         "onCloseScreen",
         "sc",
         0,
         "merge closeScreen no select merge is nullptr",
         ""},
        {"openWindow",
         [](CVKLiveAPI& p, ProxyTest& t) {
             p.openWindow("w", reinterpret_cast<win::HWND>(0x1234), 2, &t.view);
             return 0;
         },
         {"w", std::to_string(0x1234), "2", v},
         "onOpenWindow",
         "w",
         0,
         "merge open Window no select merge is nullptr",
         ""},
        {"closeWindow",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.closeWindow("w");
             return 0;
         },
         {"w"},
         "onCloseWindow",
         "w",
         0,
         "merge close Window not select merge is nullptr",
         ""},
        {"muteMic",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.muteMic("m1", true)}; },
         {"m1", "1"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"openMediaFile",
         [](CVKLiveAPI& p, ProxyTest& t) {
             p.openMediaFile("f.mp4", &t.view);
             return 0;
         },
         {"f.mp4", v},
         "onOpenMediaFile",
         "f.mp4",
         0,
         kNoMerge,
         ""},
        {"closeMediaFile",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.closeMediaFile("f.mp4");
             return 0;
         },
         {"f.mp4"},
         "onCloseMediaFile",
         "f.mp4",
         0,
         kNoMerge,
         ""},
        {"pauseMediaFile",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.pauseMediaFile("f.mp4");
             return 0;
         },
         {"f.mp4"},
         "onPauseMediaFile",
         "f.mp4",
         0,
         kNoMerge,
         ""},
        {"resumeMediaFile",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.resumeMediaFile("f.mp4");
             return 0;
         },
         {"f.mp4"},
         "onResumeMediaFile",
         "f.mp4",
         0,
         kNoMerge,
         ""},
        {"getMediaDuration",
         [](CVKLiveAPI& p, ProxyTest&) { return p.getMediaDuration("f.mp4"); },
         {"f.mp4"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"getMediaPos",
         [](CVKLiveAPI& p, ProxyTest&) { return p.getMediaPos("f.mp4"); },
         {"f.mp4"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"setMediaPos",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.setMediaPos("f.mp4", 12)}; },
         {"f.mp4", "12"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"openBGMusic",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.openBGMusic("b.mp3");
             return 0;
         },
         {"b.mp3"},
         "onOpenBGMusic",
         "b.mp3",
         0,
         kNoMerge,
         ""},
        {"closeBGMusic",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.closeBGMusic("b.mp3");
             return 0;
         },
         {"b.mp3"},
         "onCloseBGMusic",
         "b.mp3",
         0,
         kNoMerge,
         ""},
        {"pauseBGMusic",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.pauseBGMusic("b.mp3");
             return 0;
         },
         {"b.mp3"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"resumeBGMusic",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.resumeBGMusic("b.mp3");
             return 0;
         },
         {"b.mp3"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"openSystemAccompany",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.openSystemAccompany("x")}; },
         {"x"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"closeSystemAccompany",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.closeSystemAccompany()}; },
         {},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"setSystemAccompanyVolume",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.setSystemAccompanyVolume(30)}; },
         {"30"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"getDeviceList",
         [](CVKLiveAPI& p, ProxyTest&) {
             // The list is a local of the lambda, so the table cannot know its address beforehand;
             // "set" only says that a pointer arrived. Without an adapter the answer is -1 and not
             // 0, which a caller can tell from a count of no devices.
             std::vector<MergeDeviceItem> list;
             return int64_t{p.getDeviceList(4, &list)};
         },
         {"4", "set"},
         "",
         "",
         -1,
         kNoMerge,
         ""},
        {"getDeviceVolume",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.getDeviceVolume("m1", 1)}; },
         {"m1", "1"},
         "",
         "",
         -1,
         kNoMerge,
         ""},
        {"setDeviceVolume",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.setDeviceVolume("m1", 1, 40)}; },
         {"m1", "1", "40"},
         "",
         "",
         -1,
         kNoMerge,
         ""},
        {"setCameraEncParam",
         [](CVKLiveAPI& p, ProxyTest&) {
             // Static storage keeps the address valid after the lambda returns, even if the
             // pointer is still held by then.
             static MergeEncParam param;
             return int64_t{p.setCameraEncParam(&param)};
         },
         {},
         "",
         "",
         -1,
         kNoMerge,
         ""},
        {"setStreamEncParam",
         [](CVKLiveAPI& p, ProxyTest&) {
             static MergeEncParam param;
             return int64_t{p.setStreamEncParam("st", &param)};
         },
         {},
         "",
         "",
         -1,
         kNoMerge,
         ""},
        {"startPublish",
         [](CVKLiveAPI& p, ProxyTest&) {
             // The device ids are expected as one argument joined with commas, "c1,m1", so their
             // order is checked too. The stream id follows as the second argument and is also the
             // id of the event raised on failure.
             p.startPublish({"c1", "m1"}, "st");
             return 0;
         },
         {"c1,m1", "st"},
         "onStartPublish",
         "st",
         0,
         "merge start publish m_pCurrApi:",
         ""},
        {"stopPublish",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.stopPublish("st");
             return 0;
         },
         {"st"},
         "onStopPublish",
         "st",
         0,
         kNoMerge,
         ""},
        {"pausePublish",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.pausePublish("st", 4)}; },
         {"st", "4"},
         "",
         "",
         -1,
         kNoMerge,
         ""},
        {"resumePublish",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.resumePublish("st", 4)}; },
         {"st", "4"},
         "",
         "",
         -1,
         kNoMerge,
         ""},
        {"startPublishCDN",
         [](CVKLiveAPI& p, ProxyTest&) {
             // The record dies when the lambda returns, while the calls are examined later. The
             // row therefore compares the four fields as text, and not the record's address.
             MergeStreamRecord target{"r1", "r2", "rtmp://x/y", "st"};
             p.startPublishCDN(&target);
             return 0;
         },
         {"r1", "r2", "rtmp://x/y", "st"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"stopPublishCDN",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.stopPublishCDN("st");
             return 0;
         },
         {"st"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"startPlay",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.startPlay("st", "info");
             return 0;
         },
         {"st", "info"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"stopPlay",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.stopPlay("info");
             return 0;
         },
         {"info"},
         "",
         "",
         0,
         kNoMerge,
         ""},
        {"sendSEIMsg",
         [](CVKLiveAPI& p, ProxyTest&) { return int64_t{p.sendSEIMsg("abc", 3, 5)}; },
         {"abc", "3", "5"},
         "",
         "",
         -1,
         kNoMerge,
         ""},
        {"reservedSet",
         [](CVKLiveAPI& p, ProxyTest&) {
             p.reservedSet(9);
             return 0;
         },
         {"9"},
         "",
         "",
         0,
         kNoMerge,
         ""},
    };
}

// An adapter is present but never selected. That is what gives the last check its force: a forward
// that slipped past the selection test would be recorded there, whereas with no adapter at all it
// would leave no trace.
TEST_F(ProxyTest, WithoutASelectionEveryOperationAnswersAfterItsErrorLine) {
    Make();
    for (const Row& row : ForwardedRows(*this)) {
        SCOPED_TRACE(row.op);
        // A new capture for each row makes front() the first line this operation wrote, not one
        // left over from the row before.
        LogCapture log;
        callback.Clear();
        answers.clear();
        EXPECT_EQ(row.call(*proxy, *this), row.answer);
        const auto lines = log.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().level, kLogError);
        EXPECT_NE(lines.front().text.find(row.log), std::string::npos) << lines.front().text;
        const auto events = callback.Events();
        if (*row.raised == '\0') {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].name, row.raised);
            EXPECT_EQ(events[0].id, row.raisedId);
            EXPECT_EQ(events[0].code, -1);
            // The event carries the calling thread's id, so the failure is raised synchronously
            // inside the call. A caller must expect its callback to run before the operation
            // returns.
            EXPECT_EQ(events[0].thread, std::this_thread::get_id());
        }
        if (*row.completion == '\0') {
            EXPECT_TRUE(answers.empty());
        } else {
            // The whole vector is compared, so a completion that ran twice fails just as one that
            // never ran.
            EXPECT_EQ(answers, std::vector<std::string>{row.completion});
        }
    }
    EXPECT_TRUE(api->Calls().empty());
}

// The value 2 is the type the proxy accepts as a selection, and 0 clears it. The same rows then
// run again, and this time the first recorded call has to be the operation itself.
TEST_F(ProxyTest, WithASelectionEveryOperationReachesTheAdapterWithItsArguments) {
    Make();
    proxy->selectMerge(2);
    ASSERT_TRUE(proxy->isMergeSelected());
    for (const Row& row : ForwardedRows(*this)) {
        SCOPED_TRACE(row.op);
        api->ClearCalls();
        callback.Clear();
        const int64_t result = row.call(*proxy, *this);
        const auto calls = api->Calls();
        // At least one call, not exactly one: openCamera and closeCamera make a second call,
        // SetPreVideoCallback, after their own. Only the first entry is compared with the row.
        ASSERT_GE(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, row.op);
        if (!row.args.empty()) {
            EXPECT_EQ(calls[0].args, row.args);
        }
        (void)result;  // the results themselves: ForwardedResultsComeBack
        // With an adapter selected, the proxy must not raise its own failure events. Outcomes are
        // left to the adapter, and the recording one raises nothing here.
        EXPECT_TRUE(callback.Events().empty());
    }
}

// Each operation is scripted with a value and the proxy has to return it unchanged. Several values
// differ from the answer given without an adapter, so a default cannot pass for a forwarded
// result: getDeviceVolume is scripted to 55 against -1, and muteMic to 1 against 0.
TEST_F(ProxyTest, ForwardedResultsComeBack) {
    Make();
    proxy->selectMerge(2);
    const struct {
        const char* op;
        std::function<int64_t()> call;
        int64_t scripted;
    } cases[] = {
        {"muteMic", [&] { return int64_t{proxy->muteMic("m", false)}; }, 1},
        {"getMediaDuration", [&] { return proxy->getMediaDuration("f"); }, 61},
        {"getMediaPos", [&] { return proxy->getMediaPos("f"); }, 7},
        {"setMediaPos", [&] { return int64_t{proxy->setMediaPos("f", 3)}; }, -1},
        {"openSystemAccompany", [&] { return int64_t{proxy->openSystemAccompany("p")}; }, 1},
        {"closeSystemAccompany", [&] { return int64_t{proxy->closeSystemAccompany()}; }, 1},
        {"setSystemAccompanyVolume", [&] { return int64_t{proxy->setSystemAccompanyVolume(5)}; }, 1},
        {"getDeviceList",
         [&] {
             std::vector<MergeDeviceItem> list;
             return int64_t{proxy->getDeviceList(1, &list)};
         },
         3},
        {"getDeviceVolume", [&] { return int64_t{proxy->getDeviceVolume("m", 1)}; }, 55},
        {"setDeviceVolume", [&] { return int64_t{proxy->setDeviceVolume("m", 1, 4)}; }, 0},
        {"setCameraEncParam",
         [&] {
             MergeEncParam p;
             return int64_t{proxy->setCameraEncParam(&p)};
         },
         -1},
        {"setStreamEncParam",
         [&] {
             MergeEncParam p;
             return int64_t{proxy->setStreamEncParam("s", &p)};
         },
         0},
        {"pausePublish", [&] { return int64_t{proxy->pausePublish("s", 4)}; }, -1},
        {"resumePublish", [&] { return int64_t{proxy->resumePublish("s", 4)}; }, 0},
        {"sendSEIMsg", [&] { return int64_t{proxy->sendSEIMsg("x", 1, 1)}; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // The script has to be in place before the call, since the recording adapter answers from
        // it during the call.
        api->ScriptResult(c.op, c.scripted);
        EXPECT_EQ(c.call(), c.scripted);
    }
}

// The adapter reports the count twice, through the pointer and as its return value, and the proxy
// trusts the pointer. Two devices are set while the return value is scripted to 77, so an answer
// of 2 can only come from the written count.
TEST_F(ProxyTest, DeviceCountIsTheCountTheAdapterWrote) {
    Make();
    proxy->selectMerge(2);
    api->SetDevices(4, {MergeDeviceItem{0, 4, "c1", "Cam 1", 0, 0}, MergeDeviceItem{0, 4, "c2", "Cam 2", 0, 0}});
    api->ScriptResult("getDeviceCount", 77);
    // A start value no real count could have, so the 2 found afterwards must have been written by
    // the call.
    int count = -5;
    EXPECT_EQ(proxy->getDeviceCount(4, &count), 2);
    EXPECT_EQ(count, 2);
    // The proxy still answers 2 when the caller passes no pointer, so it cannot depend on the
    // caller's variable to learn the count.
    EXPECT_EQ(proxy->getDeviceCount(4, nullptr), 2);  // a null count is not written
    proxy->selectMerge(0);
    EXPECT_EQ(proxy->getDeviceCount(4, &count), -1);
}

// An adapter is selected throughout, so each failure below comes from the argument guard alone.
// The guard gives the same result as a missing adapter: an ERROR line, the fallback answer, and an
// event with code -1 where the operation has one.
TEST_F(ProxyTest, NullGuardArgumentsAnswerAsWithoutAnAdapter) {
    Make();
    proxy->selectMerge(2);
    const struct {
        const char* name;
        std::function<int64_t()> call;
        const char* raised;
        int64_t answer;
    } cases[] = {
        {"openScreen",
         [&] {
             // The region is valid here, so the null id alone must be enough to refuse the call.
             proxy->openScreen(nullptr, &region, nullptr);
             return 0;
         },
         "onOpenScreen", 0},
        {"openWindow",
         [&] {
             proxy->openWindow(nullptr, nullptr, 0, nullptr);
             return 0;
         },
         "onOpenWindow", 0},
        {"closeWindow",
         [&] {
             proxy->closeWindow(nullptr);
             return 0;
         },
         "onCloseWindow", 0},
        {"openMediaFile",
         [&] {
             proxy->openMediaFile(nullptr, nullptr);
             return 0;
         },
         "onOpenMediaFile", 0},
        {"closeMediaFile",
         [&] {
             proxy->closeMediaFile(nullptr);
             return 0;
         },
         "onCloseMediaFile", 0},
        {"pauseMediaFile",
         [&] {
             proxy->pauseMediaFile(nullptr);
             return 0;
         },
         "onPauseMediaFile", 0},
        {"resumeMediaFile",
         [&] {
             proxy->resumeMediaFile(nullptr);
             return 0;
         },
         "onResumeMediaFile", 0},
        {"getMediaDuration", [&] { return proxy->getMediaDuration(nullptr); }, "", 0},
        {"getMediaPos", [&] { return proxy->getMediaPos(nullptr); }, "", 0},
        {"setMediaPos", [&] { return int64_t{proxy->setMediaPos(nullptr, 4)}; }, "", 0},
        {"openBGMusic",
         [&] {
             proxy->openBGMusic(nullptr);
             return 0;
         },
         "onOpenBGMusic", 0},
        {"closeBGMusic",
         [&] {
             proxy->closeBGMusic(nullptr);
             return 0;
         },
         "onCloseBGMusic", 0},
        {"pauseBGMusic",
         [&] {
             proxy->pauseBGMusic(nullptr);
             return 0;
         },
         "", 0},
        {"resumeBGMusic",
         [&] {
             proxy->resumeBGMusic(nullptr);
             return 0;
         },
         "", 0},
        {"startPublish empty list",
         [&] {
             // The stream id is valid and only the device list is empty. An empty list is refused
             // like a null id, so publishing needs at least one device.
             proxy->startPublish({}, "st");
             return 0;
         },
         "onStartPublish", 0},
        {"startPublish null id",
         [&] {
             proxy->startPublish({"c1"}, nullptr);
             return 0;
         },
         "onStartPublish", 0},
        {"stopPublish",
         [&] {
             proxy->stopPublish(nullptr);
             return 0;
         },
         "onStopPublish", 0},
        {"stopPublishCDN",
         [&] {
             proxy->stopPublishCDN(nullptr);
             return 0;
         },
         "", 0},
        {"startPlay null id",
         [&] {
             // This case and the next each leave one of the two strings valid, which shows that
             // either null is enough to stop the call.
             proxy->startPlay(nullptr, "i");
             return 0;
         },
         "", 0},
        {"startPlay null info",
         [&] {
             proxy->startPlay("s", nullptr);
             return 0;
         },
         "", 0},
        {"stopPlay",
         [&] {
             proxy->stopPlay(nullptr);
             return 0;
         },
         "", 0},
        {"sendSEIMsg", [&] { return int64_t{proxy->sendSEIMsg(nullptr, 3, 1)}; }, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        callback.Clear();
        LogCapture log;
        EXPECT_EQ(c.call(), c.answer);
        ASSERT_FALSE(log.Lines().empty());
        EXPECT_EQ(log.Lines().front().level, kLogError);
        const auto events = callback.Events();
        if (*c.raised == '\0') {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].name, c.raised);
            EXPECT_EQ(events[0].code, -1);
        }
    }
    // Checked once after the whole table, and nothing was cleared since selectMerge. So neither a
    // guarded call nor the selection itself may touch the adapter.
    EXPECT_TRUE(api->Calls().empty());
}

// These operations end in the proxy whatever is selected: they return 0 and write one WARN line
// with their name, and neither the adapter nor the callback hears of them. The table runs first
// without and then with a selection to show that the selection makes no difference.
TEST_F(ProxyTest, SelfAnsweredOperationsNeverReachTheAdapter) {
    Make();
    for (int selection : {0, 2}) {
        proxy->selectMerge(selection);
        const struct {
            const char* name;
            std::function<int64_t()> call;
        } cases[] = {
            {"ChangeRole",
             [&] {
                 proxy->ChangeRole(1);
                 return 0;
             }},
            {"setBeautyStyle",
             [&] {
                 proxy->setBeautyStyle(1, 2, 3, 4);
                 return 0;
             }},
            {"setGreenScreenFile",
             [&] {
                 proxy->setGreenScreenFile(1, 2);
                 return 0;
             }},
            {"startRecord",
             [&] {
                 proxy->startRecord();
                 return 0;
             }},
            {"stopRecord",
             [&] {
                 proxy->stopRecord();
                 return 0;
             }},
            {"pausePlay", [&] { return int64_t{proxy->pausePlay("s", 1)}; }},
            {"resumePlay", [&] { return int64_t{proxy->resumePlay("s", 1)}; }},
            {"switchResolution", [&] { return int64_t{proxy->switchResolution()}; }},
            {"sendCustomData", [&] { return int64_t{proxy->sendCustomData("x")}; }},
            {"GetBGMusicDuration", [&] { return proxy->GetBGMusicDuration("b"); }},
            {"GetBGMusicPos", [&] { return proxy->GetBGMusicPos("b"); }},
            {"SetBGMusicPos", [&] { return int64_t{proxy->SetBGMusicPos("b", 3)}; }},
            {"SetBGMusicVolume", [&] { return int64_t{proxy->SetBGMusicVolume("b", 3)}; }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Created after selectMerge, so the lines that the selection logs do not disturb the
            // count of exactly one.
            LogCapture log;
            EXPECT_EQ(c.call(), 0);
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_EQ(log.Lines()[0].level, kLogWarn);
            // The name is matched in its exact case, so ChangeRole and GetBGMusicPos have to be
            // logged just as they are written in the table.
            EXPECT_NE(log.Lines()[0].text.find(std::string(c.name) + " The method or operation is not implemented."),
                      std::string::npos);
        }
    }
    EXPECT_TRUE(api->Calls().empty());
    EXPECT_TRUE(callback.Events().empty());
}

// Type 1 is refused with a log line and the earlier selection of 2 stays in force. A refused type
// must not act like 0, which does clear the selection.
TEST_F(ProxyTest, SelectionKeepsItsValueOnAnUnsupportedType) {
    Make();
    EXPECT_FALSE(proxy->isMergeSelected());
    proxy->selectMerge(2);
    LogCapture log;
    proxy->selectMerge(1);
    EXPECT_TRUE(proxy->isMergeSelected());
    EXPECT_TRUE(log.Contains("select merge:1 no support."));
    EXPECT_TRUE(log.Contains("select merge:1"));
    // The flag alone could be stale, so a real operation confirms that calls still go to the
    // adapter.
    proxy->openMic("m1");
    EXPECT_EQ(api->CallNames(), std::vector<std::string>{"openMic"});
    proxy->selectMerge(0);
    EXPECT_FALSE(proxy->isMergeSelected());
}

// These setters go to the adapter whether or not it is selected, so the log level, log path and
// frame callbacks are in place whenever a selection follows. Ordinary operations such as openMic
// stay blocked meanwhile, which the last check confirms.
TEST_F(ProxyTest, WithoutASelectionLogLevelAndFrameSettersStillReachTheAdapter) {
    Make();
    proxy->selectMerge(2);
    proxy->selectMerge(0);
    int user = 0;
    proxy->SetLogLevel(3);
    proxy->SetLocalVideoCallback(&FrameFn, &user);
    proxy->SetLocalAudioCallback(&FrameFn, &user);
    proxy->SetRemoteVideoCallback(&OtherFrameFn, &user);
    // A null function is passed on like any other, since it is how a caller removes its frame
    // callback.
    proxy->SetRemoteAudioCallback(nullptr, nullptr);
    proxy->SetLogPath("/logs/");
    // A null path is neither forwarded nor stored: the expected list holds a single SetLogPath,
    // and getLogPath still returns "/logs/".
    proxy->SetLogPath(nullptr);
    proxy->SetPreVideoCallback(&FrameFn, &user);  // stored only
    EXPECT_EQ(api->CallNames(),
              (std::vector<std::string>{"SetLogLevel", "SetLocalVideoCallback", "SetLocalAudioCallback",
                                        "SetRemoteVideoCallback", "SetRemoteAudioCallback", "SetLogPath"}));
    EXPECT_EQ(api->FrameCallback("SetRemoteVideoCallback").first, &OtherFrameFn);
    EXPECT_EQ(api->FrameCallback("SetLocalVideoCallback").second, &user);
    EXPECT_EQ(proxy->getLogPath(), "/logs/");
    proxy->openMic("m1");
    EXPECT_EQ(api->CallsOf("openMic").size(), 0u);
}

// SetPreVideoCallback on the proxy only stores the pair. The adapter receives it right after
// openCamera, and a null pair right after closeCamera, so the order of the two calls is checked as
// well as the values.
TEST_F(ProxyTest, OpenCameraHandsTheStoredPreviewPairAndCloseCameraTheNullPair) {
    Make();
    proxy->selectMerge(2);
    proxy->openCamera("c1", nullptr);  // nothing stored yet: the null pair
    EXPECT_EQ(api->CallNames(), (std::vector<std::string>{"openCamera", "SetPreVideoCallback"}));
    EXPECT_EQ(api->FrameCallback("SetPreVideoCallback").first, nullptr);
    int user = 0;
    proxy->SetPreVideoCallback(&FrameFn, &user);
    api->ClearCalls();
    proxy->openCamera("c1", nullptr);
    EXPECT_EQ(api->CallNames(), (std::vector<std::string>{"openCamera", "SetPreVideoCallback"}));
    // The cast gives the pair a second type of void*, as in the recorded pair. Without it
    // make_pair would deduce int* and the two pairs would have different types.
    EXPECT_EQ(api->FrameCallback("SetPreVideoCallback"), std::make_pair(&FrameFn, static_cast<void*>(&user)));
    api->ClearCalls();
    proxy->closeCamera("c1");
    EXPECT_EQ(api->CallNames(), (std::vector<std::string>{"closeCamera", "SetPreVideoCallback"}));
    // Closing hands the adapter nulls but does not call for the stored pair to be dropped; that
    // happens in uninit, which is tested next.
    EXPECT_EQ(api->FrameCallback("SetPreVideoCallback").first, nullptr);
    EXPECT_EQ(api->FrameCallback("SetPreVideoCallback").second, nullptr);
    // uninit forgets the stored pair.
    proxy->uninit();
    api->ClearCalls();
    proxy->openCamera("c1", nullptr);
    EXPECT_EQ(api->FrameCallback("SetPreVideoCallback").first, nullptr);
}

// logout is answered by the proxy itself with "0/" under both selections and never reaches the
// adapter. login and enterRoom answer at once with -1 when nothing is selected; otherwise their
// completions wait for the adapter and bring back its code and text.
TEST_F(ProxyTest, CompletionsOfLogoutLoginAndEnterRoomRunExactlyOnce) {
    Make();
    for (int selection : {0, 2}) {
        SCOPED_TRACE(selection);
        proxy->selectMerge(selection);
        answers.clear();
        api->ClearCalls();
        proxy->logout(Answer());
        EXPECT_EQ(answers, std::vector<std::string>{"0/"});
        proxy->logout(nullptr);
        EXPECT_TRUE(api->CallsOf("logout").empty());
        answers.clear();
        proxy->login(Answer());
        proxy->enterRoom({}, Answer());
        // Null completions must be accepted too. Without a selection the proxy has nothing to run,
        // and the vector still holds exactly the two answers of the earlier calls.
        proxy->login(nullptr);
        proxy->enterRoom({}, nullptr);
        if (selection == 0) {
            EXPECT_EQ(answers, (std::vector<std::string>{"-1/curr api is null", "-1/"}));
            // Without a selection nothing was handed to the adapter, so there is no pending
            // completion to answer below.
            continue;
        }
        EXPECT_TRUE(answers.empty());
        // The adapter may answer on a thread of its own. The join comes before answers is read,
        // because the vector has no lock. EXPECT is used inside the thread since a failing ASSERT
        // would leave only the lambda, not the test.
        std::thread vendor([&] {
            EXPECT_TRUE(api->Complete("login", 0, ""));
            EXPECT_TRUE(api->Complete("EnterRoom", 5, "x"));
        });
        vendor.join();
        EXPECT_EQ(answers, (std::vector<std::string>{"0/", "5/x"}));
    }
}

// Without an adapter the callback is still kept: the proxy's own failures reach the engine, which waits for them.
TEST_F(ProxyTest, SetCallbackWithoutAnAdapterKeepsItForTheProxysOwnFailures) {
    Make(false);
    LogCapture log;
    // Make(false) has already set the callback once. This second call exposes the result: -1
    // because there is no adapter to hand it to, even though the proxy keeps the pointer.
    EXPECT_EQ(proxy->setCallback(&callback), -1);
    EXPECT_TRUE(log.Contains("no select merge is nullptr"));
    // Type 2 is supported, but with no adapter behind it the selection does not take effect.
    // openMic must therefore fail through the proxy's own event.
    proxy->selectMerge(2);
    EXPECT_FALSE(proxy->isMergeSelected());
    proxy->openMic("m1");
    const auto events = callback.EventsOf("onOpenMic");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, "m1");
    EXPECT_EQ(events[0].code, -1);
}

TEST_F(ProxyTest, SetCallbackHandsTheCallbackOn) {
    Make();
    EXPECT_EQ(proxy->setCallback(&callback), 0);
    // The adapter gets the very pointer the caller passed, with no wrapper in between. Its events
    // reach the callback directly, without passing through the proxy.
    EXPECT_EQ(api->MergeCallback(), &callback);
}

// Only the type varies between tests: 2 leads to an adapter init, while 5 counts as a failed
// record. The "u1" is the value a later test expects as the adapter's third init argument.
MergeInitRecord Record(int type) { return {type, 1, "u1", "User", "12345", "0x01,0x02"}; }

// init returns before any result is known, and the event comes only when the adapter completes. It
// is raised on the thread that completes and is not moved back to the caller's, so a callback must
// cope with a foreign thread.
TEST_F(ProxyTest, OneZegoRecordGivesOneOnInitWithTheAdaptersCodeFromTheVendorThread) {
    Make();
    proxy->init({Record(2)});
    EXPECT_TRUE(callback.Events().empty());
    ASSERT_EQ(api->CallsOf("init").size(), 1u);
    EXPECT_EQ(api->CallsOf("init")[0].args[2], "u1");
    std::thread vendor([&] { api->Complete("init", 7, "bad sign"); });
    // Read before join, because a joined std::thread no longer has an id and get_id would return
    // the empty one.
    const std::thread::id vendorId = vendor.get_id();
    vendor.join();
    const auto events = callback.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "onInit");
    EXPECT_EQ(events[0].code, 7);
    EXPECT_EQ(events[0].thread, vendorId);
    EXPECT_FALSE(api->Complete("init", 0, ""));  // one adapter call, one completion
}

// One init call may hold several records, yet the caller gets a single onInit for all of them. A
// failure outweighs a success: answers 0 and 3 give 3, and a good type 2 beside a type 5 gives -1.
// An empty list is refused with -1 and never reaches the adapter.
TEST_F(ProxyTest, InitJoinsAnswerOnce) {
    const struct {
        const char* name;
        std::vector<MergeInitRecord> records;
        // Holds one code for each expected adapter init. Type 2 then type 5 has a single code
        // because only the first record is forwarded.
        std::vector<int> adapterCodes;  // answered to the adapter's init calls in order
        int adapterInits;
        int wantCode;
    } cases[] = {
        {"empty list", {}, {}, 0, -1},
        {"a record of type 5", {Record(5)}, {}, 0, -1},
        {"type 2 then type 5", {Record(2), Record(5)}, {0}, 1, -1},
        {"two type-2 records", {Record(2), Record(2)}, {0, 3}, 2, 3},
        {"one type-2 record that succeeds", {Record(2)}, {0}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts its onInit events from zero, so an event or a pending completion left
        // by the case before would spoil the result.
        Remake();
        LogCapture log;
        proxy->init(c.records);
        EXPECT_EQ(static_cast<int>(api->CallsOf("init").size()), c.adapterInits);
        for (int code : c.adapterCodes) {
            EXPECT_TRUE(api->Complete("init", code, ""));
        }
        const auto events = callback.EventsOf("onInit");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, c.wantCode);
        if (c.records.empty()) {
            EXPECT_TRUE(log.Contains("Merge init faild param err"));
        }
    }
}

// Without a previous init the count is 0 and the proxy reports -1, but the adapter is told to stop
// all the same. Its later answer of 0 must neither add a second onUnInit nor replace the -1.
TEST_F(ProxyTest, UninitBeforeInitReportsOnceAndStillStopsTheAdapter) {
    Make();
    LogCapture log;
    proxy->uninit();
    EXPECT_TRUE(log.Contains("merge uninit sdk nCount:0"));
    EXPECT_EQ(api->CallsOf("uninit").size(), 1u);
    EXPECT_TRUE(api->Complete("uninit", 0, ""));
    const auto events = callback.EventsOf("onUnInit");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, -1);
}

TEST_F(ProxyTest, UninitAfterInitReportsTheAdaptersCodeOnce) {
    // With one or two records initialised, a single answer from the adapter ends the uninit. The
    // number of records must not multiply the events or leave the join waiting for a second
    // answer.
    for (size_t records : {1u, 2u}) {
        SCOPED_TRACE(records);
        Remake();
        // Has to be set before init, so that each record completes within the call and the uninit
        // below starts from a finished init.
        api->AnswerAtOnce("init", 0, "");
        proxy->init(std::vector<MergeInitRecord>(records, Record(2)));
        proxy->uninit();
        // Nothing may be reported until the adapter has answered; the 4 it then gives is passed on
        // as it is.
        EXPECT_TRUE(callback.EventsOf("onUnInit").empty());
        std::thread vendor([&] { EXPECT_TRUE(api->Complete("uninit", 4, "")); });
        vendor.join();
        const auto events = callback.EventsOf("onUnInit");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, 4);
    }
}

// With no adapter there is nobody to complete either call, so the proxy has to report both
// failures itself. Otherwise a caller waiting for onInit or onUnInit would wait forever.
TEST_F(ProxyTest, InitAndUninitWithoutAnAdapterReportFailure) {
    Make(false);
    proxy->init({Record(2)});
    proxy->uninit();
    const auto inits = callback.EventsOf("onInit");
    ASSERT_EQ(inits.size(), 1u) << "the callback is kept though there is no adapter";
    EXPECT_EQ(inits[0].code, -1);
    const auto uninits = callback.EventsOf("onUnInit");
    ASSERT_EQ(uninits.size(), 1u);
    EXPECT_EQ(uninits[0].code, -1);
}

// The completions outlive both the proxy and its adapter here and are then run from another
// thread. They must notice that the proxy is gone and return without touching it or the callback.
TEST_F(ProxyTest, LateCompletionsAfterTheProxyIsGoneRaiseNothing) {
    Make();
    proxy->init({Record(2)});
    proxy->uninit();
    // Taken out before the proxy is reset, because the adapter and what it still holds are
    // destroyed together with the proxy. After that reset api must not be used.
    VKLiveMerge::MergeCompletion initDone = api->TakePending("init");
    VKLiveMerge::MergeCompletion uninitDone = api->TakePending("uninit");
    // An ASSERT, so that an empty completion stops the test here and is not invoked on the thread
    // below.
    ASSERT_TRUE(initDone && uninitDone);
    proxy.reset();
    std::thread late([&] {
        initDone(0, "");
        uninitDone(0, "");
    });
    late.join();
    EXPECT_TRUE(callback.Events().empty());
}

TEST_F(ProxyTest, ManyInitsAndUninitsFreeTheirJoins) {
    Make();
    // Immediate answers close every round inside its own calls, so the joins of one round are
    // finished before the next begins. The 50 events of each kind also show that a proxy can be
    // initialised again after uninit.
    api->AnswerAtOnce("init", 0, "");
    api->AnswerAtOnce("uninit", 0, "");
    for (int i = 0; i < 50; ++i) {
        proxy->init({Record(2)});
        proxy->uninit();
    }
    EXPECT_EQ(callback.EventsOf("onInit").size(), 50u);
    EXPECT_EQ(callback.EventsOf("onUnInit").size(), 50u);
}

TEST_F(ProxyTest, AJoinStillWaitingIsFreedWithTheProxy) {
    Make();
    // Neither call is ever answered. Unlike the late completion test, the completions stay inside
    // the adapter and are destroyed with it without having run, so freeing the joins cannot depend
    // on an answer.
    proxy->init({Record(2)});
    proxy->uninit();
    proxy.reset();  // the sanitizer build shows neither a leak nor a late raise
    EXPECT_TRUE(callback.Events().empty());
}

}  // namespace
