// The room engine's room entry and leave over the loopback back end, the scripted vendor adapter and the IM hub
// through the real IM manager: the steps each reply and answer leads to, the completion, the role and the ids; the
// vendor's silence ended at the vendor wait limit; the leave's steps; the anchor change and the anchor update.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/KeyValueStore.h"
#include "im/ImHub.h"
#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libim/TXIM.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "util/CUtils.h"
#include "win/Clock.h"

namespace {

using onair_test::LogCapture;
using onair_test::Waiter;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;

constexpr char kRtcPath[] = "/live/sdk/getRtcTokenStr.do";
constexpr char kEnterPath[] = "/live/sdk/entryLiveRoom.do";
constexpr char kLeavePath[] = "/live/sdk/leaveLiveRoom.do";
constexpr char kChangePath[] = "/live/sdk/changeAnchor.do";
// Put in front of user and room ids in the IM layer: user u1 signs in as biz7u1, and room R1 is
// the group biz7R1.
constexpr char kPrefix[] = "biz7";
constexpr char kRoom[] = "R1";
constexpr char kUser[] = "u1";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";

std::string B64(const std::string& text) {
    return vklive::CUtils::base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<unsigned int>(text.size()));
}

// Two layers of base64: the inner JSON is encoded, joined to a head by a semicolon and encoded
// again. The constants after it build on this one, and within one file they are initialised in the
// order written.
const std::string kSdkToken = B64("head;" + B64(R"({"at":"acc"})"));
const std::string kInitToken = onair_test::MakeInitToken(kSdkToken + ";1400;imsig;" + kPrefix);
// The token text is itself base64 of a JSON object with a block for each of two vendors. The
// entries below use the app id and key of the second block.
const std::string kRtcOk = std::string(R"({"code":"0","data":{"tokenStr":")") +
                           B64(R"({"trtc":{"trtcAppId":1400555,"trtcToken":"trtcTok","tlvbAppId":11,"tlvbBizId":22},)"
                               R"("zego":{"appId":"zegoApp","key":"zegoKey"}})") +
                           R"("}})";

// An entry reply with the merge type ("pf") and the meeting flag.
std::string EnterReply(int pf, int meeting) {
    // The reply always names room 55, one push stream with id 3 and one pull stream with id 8.
    // Tests look for those numbers after the entry.
    return R"({"code":"0","data":{"roomId":55,"masterId":"anchor","txid":66,"pf":)" + std::to_string(pf) +
           R"(,"meeting":)" + std::to_string(meeting) +
           R"(,"config":{"fps1":"24","superDefinition":{"fps1":"30"},"highDefinition":{},"standardDefinition":{}},
    "pushStreams":[{"streamType":2001,"streamId":3,"streamName":"p1","url":"rtmp://h/a/p1"}],
    "pullStreams":[{"uid":"g","sid":8,"sn":"g8","ss":1}]}})";
}

struct Outcome {
    int code = -99;
    std::string text;
    int roomNumber = 0;
};

