// Base of the session's loopback fixtures: the real application, configuration, HTTP, organisation, thread, timer
// and session modules over real app.config and user.config files in a temporary program and documents folder, the
// manual clock, and the loopback platform server with the login server's RSA key; the media library behind the
// process-wide adapter is whichever the test program links. The test thread is the UI thread; results are awaited by
// pumping its messages.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Entry/MainWndSource.h"
#include "Module/ModuleManager.h"
#include "Service/App/AppService.h"
#include "Service/Config/ConfigService.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Http/HttpClientService.h"
#include "Service/Org/OrgService.h"
#include "Service/ServerFile/FileCacheService.h"
#include "Service/Thread/ThreadService.h"
#include "Service/Timer/TimerService.h"
#include "Service/UserSession/UserSession.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "support/TestRsaKey.h"
#include "win/Clock.h"
#include "win/Message.h"
#include "win/Process.h"

namespace sessiontest {

// What one (code, text) completion received.
struct Result {
    int calls = 0;
    int code = -1000;
    std::string text;
};

inline ResultCallback Into(Result& r) {
    return [&r](int code, std::string text) {
        ++r.calls;
        r.code = code;
        r.text = std::move(text);
    };
}

// The platform's envelope with a "body".
inline vktest::ServerReply Reply(const Json::Value& code, const Json::Value& body, const std::string& message = "ok") {
    Json::Value value;
    value["code"] = code;
    value["message"] = message;
    if (!body.isNull()) value["body"] = body;
    return vktest::ServerReply::Json(value);
}

inline Json::Value LoginBody(const std::string& sid, const std::string& userId) {
    Json::Value body;
    body["loginStatus"] = "1";
    body["sid"] = sid;
    body["userId"] = userId;
    body["enterpriseId"] = "E1";
    body["enterpriseName"] = "Enterprise One";
    body["boundEmplId"] = "EMP1";
    body["boundEmplName"] = "Alice W";
    body["mobilePhone"] = "13800000000";
    return body;
}

inline Json::Value Member(const char* key, const std::string& value) {
    Json::Value body;
    body[key] = value;
    return body;
}

class SessionServerBase : public ::testing::Test {
protected:
    static constexpr const char* kLoginPath = "/learn-login/loginQuibra.do";
    static constexpr const char* kVerCodePath = "/learn-login/clientapi/user/login/loginWithVerCode.do";
    static constexpr const char* kSigPath = "/learn/app/clientapi/live/getUserSig.do";
    static constexpr const char* kTokenPath = "/learn/app/clientapi/live/getToken.do";
    static constexpr const char* kH5Path = "/learn/app/clientapi/user/h5pluginForApp.do";
    static constexpr const char* kAppIdInfoPath = "/learn/app/clientapi/user/appIdInfo.do";
    static constexpr const char* kScreenPath = "/learn/app/clientapi/live/screen/list.do";
    static constexpr const char* kSentencePath = "/learn/app/clientapi/live/signin/getInteractiveSentence.do";
    static constexpr const char* kPersonPath = "/learn/app/personDetail.do";
    static constexpr const char* kAppsPath = "/learn-login/loginAppAndCompany.do";
    static constexpr const char* kAppsCodePath = "/learn-login/clientapi/user/queryUserAppIdsWithVerCode.do";
    static constexpr const char* kAnchorPath = "/learn/app/clientapi/live/bank/isAnchor.do";
    static constexpr const char* kBankruptPath = "/learn/app/clientapi/live/bank/checkIsBankrupt.do";
    static constexpr const char* kBoundPath = "/learn-login/queryUserInfoBound.do";
    static constexpr const char* kWordsPath = "/qblive/resource/words.json";
    static constexpr const char* kSchoolWordsPath = "/qblive/resource/wordsSchool.json";

    void SetUp() override {
        std::filesystem::create_directories(tmp.Path() + "/P/config");
        win::test::SetModuleFileName(tmp.Path() + "/P/vklive");
        setenv("XDG_DOCUMENTS_DIR", (tmp.Path() + "/docs").c_str(), 1);
        AddRow<AppService>();
        AddRow<ConfigService>();
        AddRow<HttpClientService>();
        AddRow<OrgService>();
        AddRow<FileCacheService>();
        AddRow<ThreadService>();
        AddRow<TimerService>();
        AddRow<UserSession>();
    }
    void TearDown() override {
        WaitSdkIdle();
        trdtest::PumpOnce();
        ModuleManager::Free();
        win::test::ResetProcess();
    }
    // Waits until the linked media library has answered what it was asked (nothing to wait for by default).
    virtual void WaitSdkIdle() {}

    template <class Impl>
    static void AddRow() {
        ModuleManager::Register(typeid(typename Impl::Interface), &Impl::InstanceRow, &Impl::ModuleRow,
                                &Impl::ExistsRow);
    }

