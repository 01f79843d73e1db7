// The school and agreement pages as the live-room controller opens them, with the browser's default page hosts: a
// real page on each environment's web host, served over HTTPS by a loopback server (verified with the run's CA),
// runs in WebKit inside the page's web window and receives the user's data from the page bridge.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CefTestEnv.h"
#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/WndManager.h"
#include "Service/Org/Employee.h"
#include "Service/Org/OrgService.h"
#include "UI/QueMainWnd.h"
#include "UI/cef/BrowserHandler.h"
#include "browser/Api.h"
#include "support/PlatformServer.h"

namespace {

using namespace ceftest;

constexpr int kHttpsPort = 443;  // production's web host: the scheme's own port

class ProtoPagesTest : public CefFixture {
protected:
    void SetUp() override {
        CefFixture::SetUp();
        AddRow<WndManager>();
        AddRow<OrgService>();
        AddRow<LiveRoomManager>();
        Global()->SetString("http.caFile", vktest::PlatformServer::CaFile());
        StartBrowser();
        // The default: the bridge answers the platform's own hosts.
        Global()->SetString("browser.pageHosts", "");
        User().userId = "U1";
        User().sid = "SIDSECRET51";
        SessionDouble::Create()->hasCompany = true;
        SessionDouble::Create()->company.enterpriseId = "E9";
        SessionDouble::Create()->person.userName = "张三";
        auto* employee = new Employee;
        employee->empId = "4711";
        OrgService::Create()->AddEmployee(employee);
        OrgService::Create()->SetCurEmployee(employee);
        employee->Release();
        mgr_ = LiveRoomManager::Create();
        mgr_->Load();
    }
    void TearDown() override {
        if (WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>())) {
            std::vector<IWnd*> open;
            for (const auto& [name, wnd] : group->Windows()) open.push_back(wnd);
            for (IWnd* wnd : open) wnd->Close();
        }
        toolkit::test::RunUntilIdle();
        if (mgr_) mgr_->UnLoad();
        ReleaseIfMade<LiveRoomManager>();
        ReleaseIfMade<OrgService>();
        ReleaseIfMade<WndManager>();
        CefFixture::TearDown();
    }
    static vktest::PlatformServerOptions Https(int port) {
        vktest::PlatformServerOptions options;
        options.http = false;
        options.httpsPort = port;
        return options;
    }
    // Serves the platform page at `path` of `server`; each reply closes its connection, so the server stops at once.
    static void ServePage(vktest::PlatformServer& server, const std::string& path) {
        server.Route("GET", path,
                     vktest::ServerReply::Text(PageText("proto_page.html"), 200, "text/html; charset=utf-8")
                         .WithHeader("Connection", "close"));
    }
    QueMainWnd* PageWnd(const std::string& name) {
        WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>());
        return group ? dynamic_cast<QueMainWnd*>(group->Find(name)) : nullptr;
    }
    // Waits until the window `name` shows `url` and its page has reported; answers the report.
    std::string ReportOf(const std::string& name, const std::string& url) {
        std::string report;
        EXPECT_TRUE(PumpUntil([&] {
            QueMainWnd* wnd = PageWnd(name);
            OsrWebCtrl* web = wnd ? wnd->GetWebCtrl() : nullptr;
            browser::BrowserPtr b = web ? web->GetHandler()->GetBrowser() : nullptr;
            if (!b || b->IsLoading() || b->GetMainFrame()->GetURL() != url) return false;
            report = Script(b->GetIdentifier(), "JSON.stringify(report)");
            return report != "[]" && report != "<no result>";
        })) << name
            << " " << url << ": " << report;
        return report;
    }
    // What the page received: its address and the user's strings, as the page reports them.
    static std::string Expected(const std::string& url) {
        return R"([{"page":")" + url + R"(","args":["U1","SIDSECRET51","live","E9",)";
    }

    LiveRoomManager* mgr_ = nullptr;
};

TEST_F(ProtoPagesTest, ThePageOnEachEnvironmentsWebHostReceivesTheUsersDataFromTheBridge) {
    struct Case {
        std::string env, hostKey, host;
        int port;
        std::string window, path, query;
        void (IRoomEntry::*open)();
    };
    const Case cases[] = {
        {"stg1", "server.quibra.web.stg1Host", "127.0.0.1", 34816, "schoolProto", "/app/static/xuetang.html",
         "?umId=4711", &IRoomEntry::OpenSchoolProtoPage},
        {"stg5", "server.quibra.web.stg5Host", "localhost", 4819, "tesseraProto", "/app/static/userRules.html", "",
         &IRoomEntry::OpenTesseraProtoPage},
        {"stg1", "server.quibra.web.stg1Host", "localhost", 34816, "liveProto", "/app/static/index.html", "",
         &IRoomEntry::OpenLiveProtoPage},
        {"", "server.quibra.web.host", "127.0.0.1", kHttpsPort, "schoolProto", "/app/static/xuetang.html", "?umId=4711",
         &IRoomEntry::OpenSchoolProtoPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env + " " + c.window);
        vktest::PlatformServer server(Https(c.port));
        if (c.port == kHttpsPort && !server.Running()) {
            // Production's web host has no port of its own: only a process that may listen on 443 serves it.
            std::cout << "production's page not served: port 443 cannot be listened on here\n";
            continue;
        }
        ASSERT_TRUE(server.Running()) << "port " << c.port << " is taken";
        ServePage(server, c.path);
        Global()->SetString("server.quibra.env", c.env);
        Global()->SetString(c.hostKey, c.host);
        (mgr_->Entry().*c.open)();
        const std::string port = c.port == kHttpsPort ? "" : ":" + std::to_string(c.port);
        const std::string url = "https://" + c.host + port + c.path + c.query;
        const std::string report = ReportOf(c.window, url);
        EXPECT_EQ(report.rfind(Expected(url), 0), 0u) << report;
        const auto requests = server.RequestsTo(c.path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].tls);
        QueMainWnd* wnd = PageWnd(c.window);
        ASSERT_NE(wnd, nullptr);
        EXPECT_TRUE(wnd->IsWindowVisible());
        wnd->Close();
        toolkit::test::RunUntilIdle();
    }
}

}  // namespace
