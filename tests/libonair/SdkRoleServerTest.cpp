// Role changes of the core-library engine against the loopback live back end and the core library's stand-in:
// changeRole and the round change in their cases (own anchor, another anchor, a preset push stream or none, failed
// requests), the media server the core library is told, and the anchor client's join-live steps in large-live rooms.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"

namespace {

using namespace onair_test::backend;

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;
using onair_test::SdkCalls;
using onair_test::SdkProbe;
using onair_test::Waiter;

// A test passes this as the room's anchor id to get the own-anchor case, and SetUp makes it the
// engine's user id.
constexpr char kSelf[] = "u1";
constexpr char kRoom[] = "R1";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
constexpr char kRefused[] = R"({"code":"5","msg":"no"})";
// Grants exactly one push stream, the only count that is taken over as the preset. Its id 55 is
// what the preset must carry afterwards.
constexpr char kOneStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";
// A successful reply that still fails the role change, because with two streams there is no single
// one to take as the preset.
constexpr char kTwoStreams[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55},
    {"url":"rtmp://push/app/s56","streamType":2001,"streamName":"s56","streamId":56}],"pullStreams":[]}})";
constexpr char kRoomServers[] = "10.1.1.1:1935;";
constexpr char kMicLinkServer[] = "10.0.0.9:5000";
constexpr int kChangeFailed = 9400;  // the back-end client's code of a failed change-anchor request

// The engine is a plain member that lives through all rows of a table test, so the loops have to
// reset the role, the preset, the flags and the routes themselves.
class SdkRoleServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        // The hub is one instance for the whole process. Without the reset, calls recorded in an
        // earlier test could be taken for this test's server info.
        avcore::AvCoreHub::Instance().Reset();
        ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
        sdk_.SetLiveRoomEventCallback(&events_);
        // The room and user ids are set without entering a room; the requests then name them as
        // liveId=R1 and userId=u1.
        sdk_.setRoomTextId(kRoom);
        sdk_.m_userId = kSelf;
        SetAnchor("anchor");
    }
    void TearDown() override {
        // Running requests may still raise events into events_ and call the core library, so they
        // have to end before the hub is reset and the members are destroyed.
        Waiter::WaitRequestsEnded();
        avcore::AvCoreHub::Instance().Reset();
        LiveServerFixture::TearDown();
    }
    // Replaces the whole room info but varies only the anchor id. An empty id stands for a room
    // without an anchor, for which no change request is sent.
    void SetAnchor(const std::string& anchor) {
        LiveRoomInfo room;
        room.roomId = 77;
        room.msu = "10.1.1.1";
        room.msp = 1935;
        room.masterId = anchor;
        lr->setRoomInfo(room);
    }
    // An empty address means that no mic-link server is set, and the core library is then told the
    // room's own server.
    void SetMicLinkServer(const std::string& address) {
        std::lock_guard<std::mutex> lock(sdk_.m_joinLiveServerLock);
        sdk_.m_joinLiveServer = address;
    }
    // Only the presence of a preset matters to the cases: with one in place, a role change to the
    // anchor does not send the application request.
    void SetPreset() {
        std::lock_guard<std::mutex> lock(sdk_.m_presetPushLock);
        sdk_.m_presetPush = std::make_shared<StreamInfoEx>();
        sdk_.m_presetPush->streamId = 9;
    }
    // The request paths the back end saw, in order.
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const auto& request : server.Requests()) paths.push_back(request.path);
        return paths;
    }
    static std::vector<std::string> ServerInfo() {
        // Only the last call counts, and no call at all gives an empty vector, which the case
        // table uses to say that the core library was told nothing.
        const auto calls = avcore::AvCoreHub::Instance().CallsOf("SetServerInfo");
        return calls.empty() ? std::vector<std::string>{} : calls.back().args;
    }
    // Waits until `count` events have been raised (each request runs on a thread of its own), then for the rest.
    std::vector<std::string> Events(size_t count) {
        std::vector<std::string> all;
        // Polls for at most 2000 times 10 ms, about 20 seconds, and leaves as soon as enough
        // events have arrived. With a count of 0 the loop is skipped and only the wait for
        // requests remains.
        for (int i = 0; i < 2000 && all.size() < count; ++i) {
            for (std::string& e : events_.Take()) all.push_back(std::move(e));
            if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Waiter::WaitRequestsEnded();
        // Picks up whatever was raised after the expected number was reached, so a surplus event
        // makes the caller's comparison fail.
        for (std::string& e : events_.Take()) all.push_back(std::move(e));
        return all;
    }

    SdkProbe sdk_;
    onair_test::RecordingRoomEvent events_;
};