// An entry goes from the back end's reply to the IM sign-in or the vendor login, perhaps into the
// vendor room, and ends with the IM group. Tests release the vendor's held answers one at a time
// to see which step follows. The fixture can be torn down and set up again within a test, which
// the table tests do for each row.
class CVKLiveRoomServerTest : public onair_test::LiveServerFixture, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        // A new waiter for each set-up, so its count starts at zero for every row of a table test.
        done = std::make_unique<Waiter>();
        im::ImHub::Instance().Reset();
        business->setEnv(1);
        business->reset();
        ClearStreams();
        Reply(kRtcPath, kRtcOk);
        StartEngine();
        live().setRoomHandler(&roomHandler);
        ParseToken();
        ASSERT_EQ(0, IMManager::getInstance()->init(IMManager::InitParams{"1400", "/tmp/imlog", kPrefix}));
        // Forgets the requests that set-up made itself, so the tests count only their own.
        server.ClearRequests();
    }
    void TearDown() override {
        Waiter::WaitRequestsEnded();
        // Runs before the engine stops, because IM threads and hub callbacks may still be on their
        // way to it.
        Settle();
        StopEngine();
        clock.reset();
        // The IM manager is a singleton that outlives this engine, so a check tied to the engine
        // must not stay registered.
        IMManager::getInstance()->setAnchorCheck(nullptr);
        VKLIVE_COMMON::Settings().Remove("vksdk.room.vendorWaitMs");
        im::ImHub::Instance().Reset();
        ClearStreams();
        business->reset();
        LiveServerFixture::TearDown();
    }
    // With true, a match is also taken out of the store. The loop depends on that: it ends when no
    // stream is left to find.
    static void ClearStreams() {
        while (CInternalStore::getInstance()->findStream([](const CStream&) { return true; }, true)) {
        }
    }
    void ParseToken() {
        Waiter w;
        VKLIVE_INTER::EngineInitParam p;
        p.appId = "engApp";
        p.userId = kUser;
        p.token = kInitToken;
        business->init(p, [&](int, const std::string&) { w.Signal(); });
        ASSERT_TRUE(w.Wait());
    }
    // Waits up to 10 seconds for the IM entry threads and only then drains the hub, as those
    // threads can still give the hub work.
    static void Settle() {
        ASSERT_TRUE(static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000));
        ASSERT_TRUE(im::ImHub::Instance().Drain());
    }
    // Signs the engine's user in beforehand, as a previous room entry leaves it.
    void SignedIn() {
        Waiter w;
        IMLoginInfo info{};
        // The identifier carries the prefix and so equals the engine's own IM name, biz7u1. The
        // engine then finds its user signed in and skips the IM login.
        std::strcpy(info.identifier, (std::string(kPrefix) + kUser).c_str());
        std::strcpy(info.userSig, "imsig");
        IMManager::getInstance()->loginEx(
            info, [&](int, void*) { w.Signal(); }, nullptr);
        ASSERT_TRUE(w.Wait());
    }
    static VKLIVE_COMMON::EnterRoomRequest Request() {
        VKLIVE_COMMON::EnterRoomRequest request;
        request.type = 2;
        request.liveId = kRoom;
        request.userId = kUser;
        return request;
    }
    // Starts an entry; the completion counts its calls and keeps the last outcome.
    void Enter() {
        engine->enterRoom(Request(), [this](int code, const VKLIVE_INTER::HttpEnterRoomResult& result) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The room number comes from the reply the engine hands back, so a successful
                // entry shows 55 here.
                last = {code, "", result.room.roomId};
            }
            done->Signal();
        });
    }
    void Leave() {
        engine->leaveRoom([this](int code, const std::string& text) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                last = {code, text, 0};
            }
            done->Signal();
        });
    }
    Outcome Last() {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
    // Waits until the adapter has recorded at least count calls, looking every 5 ms for up to 4000
    // rounds, about 20 seconds of real time.
    bool WaitCalls(const std::string& name, size_t count = 1) {
        for (int i = 0; i < 4000 && api->CallsOf(name).size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return api->CallsOf(name).size() >= count;
    }
    // Answers the held vendor-room entry, raising onEnterRoom on the vendor's thread as the vendor does.
    void VendorRoomAnswers(int code) {
        // The vendor reports an entry twice: through the held call's completion and through the
        // onEnterRoom event. Both are raised here, in this order, on the one thread.
        OnVendorThread([&] {
            api->Complete("EnterRoom", code, "");
            engine->onEnterRoom(code);
        });
    }
    std::string UserId() { return CVKLiveTestAccess::UserId(*engine); }
    int Role() { return CVKLiveTestAccess::Role(*engine); }

    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    // Empty unless a test wants to control time. TearDown releases it only after the engine has
    // stopped, so the engine's timers do not lose their clock.
    std::unique_ptr<win::ScopedManualClock> clock;
    std::mutex mutex;
    Outcome last;
    std::unique_ptr<Waiter> done;
};

// ---- Entering

struct EntryCase {
    const char* name;
    int pf;
    int meeting;
    bool signedIn;       // the IM layer is logged in beforehand
    bool vendorAnswers;  // the vendor login is answered (0) once asked
    bool inVendorRoom;   // the engine is inside the vendor room already
    int code;            // the completion's code
    size_t logins;       // vendor logins asked
    size_t vendorRooms;  // vendor-room entries asked
    size_t imLogins;     // IM sign-ins
    bool merge;          // a vendor is selected afterwards
};

TEST_F(CVKLiveRoomServerTest, EntryRunsTheStepsTheReplyAndAnswersCallFor) {
    // With merge type 0 the vendor is never asked, and the IM login happens only if the user is
    // not signed in. With type 2 the vendor login is always asked, but its room is entered only
    // for a meeting and only from outside. Thus merge2Meeting gives one login and one room entry,
    // and the row already inside gives one and none.
    const EntryCase cases[] = {
        {"merge0", 0, 0, false, false, false, 0, 0, 0, 1, false},
        {"merge0SignedIn", 0, 1, true, false, false, 0, 0, 0, 0, false},
        {"merge2NoMeeting", 2, 0, true, true, false, 0, 1, 0, 0, true},
        {"merge2Meeting", 2, 1, true, true, false, 0, 1, 1, 0, true},
        {"merge2MeetingInsideVendorRoom", 2, 1, true, true, true, 0, 1, 0, 0, true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh fixture. The first TearDown here closes the SetUp that gtest ran,
        // and gtest's own TearDown closes the last row.
        TearDown();
        SetUp();
        if (c.signedIn) SignedIn();
        CVKLiveTestAccess::SetInMergeRoom(*engine, c.inVendorRoom);
        // Forgets the sign-in made beforehand, so imLogins counts only what the entry itself asks
        // for.
        im::ImHub::Instance().ClearCalls();
        Reply(kEnterPath, EnterReply(c.pf, c.meeting));
        Enter();
        if (c.logins > 0) {
            ASSERT_TRUE(WaitCalls("login"));
            OnVendorThread([&] { api->Complete("login", 0, ""); });
        }
        if (c.vendorRooms > 0) {
            ASSERT_TRUE(WaitCalls("EnterRoom"));
            // The vendor gets the app id and key from the token, the room number from the reply as
            // text, and the user under the prefixed IM name.
            const auto room = api->CallsOf("EnterRoom")[0].args;
            EXPECT_EQ((std::vector<std::string>{"zegoApp", "55", "biz7u1", "zegoKey", "", "", "0"}),
                      std::vector<std::string>(room.begin(), room.begin() + 7));
            VendorRoomAnswers(0);
        }
        ASSERT_TRUE(done->Wait());
        EXPECT_EQ(c.code, Last().code);
        EXPECT_EQ(55, Last().roomNumber);
        EXPECT_EQ(1, done->Calls());
        EXPECT_EQ(c.logins, api->CallsOf("login").size());
        EXPECT_EQ(c.vendorRooms, api->CallsOf("EnterRoom").size());
        EXPECT_EQ(c.imLogins, im::ImHub::Instance().CallsOf("TIMLogin").size());
        EXPECT_EQ(1u, im::ImHub::Instance().CallsOf("TIMGroupJoin").size());
        EXPECT_EQ(c.merge, engine->isMergeSelected());
        EXPECT_EQ(kUser, UserId());
        // Entering gives role 2. The role becomes 1 only through a publish or a successful
        // startRound.
        EXPECT_EQ(2, Role());
        EXPECT_EQ(c.meeting == 1, engine->isMeeting());
        // Both stream lists of the reply are in the store.
        EXPECT_NE(nullptr, CInternalStore::getInstance()->findStream("8", false));
        EXPECT_NE(nullptr, CInternalStore::getInstance()->findStream("3", true));
        const auto groups = im::ImHub::Instance().GroupMembers(std::string(kPrefix) + kRoom);
        EXPECT_EQ((std::vector<std::string>{std::string(kPrefix) + kUser}), groups);
    }
}

TEST_F(CVKLiveRoomServerTest, SignInRecordCarriesTheImCredentialsAndNeverLogsTheSignature) {
    LogCapture log;
    Reply(kEnterPath, EnterReply(0, 0));
    Enter();
    ASSERT_TRUE(done->Wait());
    EXPECT_EQ(0, Last().code);
    // The user appears in the log with its prefix. The signature handed over in the same login
    // must not appear in any captured line.
    EXPECT_TRUE(log.Contains("signal.login aId:1400 uId:biz7u1 accType:"));
    EXPECT_FALSE(log.Contains("imsig"));
    EXPECT_TRUE(log.Contains("enterRoom[in] signal login success ec:0"));
}

struct FailureCase {
    const char* name;
    std::string reply;
    std::string scriptCall;  // an IM hub call scripted to fail ("" for none)
    int scriptCode;
    bool noMergeConfig;
    int code;
};

TEST_F(CVKLiveRoomServerTest, FailedEntriesEndWithTheirCodeAndClearTheIds) {
    const FailureCase cases[] = {
        {"refusedReply", R"({"code":"20004","msg":"no"})", "", 0, false, 20004},
        {"signInFails", EnterReply(0, 0), "TIMLogin", 70001, false, 70001},
        {"groupEntryFails", EnterReply(0, 0), "TIMGroupJoin", 10010, false, -4003},
        {"noMergeConfig", EnterReply(2, 1), "", 0, true, -5000},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.noMergeConfig) SignedIn();
        // Scripted before the entry starts. The sign-in's failure code reaches the caller as it
        // is, while a failed group join, here 10010, is turned into -4003.
        if (!c.scriptCall.empty()) im::ImHub::Instance().ScriptCompletion(c.scriptCall, c.scriptCode, "scripted");
        Reply(kEnterPath, c.reply);
        Enter();
        if (c.noMergeConfig) {
            ASSERT_TRUE(WaitCalls("login"));
            // Changed while the vendor login is still held. When the answer comes, the engine
            // finds no vendor for the room and ends with -5000 instead of entering.
            business->setRoomMergeType(0);  // the business client's room names no vendor any more
            OnVendorThread([&] { api->Complete("login", 0, ""); });
        }
        ASSERT_TRUE(done->Wait());
        EXPECT_EQ(c.code, Last().code);
        EXPECT_EQ(1, done->Calls());
        EXPECT_EQ("", UserId());
        EXPECT_EQ(2, Role());
        EXPECT_TRUE(api->CallsOf("EnterRoom").empty());
    }
}

TEST_F(CVKLiveRoomServerTest, SimpleFormReportsNullParameterAndRefusedReplyToTheRoomHandler) {
    live().enterRoom(nullptr);
    char text[64];
    // How %p prints a null pointer depends on the platform, so the expected text is made with the
    // same format instead of being written out.
    std::snprintf(text, sizeof text, "enterRoom param(%p) is invalid.", static_cast<void*>(nullptr));
    EXPECT_EQ((std::vector<std::string>{std::string("enter:-1001:") + text}), roomHandler.log.Events());
    // Emptied so that the wait for one event below means the refused reply and not this first
    // report.
    roomHandler.log.Clear();

    Reply(kEnterPath, R"({"code":"20004","msg":"no"})");
    VKLIVE::RoomEnterParam param;
    std::strcpy(param.roomId, kRoom);
    std::strcpy(param.userId, kUser);
    param.type = 2;
    live().enterRoom(&param);
    ASSERT_TRUE(roomHandler.log.WaitFor(1));
    // The room handler gets -5000 for every such refusal here, whereas the completion form passes
    // on the back end's own 20004.
    EXPECT_EQ((std::vector<std::string>{"enter:-5000:enterRoom server error ec:"}), roomHandler.log.Events());
    EXPECT_EQ("", UserId());
    ASSERT_EQ(1u, server.RequestsTo(kEnterPath).size());
    EXPECT_NE(std::string::npos, server.RequestsTo(kEnterPath)[0].body.find("liveId=R1"));
}

TEST_F(CVKLiveRoomServerTest, SilentVendorEndsTheEntryAtTheWaitLimitAndALateAnswerCallsNothing) {
    for (const bool silentLogin : {true, false}) {
        SCOPED_TRACE(silentLogin ? "login" : "vendor room");
        TearDown();
        SetUp();
        if (!silentLogin) SignedIn();
        // Created after SetUp and before the entry: set-up runs in real time, and the entry's
        // vendor wait runs on this clock.
        clock = std::make_unique<win::ScopedManualClock>();
        VKLIVE_COMMON::Settings().SetInt("vksdk.room.vendorWaitMs", 4000);
        Reply(kEnterPath, EnterReply(2, 1));
        Enter();
        ASSERT_TRUE(WaitCalls("login"));
        if (!silentLogin) {
            OnVendorThread([&] { api->Complete("login", 0, ""); });
            ASSERT_TRUE(WaitCalls("EnterRoom"));
        }
        (*clock)->Advance(3999);
        // At 3999 of 4000 ms the entry must still be open. The next millisecond ends it with -1.
        EXPECT_EQ(0, done->Calls());
        (*clock)->Advance(1);
        ASSERT_TRUE(done->Wait());
        EXPECT_EQ(-1, Last().code);
        EXPECT_EQ("", UserId());
        // The late answer finds the step taken.
        OnVendorThread([&] { api->Complete(silentLogin ? "login" : "EnterRoom", 0, ""); });
        // Gives any step that the late answer might have set off time to finish, so the counts
        // below are final.
        Settle();
        EXPECT_EQ(1, done->Calls());
        EXPECT_EQ(silentLogin ? 0u : 1u, api->CallsOf("EnterRoom").size());
    }
}

// ---- Leaving

TEST_F(CVKLiveRoomServerTest, LeaveOutsideTheVendorRoomQuitsTheGroupWithSuccess) {
    Reply(kEnterPath, EnterReply(0, 0));
    Enter();
    ASSERT_TRUE(done->Wait());
    Reply(kLeavePath, kOk);
    Leave();
    // The entry was the first signal on this waiter, so the leave is the second.
    ASSERT_TRUE(done->Wait(2));
    EXPECT_EQ(0, Last().code);
    EXPECT_EQ("success", Last().text);
    EXPECT_TRUE(api->CallsOf("LeaveRoom").empty());
    EXPECT_EQ(1u, im::ImHub::Instance().CallsOf("TIMGroupQuit").size());
    EXPECT_TRUE(im::ImHub::Instance().GroupMembers(std::string(kPrefix) + kRoom).empty());
    EXPECT_EQ(kUser, UserId());  // leaving keeps the ids
}

TEST_F(CVKLiveRoomServerTest, LeaveInsideTheVendorRoomLeavesItThenTheGroup) {
    SignedIn();
    Reply(kEnterPath, EnterReply(2, 1));
    Enter();
    ASSERT_TRUE(WaitCalls("login"));
    OnVendorThread([&] { api->Complete("login", 0, ""); });
    ASSERT_TRUE(WaitCalls("EnterRoom"));
    VendorRoomAnswers(0);
    ASSERT_TRUE(done->Wait());
    ASSERT_TRUE(engine->isInMergeRoom());

    Reply(kLeavePath, kOk);
    Leave();
    ASSERT_TRUE(WaitCalls("LeaveRoom"));
    // The order matters here: the group is quit only after the vendor has confirmed the exit,
    // which the next line does.
    EXPECT_TRUE(im::ImHub::Instance().CallsOf("TIMGroupQuit").empty());
    OnVendorThread([&] { engine->onExitRoom(0); });
    ASSERT_TRUE(done->Wait(2));
    EXPECT_EQ(0, Last().code);
    EXPECT_EQ("success", Last().text);
    EXPECT_FALSE(engine->isMergeSelected());
    EXPECT_FALSE(engine->isInMergeRoom());
    EXPECT_EQ(1u, im::ImHub::Instance().CallsOf("TIMGroupQuit").size());
}

TEST_F(CVKLiveRoomServerTest, FailedBackEndLeaveEndsThereAndAFailedQuitGivesFailed) {
    Reply(kEnterPath, EnterReply(0, 0));
    Enter();
    ASSERT_TRUE(done->Wait());
    // The back end's refusal ends the leave at its first step, so the group is not quit and the
    // user is still in it for the second leave.
    Reply(kLeavePath, R"({"code":"3"})");
    Leave();
    ASSERT_TRUE(done->Wait(2));
    EXPECT_EQ(3, Last().code);
    EXPECT_TRUE(im::ImHub::Instance().CallsOf("TIMGroupQuit").empty());

    Reply(kLeavePath, kOk);
    // This time the back end agrees and the last step fails. The hub's 10007 reaches the caller as
    // -4004.
    im::ImHub::Instance().ScriptCompletion("TIMGroupQuit", 10007, "not member");
    Leave();
    ASSERT_TRUE(done->Wait(3));
    EXPECT_EQ(-4004, Last().code);
    EXPECT_EQ("failed", Last().text);
}

TEST_F(CVKLiveRoomServerTest, SimpleLeaveReportsAFailedBackEndToTheRoomHandler) {
    Reply(kLeavePath, R"({"code":"3"})");
    // No entry came before this call. The back end's code 3 is reported to the handler as -5000,
    // not as itself.
    live().leaveRoom();
    ASSERT_TRUE(roomHandler.log.WaitFor(1));
    EXPECT_EQ((std::vector<std::string>{"leave:-5000:server error"}), roomHandler.log.Events());
}

// ---- The anchor

class RoundHandler : public onair_test::RecordingRoomHandler {
public:
    // Records the event as text in the shared log, so a round failure of 7 reads "round:7".
    void onRound(int code) override { log.Add("round:" + std::to_string(code)); }
};

TEST_F(CVKLiveRoomServerTest, StartRoundMakesThePusherOrReportsTheFailureOnce) {
    RoundHandler rounds;
    live().setRoomHandler(&rounds);
    CVKLiveTestAccess::SetUserId(*engine, kUser);
    Reply(kChangePath, kOk);
    std::vector<std::string> calls;
    Waiter w;
    // One completion serves both calls, so the list shows in order what each of them answered.
    const auto completion = [&](int code, const std::string& text) {
        calls.push_back(std::to_string(code) + ":" + text);
        w.Signal();
    };
    engine->startRound(completion);
    ASSERT_TRUE(w.Wait());
    EXPECT_EQ(1, Role());
    EXPECT_EQ((std::vector<std::string>{"0:"}), calls);
    ASSERT_EQ(1u, server.RequestsTo(kChangePath).size());
    EXPECT_NE(std::string::npos, server.RequestsTo(kChangePath)[0].body.find("userId=u1"));

    Reply(kChangePath, R"({"code":"7","msg":"no"})");
    engine->startRound(completion);
    ASSERT_TRUE(w.Wait(2));
    // A failed change is told to both the handler and the completion. The single event also shows
    // that the successful round before it raised none.
    EXPECT_EQ((std::vector<std::string>{"round:7"}), rounds.log.Events());
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("7", calls[1].substr(0, 1));
    // The handler is a local object, so the engine is given the fixture's handler again before
    // this one goes out of scope.
    live().setRoomHandler(&roomHandler);
}

TEST_F(CVKLiveRoomServerTest, SetAnchorIdWithEmptyTextChangesAndLogsNothing) {
    engine->setAnchorId("a1");
    EXPECT_EQ("a1", business->getRoom().masterId);
    // Starts after the change to a1, so the line logged for that one cannot be mistaken for output
    // of the empty id.
    LogCapture log;
    engine->setAnchorId("");
    EXPECT_EQ("a1", business->getRoom().masterId);
    EXPECT_FALSE(log.Contains("onRound anchorId"));
    engine->setAnchorId("a2");
    EXPECT_TRUE(log.Contains("sdk:signal onRound anchorId: a1 -> a2"));
    EXPECT_EQ("a2", business->getRoom().masterId);
}

}  // namespace