    // Writes app.config (pointing both servers and the test resource server at the loopback server, plus `extra`
    // lines) and loads the modules.
    void Start(const std::string& extra = "") {
        const std::string port = std::to_string(server.HttpPort());
        std::string text = "server.quibra.env=stg5\n";
        for (const char* server : {"app", "login"}) {
            const std::string prefix = std::string("server.quibra.") + server;
            text += prefix + ".scheme=http\n" + prefix + ".host=127.0.0.1\n" + prefix + ".port=" + port + "\n";
        }
        text += "server.quibra.loginCert=" + rsa.CertBase64() + "\n";
        // The word lists of the IM service, empty unless a test routes its own.
        text += "server.resource.testHost=127.0.0.1\nserver.resource.testPort=" + port + "\n";
        Json::Value noWords;
        noWords["words"] = Json::Value(Json::arrayValue);
        for (const char* path : {kWordsPath, kSchoolWordsPath})
            server.Route("GET", path, vktest::ServerReply::Json(noWords));
        text += "vksdk.appId=1400001\ntxsdk.appId=1400002\ntxsdk.account_type=36862\nvksdk.account_type=vkType\n";
        text += extra;
        tmp.Write("P/config/app.config", text);
        auto* app = static_cast<AppService*>(Get<IApp>());
        app->PreLoad(nullptr);
        app->SetMainWndSource(&MainWndHandleFromRegistry);
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kAvThread, nullptr, nullptr); }));
        session = static_cast<UserSession*>(Get<IUserSession>());
        ASSERT_NE(session, nullptr);
        org = Get<IOrg>();
    }

    // Scripts a working chain after the platform login (IM signature, live token) and quiet profile refreshes.
    void RouteChain(const std::string& sig = "SIG-1", const std::string& token = "LIVE-1") {
        server.Route("POST", kSigPath, Reply("0", Member("userSig", sig)));
        server.Route("POST", kTokenPath, Reply("0", Member("token", token)));
        Json::Value screens;
        screens["screenList"] = Json::Value(Json::arrayValue);
        server.Route("POST", kScreenPath, Reply("0", screens));
        Json::Value sentences;
        sentences["greeting"] = Json::Value(Json::arrayValue);
        server.Route("GET", kSentencePath, Reply("0", sentences));
    }
    void RoutePasswordLogin(const std::string& sid = "SID-1", const std::string& userId = "u1") {
        server.Route("POST", kLoginPath, Reply("0", LoginBody(sid, userId)));
        RouteChain();
    }

    // Scripts the launch-token login's two platform steps (the chain after them is RouteChain's).
    void RouteTokenLogin(const std::string& sid = "NEW-SID") {
        Json::Value first;
        first["code"] = "0";
        first["sid"] = sid;
        first["userId"] = "u9";
        server.Route("POST", kH5Path, vktest::ServerReply::Json(first));
        Json::Value second;
        second["code"] = "0";
        second["data"]["appId"] = "A7";
        second["data"]["appName"] = "Seven";
        second["data"]["enterpriseId"] = "E7";
        second["data"]["enterpriseName"] = "Ent Seven";
        server.Route("POST", kAppIdInfoPath, vktest::ServerReply::Json(second));
    }

    static bool Wait(const Result& r) {
        return trdtest::PumpUntil([&] { return r.calls > 0; });
    }
    // Pumps until the media library has answered and its answers ran on this thread.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            WaitSdkIdle();
            trdtest::PumpOnce();
        }
    }
    // Logs in by password and waits for the result.
    Result PasswordLogin(const std::string& account = "alice", const std::string& password = "Secret1",
                         const std::string& appId = "") {
        Result r;
        session->Login(account, password, appId, "AppName", true, true, Into(r));
        EXPECT_TRUE(Wait(r));
        return r;
    }
    Result DoLogout() {
        Result r;
        session->Logout(Into(r));
        EXPECT_TRUE(trdtest::PumpUntil([&] {
            WaitSdkIdle();
            return r.calls > 0;
        }));
        return r;
    }
    QBAppContext* AppContext() { return static_cast<QBAppContext*>(session->GetAppContext(1)); }
    void Advance(uint64_t ms) {
        clock->Advance(ms);
        trdtest::PumpOnce();
    }
    // Moves the clock on in steps of `stepMs` (pumping a while after each) until `pred` holds.
    template <class Pred>
    bool AdvanceUntil(Pred pred, uint64_t stepMs = 1000, int maxSteps = 20) {
        for (int step = 0; step < maxSteps; ++step) {
            clock->Advance(stepMs);
            for (int i = 0; i < 300; ++i) {
                trdtest::PumpOnce();
                if (pred()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return pred();
    }
    // Pumps until this thread holds at least `count` timers.
    static bool WaitForTimers(size_t count) {
        return trdtest::PumpUntil([&] { return win::test::TimerCount(win::GetCurrentThreadId()) >= count; });
    }
    static size_t TimerCount() { return win::test::TimerCount(win::GetCurrentThreadId()); }

    vktest::TempDir tmp;
    ModuleManager::TestScope scope;
    win::ScopedManualClock clock{1'000'000, 1'700'000'000'000};
    vktest::TestRsaKey rsa;
    vktest::PlatformServer server;
    UserSession* session = nullptr;
    IOrg* org = nullptr;
};

}  // namespace sessiontest