struct ChangeRoleCase {
    const char* name;
    int oldRole;
    const char* anchor;
    bool preset;
    bool largeLive;
    bool micLinkServer;
    // A null reply leaves the path without a route. Such a row also leaves the path out of its
    // expected list, so a request sent there is still caught.
    const char* changeReply;  // null: no route
    const char* applyReply;
    int role;
    std::vector<std::string> paths;
    std::vector<std::string> events;
    // The role the engine holds afterwards, which can differ from the requested one: asking for
    // role 2 or 3 from role 1 reports success and leaves 1 here.
    int roleAfter;
    bool presetAfter;
    std::vector<std::string> serverInfo;  // the last SetServerInfo, empty when none
};

TEST_F(SdkRoleServerTest, ChangeRoleReportsTheOutcomeOfItsRequests) {
    // For role 1, a large-live room decides first and needs no request. Otherwise another anchor
    // in the room calls for a change request, unless the role is already 1, and a missing preset
    // calls for an application. Failures still leave the role at 1, and the server info is told
    // only after an application that yielded a preset.
    const std::vector<ChangeRoleCase> cases = {
        {"large-live room: the role without a request",
         2,
         "anchor",
         false,
         true,
         false,
         nullptr,
         nullptr,
         1,
         {},
         {"roleChanged:0"},
         1,
         false,
         {}},
        {"own anchor id with a preset: at once",
         2,
         kSelf,
         true,
         false,
         false,
         nullptr,
         nullptr,
         1,
         {},
         {"roleChanged:0"},
         1,
         true,
         {}},
        {"already the anchor without a preset: applies",
         1,
         "anchor",
         false,
         false,
         false,
         nullptr,
         kOneStream,
         1,
         {kApplyPath},
         {"roleChanged:0"},
         1,
         true,
         {kRoomServers, "other"}},
        {"the mic-link server when set",
         1,
         "anchor",
         false,
         false,
         true,
         nullptr,
         kOneStream,
         1,
         {kApplyPath},
         {"roleChanged:0"},
         1,
         true,
         {kMicLinkServer, "other"}},
        {"no anchor in the room: no change request",
         2,
         "",
         false,
         false,
         false,
         nullptr,
         kOneStream,
         1,
         {kApplyPath},
         {"roleChanged:0"},
         1,
         true,
         {kRoomServers, "other"}},
        {"another anchor: changes, then applies",
         2,
         "anchor",
         false,
         false,
         false,
         kOk,
         kOneStream,
         1,
         {kChangeAnchorPath, kApplyPath},
         {"roleChanged:0"},
         1,
         true,
         {kRoomServers, "other"}},
        {"another anchor with a preset: changes only",
         2,
         "anchor",
         true,
         false,
         false,
         kOk,
         nullptr,
         1,
         {kChangeAnchorPath},
         {"roleChanged:0"},
         1,
         true,
         {}},
        {"a refused change reports the back end's code",
         2,
         "anchor",
         false,
         false,
         false,
         kRefused,
         nullptr,
         1,
         {kChangeAnchorPath},
         {"roleChanged:" + std::to_string(kChangeFailed)},
         1,
         false,
         {}},
        {"a refused application is a refused role change",
         1,
         "anchor",
         false,
         false,
         false,
         nullptr,
         kRefused,
         1,
         {kApplyPath},
         {"roleChanged:8230"},
         1,
         false,
         {}},
        {"two granted streams are no preset",
         1,
         "anchor",
         false,
         false,
         false,
         nullptr,
         kTwoStreams,
         1,
         {kApplyPath},
         {"roleChanged:8230"},
         1,
         false,
         {}},
        {"a guest's role", 1, "anchor", false, false, false, nullptr, nullptr, 2, {}, {"roleChanged:0"}, 1, false, {}},
        {"role 3", 1, "anchor", false, false, false, nullptr, nullptr, 3, {}, {"roleChanged:0"}, 1, false, {}},
        {"any other role only logs", 2, "anchor", false, false, false, nullptr, nullptr, 5, {}, {}, 2, false, {}},
    };
    for (const ChangeRoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        server.ClearRoutes();
        // Drops the calls of the previous row; otherwise a row that expects no server info would
        // read the one before it.
        avcore::AvCoreHub::Instance().ClearCalls();
        {
            std::lock_guard<std::mutex> lock(sdk_.m_presetPushLock);
            sdk_.m_presetPush.reset();
        }
        if (c.preset) SetPreset();
        sdk_.m_role.store(c.oldRole);
        sdk_.m_downFlag.store(c.largeLive ? 1 : 0);
        // No case asks for role 7, so finding the requested role here later proves that changeRole
        // stored it, even for role 5, which raises no event.
        sdk_.m_roleChange.store(7);
        SetAnchor(c.anchor);
        SetMicLinkServer(c.micLinkServer ? kMicLinkServer : "");
        if (c.changeReply != nullptr) Reply(kChangeAnchorPath, c.changeReply);
        if (c.applyReply != nullptr) Reply(kApplyPath, c.applyReply);

        sdk_.changeRole(c.role);

        // Comes before the other checks because it waits for the requests to end; the paths, the
        // role and the preset are final only after that.
        EXPECT_EQ(c.events, Events(c.events.size()));
        EXPECT_EQ(c.paths, Paths());
        EXPECT_EQ(c.roleAfter, sdk_.m_role.load());
        EXPECT_EQ(c.role, sdk_.m_roleChange.load());
        EXPECT_EQ(c.presetAfter, sdk_.presetPush() != nullptr);
        EXPECT_EQ(c.serverInfo, ServerInfo());
    }
}

