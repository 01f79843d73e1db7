// The session's IM side against the loopback platform and the library double: the IM state, forced offline from
// the platform and from a library thread, ConnectQB after each kind of login, and logout.
#include <thread>

#include "src/Service/UserSession/SessionServerFixture.h"

namespace sessiontest {
namespace {

// Exercises the session's IM connection and its forced-offline handling with a scripted media
// library and a loopback platform. LoggedIn brings up a settled session and records how often, and
// on which thread, ForceOfflineEvent fires; ForcedOfflineReply then provokes it from the platform
// side. Library threads are imitated by short std::thread calls into the session, whose effects
// appear once the test thread pumps its messages. LoggedIn or Start must run first, since the
// session pointer is null before that.
class SessionImTest : public SessionServerTest {
protected:
    void LoggedIn() {
        Start();
        RoutePasswordLogin();
        ASSERT_EQ(PasswordLogin().code, 0);
        // Lets the library's answers to the login arrive first, so that they do not disturb a
        // later comparison of its recorded calls.
        Settle();
        session->ForceOfflineEvent += [this] {
            ++forceOfflineEvents;
            eventThread = win::GetCurrentThreadId();
        };
    }
    // A platform reply carrying "-4".
    void ForcedOfflineReply() {
        server.Route("POST", kPersonPath, Reply("-4", Json::Value(), "logged in elsewhere"));
        Result r;
        session->QueryPersonInfo(Into(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, -4);
        // A few more pumps after the completion let a posted event run, so a second, unwanted one
        // would show up in the count.
        for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
    }
    int forceOfflineEvents = 0;
    uint32_t eventThread = 0;
};

TEST_F(SessionImTest, ConnectWhenConnectedAnswersAtOnceWithoutTheLibrary) {
    LoggedIn();
    // The completion is checked without pumping, so it must have run inside ConnectImSdk, and the
    // unchanged call count shows that the library was not asked.
    const size_t callsBefore = sdk->Calls().size();
    Result r;
    session->ConnectImSdk(Into(r));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "im is login ok");
    EXPECT_EQ(sdk->Calls().size(), callsBefore);
}

TEST_F(SessionImTest, TheLibrarysConnectionNoticesReachTheSessionUntilLogout) {
    LoggedIn();
    NS_VelkanliveSdk::TIMConnCallBack* conn = sdk->ConnCallback();
    ASSERT_EQ(conn, static_cast<NS_VelkanliveSdk::TIMConnCallBack*>(session));
    int lost = 0;
    uint32_t lostOn = 0;
    session->ImDisconnectedEvent += [&] {
        ++lost;
        lostOn = win::GetCurrentThreadId();
    };
    // From an IM thread: the state changes and the event fires on the UI thread.
    std::thread([conn] { conn->OnDisconnected(); }).join();
    // The library's thread has finished its call, yet the state is still the old one: the change
    // waits for this thread to pump.
    EXPECT_TRUE(session->IsImConnected());
    ASSERT_TRUE(trdtest::PumpUntil([&] { return lost > 0; }));
    EXPECT_FALSE(session->IsImConnected());
    EXPECT_EQ(lostOn, win::GetCurrentThreadId());
    conn->OnDisconnected();  // already lost: no second event
    for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
    EXPECT_EQ(lost, 1);

    // The connection is restored from a library thread before logging out, so the logout starts
    // connected. A logout is not a lost connection, so `lost` must still be 1 after it.
    std::thread([conn] { conn->OnConnected(); }).join();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return session->IsImConnected(); }));
    EXPECT_EQ(DoLogout().code, 0);
    EXPECT_EQ(sdk->ConnCallback(), nullptr);
    EXPECT_EQ(lost, 1);
}

TEST_F(SessionImTest, DisconnectWhenDisconnectedIsRefusedLaterOnTheUiThread) {
    Start();
    Result r;
    session->Disconnect(Into(r));
    // This refusal arrives through the message queue, whereas the one for a second ConnectImSdk in
    // the next test comes inside the call itself.
    EXPECT_EQ(r.calls, 0);  // posted
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "cur state:2");
}

TEST_F(SessionImTest, ConnectWhileConnectingIsRefused) {
    Start();
    Result first;
    session->ConnectImSdk(Into(first));
    // The first connect is still under way, which is state 1, so this one is refused at once. The
    // refusal must leave the first to finish normally.
    Result second;
    session->ConnectImSdk(Into(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.text, "cur state:1");
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        sdk->WaitIdle();
        return first.calls > 0;
    }));
    EXPECT_EQ(first.code, 0);
    EXPECT_TRUE(session->IsImConnected());
}

TEST_F(SessionImTest, PlatformForcedOfflineFiresOnceUntilCleared) {
    LoggedIn();
    ForcedOfflineReply();
    EXPECT_TRUE(session->IsForceOffline());
    EXPECT_EQ(forceOfflineEvents, 1);
    EXPECT_EQ(eventThread, win::GetCurrentThreadId());
    // The flag from the first reply is still set, so the same answer raises no second event. Once
    // ClearForceOffline has reset it, the next reply counts again, giving 1, 1 and then 2.
    ForcedOfflineReply();
    EXPECT_EQ(forceOfflineEvents, 1);
    session->ClearForceOffline();
    ForcedOfflineReply();
    EXPECT_EQ(forceOfflineEvents, 2);
}

