// Fixture of the HTTP client service's tests: the service loaded with the thread service, an in-memory
// configuration and the session double, against the loopback platform server. The test thread is the UI thread;
// results are awaited by pumping its messages.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Http/HttpClientService.h"
#include "Service/Thread/ThreadService.h"
#include "Service/UserSession/QBAppContext.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Doubles/FakeUserSession.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "support/PlatformServer.h"

// What one completion received.
struct HttpResult {
    int calls = 0;
    int code = -1000;
    std::string message;
    Json::Value value;
};

class HttpClientTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        LoadAll();
        http_ = Get<IHttpClient>();
        ASSERT_NE(http_, nullptr);
        Global()->SetString("http.caFile", vktest::PlatformServer::CaFile());
        LoadAppContext(server_.HttpUrl());
        FakeUserSession::AppContext()->SetSid("");
    }
    void TearDown() override { ModuleManager::Free(); }

    // Loads every module and waits until the named threads take posts (unloading before they have started would
    // leave them running).
    static void LoadAll() {
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kAvThread, nullptr, nullptr); }));
    }
    ConfigStore* Global() { return FakeConfig::Create()->GlobalStore(); }
    FakeUserSession* Session() { return FakeUserSession::Create(); }
    QBAppContext* AppContext() { return FakeUserSession::AppContext(); }

    // Points the application context at `base` ("http://127.0.0.1:port").
    void LoadAppContext(const std::string& base, const std::string& env = "stg5") {
        base::Url url(base);
        Global()->SetString("server.quibra.env", env);
        Global()->SetString("server.quibra.app.scheme", url.GetScheme());
        Global()->SetString("server.quibra.app.host", url.GetHost());
        Global()->SetString("server.quibra.app.port", std::to_string(url.GetPort()));
        ConfigStore* store = Global();
        AppContext()->Load([store](const std::string& key) { return store->Find(key, ""); });
    }
    static base::Url PathUrl(const std::string& path) { return base::Url::FromPath(path); }
    static IHttpClient::JsonCallback Into(HttpResult& r) {
        return [&r](int code, Json::Value& value) {
            ++r.calls;
            r.code = code;
            r.value = value;
        };
    }
    static IHttpClient::MsgCallback IntoMsg(HttpResult& r) {
        return [&r](int code, std::string message, Json::Value& value) {
            ++r.calls;
            r.code = code;
            r.message = std::move(message);
            r.value = value;
        };
    }
    static bool Wait(const HttpResult& r) {
        return trdtest::PumpUntil([&] { return r.calls > 0; });
    }

    ModuleManager::TestScope scope_;
    ModuleRegistrar<FakeApp> appRow_;
    ModuleRegistrar<FakeConfig> configRow_;
    ModuleRegistrar<HttpClientService> httpRow_;
    ModuleRegistrar<ThreadService> trdRow_;
    ModuleRegistrar<FakeUserSession> sessionRow_;
    vktest::PlatformServer server_;
    IHttpClient* http_ = nullptr;
};