TEST_F(SdkRoleServerTest, TheChangeRequestNamesTheRoomAndTheUser) {
    Reply(kChangeAnchorPath, kOk);
    Reply(kApplyPath, kOneStream);
    // With role 2 and SetUp's "anchor" as the room's anchor, both requests are needed, so one call
    // shows the body of each.
    sdk_.m_role.store(2);
    sdk_.changeRole(1);
    ASSERT_EQ((std::vector<std::string>{"roleChanged:0"}), Events(1));
    // The checked access throws if the request was never sent, which fails the test instead of
    // reading past the end of an empty list.
    EXPECT_EQ("liveId=R1&userId=u1", server.RequestsTo(kChangeAnchorPath).at(0).body);
    EXPECT_EQ("liveId=R1&streamType=2001", server.RequestsTo(kApplyPath).at(0).body);
    EXPECT_EQ(55, sdk_.presetPush()->streamId);
}

struct RoundCase {
    const char* name;
    bool anchor;
    int oldRole;
    const char* masterId;
    bool preset;
    const char* changeReply;
    const char* applyReply;
    std::vector<std::string> paths;
    int code;
    const char* text;
    int roleAfter;
    // True when the change ends the join-live mode, meaning lm goes to 0 and m_joinLive to false.
    // This happens on each successful change to the anchor, and not for a guest or after a
    // failure.
    bool joinLiveCleared;
    bool presetAfter;
};

