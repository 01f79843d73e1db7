// Fixture of the group-chat adapter's tests: the session's loopback fixture (real application, configuration, thread,
// timer and session modules over real app.config files, the manual clock) with the adapter's row, a logged-in user
// "u1" of enterprise "E1", and the voice-meeting layer's in-process hub with its peers. The test thread is the UI
// thread; reports are awaited by draining the layer's callback thread and pumping the UI thread.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Service/UserSession/PersonInfo.h"
#include "Service/Ytx/USERMSGSTRUCT.h"
#include "Service/Ytx/YuntxImpl.h"
#include "src/Service/UserSession/SessionServerFixture.h"
#include "ytx/YtxApi.h"
#include "ytx/YtxCodes.h"
#include "ytx/YtxHub.h"
#include "ytx/YtxPeer.h"

namespace ytxtest {

using sessiontest::Into;
using sessiontest::Result;

constexpr char kAppKey[] = "APP-KEY-1";
constexpr char kAppToken[] = "TOKEN-SECRET-9f3a";
constexpr char kLoginName[] = "E1u1";  // enterprise id, then user id
constexpr char kUserId[] = "u1";

// What a member query's completion received (names and ids copied; the records' counts when it ran).
struct Members {
    int calls = 0;
    int code = -1000;
    std::string text;
    std::vector<std::string> ids;
    std::vector<std::string> names;
    std::thread::id thread;
};

inline IYuntx::MembersCallback Into(Members& m) {
    return [&m](int code, std::string text, const std::vector<PersonInfo*>& list) {
        ++m.calls;
        m.code = code;
        m.text = std::move(text);
        m.ids.clear();
        m.names.clear();
        for (PersonInfo* p : list) {
            m.ids.push_back(p->id);
            m.names.push_back(p->userName);
        }
        m.thread = std::this_thread::get_id();
    };
}

// One OnChatRoomMessage, copied.
struct ChatEvent {
    std::string sender, extra, content, roomId, userData;
    std::thread::id thread;
};

// One OnMeetingMemberChanged.
struct MemberEvent {
    bool entered = false;
    std::string account, meetingId;
    std::thread::id thread;
    bool operator==(const MemberEvent& o) const {
        return entered == o.entered && account == o.account && meetingId == o.meetingId;
    }
};

inline MemberEvent Changed(bool entered, std::string account, std::string meetingId) {
    MemberEvent event;
    event.entered = entered;
    event.account = std::move(account);
    event.meetingId = std::move(meetingId);
    return event;
}

class YtxTest : public sessiontest::SessionServerTest {
protected:
    void SetUp() override {
        SessionServerTest::SetUp();
        hub().Reset();
        AddRow<YtxImpl>();
    }
    void TearDown() override {
        SessionServerTest::TearDown();
        hub().Reset();
    }
    static ytx::YtxHub& hub() { return ytx::YtxHub::Instance(); }

    // Loads the modules over app.config with the app key and token (plus `extra`) and logs "u1" in to the platform.
    void LoggedIn(const std::string& extra = "", const std::string& keys = std::string("ytxsdk.appKey=") + kAppKey +
                                                                           "\nytxsdk.appToken=" + kAppToken + "\n") {
        Start(keys + extra);
        RoutePasswordLogin();
        ASSERT_EQ(PasswordLogin().code, 0);
        Settle();
        ytx = static_cast<YtxImpl*>(Get<IYuntx>());
        ASSERT_NE(ytx, nullptr);
        ytx->OnChatRoomMessage += [this](USERMSGSTRUCT* m) {
            chats.push_back({m->sender, m->extra, m->content, m->roomId, m->userData, std::this_thread::get_id()});
        };
        ytx->OnMeetingMemberChanged += [this](bool entered, std::string account, std::string meetingId) {
            members.push_back({entered, std::move(account), std::move(meetingId), std::this_thread::get_id()});
        };
        uiThread = std::this_thread::get_id();
    }
    // As LoggedIn, and the adapter logged in to the group-chat service too.
    void YLoggedIn(const std::string& extra = "") {
        LoggedIn(extra);
        hub().SetAcceptedApp(kAppKey, kAppToken);
        Result r;
        ytx->YLogin(Into(r));
        ASSERT_TRUE(Await(r));
        ASSERT_EQ(r.code, 0);
    }
    // Joins the meeting (or enters the chat room) and waits for its completion, which must succeed.
    void Joined(const std::string& meetingId) {
        Result r;
        ytx->JoinVoiceMeeting(meetingId, Into(r));
        ASSERT_TRUE(Await(r));
        ASSERT_EQ(r.code, 0);
    }
    void Entered(const std::string& roomId) {
        Result r;
        ytx->EnterLiveChatRoom("", roomId, Into(r));
        ASSERT_TRUE(Await(r));
        ASSERT_EQ(r.code, 0);
    }
    // Loads the modules (plus `extra` settings) with the adapter's login pending after a first report of connecting
    // (the layer's own reports held back); `login` is its completion.
    void Connecting(Result& login, const std::string& extra = "") {
        LoggedIn(extra);
        hub().Hold("Login");
        ytx->YLogin(Into(login));
        hub().InjectConnectState(kEcConnecting, ytx::kReasonOk);
        Pump();
        ASSERT_EQ(ytx->ConnectionState(), YtxImpl::kConnecting);
    }
    // Lets the layer's reports run and the UI thread take what they posted.
    static void Pump() {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(hub().Drain());
            trdtest::PumpOnce();
        }
    }
    template <class R>
    static bool Await(const R& r) {
        return trdtest::PumpUntil([&] {
            hub().Drain();
            return r.calls > 0;
        });
    }
    // Moves the manual clock on and lets the UI thread's timers run.
    void Pass(uint64_t ms) {
        clock->Advance(ms);
        Pump();
    }
    std::shared_ptr<ytx::YtxPeer> Peer(const std::string& account) {
        auto peer = hub().AddPeer();
        EXPECT_EQ(peer->Login(account), ytx::kReasonOk);
        return peer;
    }

    YtxImpl* ytx = nullptr;
    std::vector<ChatEvent> chats;
    std::vector<MemberEvent> members;
    std::thread::id uiThread;
};

}  // namespace ytxtest