TEST_F(SessionImTest, LibraryForcedOfflineFromItsThreadFiresOnTheUiThread) {
    LoggedIn();
    std::thread sdkThread([this] { session->OnForceOffline(); });
    sdkThread.join();
    EXPECT_FALSE(session->IsForceOffline());  // looked at on the UI thread only
    ASSERT_TRUE(trdtest::PumpUntil([&] { return forceOfflineEvents == 1; }));
    EXPECT_EQ(eventThread, win::GetCurrentThreadId());
    EXPECT_TRUE(session->IsForceOffline());
}

TEST_F(SessionImTest, ForcedOfflineIsDroppedWhileLoggingIn) {
    Start();
    // The reply is held back, so the login stays in progress while both notices come in.
    server.Route("POST", kLoginPath, Reply("0", LoginBody("SID", "u1")).StalledAfter(0));
    int events = 0;
    session->ForceOfflineEvent += [&] { ++events; };
    Result r;
    CancelTokenPtr handle = session->Login("alice", "pw", "", "", false, true, Into(r));
    // One notice comes from the UI thread and one from another thread. The pumps below give the
    // second the chance to be handled before the counts are checked.
    session->OnForceOffline();
    std::thread sdkThread([this] { session->OnForceOffline(); });
    sdkThread.join();
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(session->IsForceOffline());
    handle->Cancel();
    ASSERT_TRUE(server.WaitForStalled(1));
    server.ReleaseStalls();
}

TEST_F(SessionImTest, ConnectQbAfterAPasswordLoginFiresOnlyPlatformConnectedAndClearsTheFlag) {
    LoggedIn();
    ForcedOfflineReply();
    ASSERT_TRUE(session->IsForceOffline());
    // Forgets the first login's request, so that the single login request examined below belongs
    // to ConnectQB.
    server.ClearRequests();
    server.Route("POST", kLoginPath, Reply("0", LoginBody("SID-NEW", "u1")));
    int logins = 0;
    int connected = 0;
    session->LoginEvent += [&] { ++logins; };
    session->PlatformConnectedEvent += [&] { ++connected; };
    Result r;
    EXPECT_NE(session->ConnectQB(Into(r)), nullptr);
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(connected, 1);
    EXPECT_FALSE(session->IsForceOffline());
    EXPECT_TRUE(session->IsLogin());
    EXPECT_EQ(session->GetUserInfo().sid, "SID-NEW");
    auto logins2 = server.RequestsTo(kLoginPath);
    ASSERT_EQ(logins2.size(), 1u);
    // ConnectQB takes no credentials. It sends those kept from the earlier login, "alice" and
    // "Secret1", with the account in upper case as in the first login.
    EXPECT_EQ(rsa.DecryptLoginField(logins2[0].Form("loginInfo")).value_or(""), "ALICE,pwd=Secret1");
}

TEST_F(SessionImTest, ConnectQbAfterACodeLoginSendsNothing) {
    Start();
    server.Route("POST", kVerCodePath, Reply("0", LoginBody("SID", "u1")));
    RouteChain();
    Result login;
    // The last argument selects the kind of login: false sends the second one as a verification
    // code, true as a password.
    session->Login("alice", "1234", "", "", false, false, Into(login));
    ASSERT_TRUE(Wait(login));
    ASSERT_EQ(login.code, 0);
    server.ClearRequests();
    Result r;
    EXPECT_EQ(session->ConnectQB(Into(r)), nullptr);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "connect quibra fail");
    // The refused reconnect also ends the login that was in force until then.
    EXPECT_FALSE(session->IsLogin());
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_TRUE(server.RequestsTo(kLoginPath).empty());
}

TEST_F(SessionImTest, CancelledConnectQbEndsLoggedOut) {
    LoggedIn();
    server.Route("POST", kLoginPath, Reply("0", LoginBody("SID", "u1")).StalledAfter(0));
    Result r;
    CancelTokenPtr handle = session->ConnectQB(Into(r));
    ASSERT_NE(handle, nullptr);
    // The cancel delivers the completion before it returns, with code 2, so the checks need no
    // pumping.
    handle->Cancel();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.text, "connect quibra cancel");
    // State 2: a logout is refused as logged out, a login is accepted.
    Result logout;
    session->Logout(Into(logout));
    EXPECT_EQ(logout.text, "cur state:2");
    ASSERT_TRUE(server.WaitForStalled(1));
    server.ReleaseStalls();
}

TEST_F(SessionImTest, LogoutStopsTheLibraryAndClearsTheSessionId) {
    LoggedIn();
    int logouts = 0;
    session->LogoutEvent += [&] { ++logouts; };
    Result r = DoLogout();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(session->IsLogin());
    EXPECT_FALSE(session->IsImConnected());
    EXPECT_EQ(AppContext()->GetSid(), "");
    EXPECT_EQ(session->GetUserInfo().sid, "SID-1");  // the record keeps its fields
    auto calls = sdk->Calls();
    // The order matters here: the device callback is withdrawn before the library is shut down.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "SetDeviceChangeCallback(null)");
    EXPECT_EQ(calls.back(), "unInitSdk()");
}

TEST_F(SessionImTest, LogoutWithAFailedLibraryStopStillEndsLoggedOutAndFiresTheEvent) {
    LoggedIn();
    // The library's code 9 and its text are not passed on. The caller gets 1 with the session's
    // own text, and the session still ends logged out with its event fired.
    sdk->ScriptUnInit(9, "stop failed");
    int logouts = 0;
    session->LogoutEvent += [&] { ++logouts; };
    Result r = DoLogout();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "logout fail on logout im");
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(session->IsLogin());
    EXPECT_FALSE(session->IsImConnected());
}

}  // namespace
}  // namespace sessiontest