TEST_F(SdkRoleServerTest, RoundChangeCompletesOnceOnEveryPath) {
    // Unlike changeRole, a user who already is the anchor, by role or by the room's anchor id,
    // completes at once without applying for a stream, even with no preset. A refused change gives
    // 8230 here, where changeRole reports 9400. Failed rows end with role 1 but keep the join-live
    // mode.
    const std::vector<RoundCase> cases = {
        {"becoming a guest completes at once and keeps the join-live mode",
         false,
         1,
         "anchor",
         false,
         nullptr,
         nullptr,
         {},
         0,
         "success",
         2,
         false,
         false},
        {"already the anchor", true, 1, "anchor", false, nullptr, nullptr, {}, 0, "success", 1, true, false},
        {"the room's anchor id is the own one",
         true,
         2,
         kSelf,
         false,
         nullptr,
         nullptr,
         {},
         0,
         "success",
         1,
         true,
         false},
        {"another anchor: changes and applies",
         true,
         2,
         "anchor",
         false,
         kOk,
         kOneStream,
         {kChangeAnchorPath, kApplyPath},
         0,
         "success",
         1,
         true,
         true},
        {"another anchor with a preset: changes only",
         true,
         2,
         "anchor",
         true,
         kOk,
         nullptr,
         {kChangeAnchorPath},
         0,
         "success",
         1,
         true,
         true},
        {"a refused change",
         true,
         2,
         "anchor",
         false,
         kRefused,
         nullptr,
         {kChangeAnchorPath},
         8230,
         "Failed reading json string",
         1,
         false,
         false},
        {"two granted streams",
         true,
         2,
         "anchor",
         false,
         kOk,
         kTwoStreams,
         {kChangeAnchorPath, kApplyPath},
         8230,
         "success",
         1,
         false,
         false},
        {"a refused application",
         true,
         2,
         "anchor",
         false,
         kOk,
         kRefused,
         {kChangeAnchorPath, kApplyPath},
         8230,
         "",
         1,
         false,
         false},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        server.ClearRoutes();
        {
            std::lock_guard<std::mutex> lock(sdk_.m_presetPushLock);
            sdk_.m_presetPush.reset();
        }
        if (c.preset) SetPreset();
        sdk_.m_role.store(c.oldRole);
        // Both values start as if join-live were running, so that clearing them and leaving them
        // alone can be told apart below.
        sdk_.lm.store(2);
        sdk_.m_joinLive.store(true);
        SetAnchor(c.masterId);
        if (c.changeReply != nullptr) Reply(kChangeAnchorPath, c.changeReply);
        if (c.applyReply != nullptr) Reply(kApplyPath, c.applyReply);

        Outcome outcome;
        // The call returns 0 in failing rows as well; the result of the change comes through the
        // completion alone.
        EXPECT_EQ(0, sdk_.ChangeRoleWhenRound(c.anchor, outcome.Fn()));
        ASSERT_TRUE(outcome.Wait());
        Waiter::WaitRequestsEnded();

        const SdkCalls calls = outcome.Calls();
        // Read after the requests have ended, so a second completion would be counted. It is an
        // ASSERT because the lines below index the first call.
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.code, calls[0].first);
        // The text is compared for successful rows only; a failing row is judged by its code.
        if (c.code == 0) {
            EXPECT_EQ(c.text, calls[0].second);
        }
        EXPECT_EQ(c.paths, Paths());
        EXPECT_EQ(c.roleAfter, sdk_.m_role.load());
        EXPECT_EQ(c.joinLiveCleared ? 0 : 2, sdk_.lm.load());
        EXPECT_EQ(!c.joinLiveCleared, sdk_.m_joinLive.load());
        EXPECT_EQ(c.presetAfter, sdk_.presetPush() != nullptr);
    }
}

TEST_F(SdkRoleServerTest, RoundChangeToTheAnchorTellsTheCoreLibraryTheMicLinkServer) {
    Reply(kChangeAnchorPath, kOk);
    Reply(kApplyPath, kOneStream);
    // The room's own server is set as well by SetUp, so the expected value shows that the mic-link
    // address takes precedence on this path too, as it does in changeRole.
    SetMicLinkServer(kMicLinkServer);
    sdk_.m_role.store(2);
    Outcome outcome;
    sdk_.ChangeRoleWhenRound(true, outcome.Fn());
    ASSERT_TRUE(outcome.Wait());
    EXPECT_EQ((std::vector<std::string>{kMicLinkServer, "other"}), ServerInfo());
}

TEST_F(SdkRoleServerTest, LargeLiveRoomsOnlyLogTheJoinLiveSteps) {
    sdk_.m_downFlag.store(1);
    // Both flags start at the opposite of what SetJoinActionFlag gives them, so a call that did
    // not stop in the large-live room would show as a changed value.
    sdk_.reqLM.store(false);
    sdk_.m_joinActionPush.store(true);
    LogCapture log;
    sdk_.saveSlave("guest", true);
    sdk_.SetJoinActionFlag();
    sdk_.StartSlaveJoinLive();
    EXPECT_TRUE(log.Contains("sdk:saveSlave. largelive not allow "));
    EXPECT_TRUE(log.Contains("sdk:SetJoinActionFlag. largelive not allow "));
    EXPECT_TRUE(log.Contains("sdk:StartSlaveJoinLive. largelive not allow "));
    // The refusal texts above show that each call reached the large-live check; the absence of
    // these shows that it did not go on. They are matched letter by letter, odd spelling included.
    EXPECT_FALSE(log.Contains("responeJoinRequest"));
    EXPECT_FALSE(log.Contains("start join live"));
    EXPECT_FALSE(log.Contains("*******1*******sdk:StartSlaveJoinLive"));
    EXPECT_FALSE(sdk_.reqLM.load());
    EXPECT_TRUE(sdk_.m_joinActionPush.load());
    EXPECT_EQ(0, sdk_.lm.load());

    // Outside large-live rooms the join-action flags move.
    sdk_.m_downFlag.store(0);
    // The same call as before, with only the room kind changed, now turns reqLM on and
    // m_joinActionPush off, so it was the large-live flag that held them still.
    sdk_.SetJoinActionFlag();
    EXPECT_TRUE(sdk_.reqLM.load());
    EXPECT_FALSE(sdk_.m_joinActionPush.load());
}

}  // namespace
