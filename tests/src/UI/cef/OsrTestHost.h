// A blank host window holding off-screen browser controls at known places, and page helpers for the bridge and
// control tests: pages from files beside the tests served by the loopback server, waits for loads, and the
// answers recorded for process messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CefTestEnv.h"
#include "UI/cef/BrowserHandler.h"
#include "browser/Frame.h"
#include "support/PlatformServer.h"
#include "toolkit/SHostWnd.h"

namespace ceftest {

class OsrFixture : public CefFixture {
protected:
    void SetUp() override {
        CefFixture::SetUp();
        StartBrowser();
        host_ = std::make_unique<toolkit::SHostWnd>();
        ASSERT_NE(host_->Create(nullptr, 0, 0, 400, 300), nullptr);
        ASSERT_TRUE(
            host_->CreateChildren("<osrWebCtrl name=\"web\" pos=\"10,20,@200,@100\"/>"
                                  "<osrWebCtrl name=\"web2\" pos=\"10,150,@100,@50\"/>"));
        toolkit::test::RunUntilIdle();
        web_ = host_->FindChildByName2<OsrWebCtrl>("web");
        web2_ = host_->FindChildByName2<OsrWebCtrl>("web2");
        ASSERT_NE(web_, nullptr);
        ASSERT_NE(web2_, nullptr);
        web_->InitBrowser();
        web2_->InitBrowser();
    }
    void TearDown() override {
        if (host_ && host_->IsWindow()) host_->DestroyWindow();
        host_.reset();
        CefFixture::TearDown();
    }
    std::string Url(const std::string& path) { return server_.HttpUrl() + path; }
    // Serves the page file `file` at `path`. Each reply closes its connection, so the server stops at once when the
    // test ends (WebKit keeps idle connections open).
    void ServePage(const std::string& path, const std::string& file) {
        server_.Route("GET", path,
                      vktest::ServerReply::Text(PageText(file), 200, "text/html; charset=utf-8")
                          .WithHeader("Connection", "close"));
    }
    // Loads `url` into the control and waits until the load has ended.
    bool LoadAndWait(OsrWebCtrl* ctrl, const std::string& url) {
        ctrl->Load(url);
        return PumpUntil([&] {
            browser::BrowserPtr b = ctrl->GetHandler()->GetBrowser();
            return b && !b->IsLoading() && b->GetMainFrame()->GetURL() == url;
        });
    }
    int BrowserId(OsrWebCtrl* ctrl) { return ctrl->GetHandler()->GetBrowser()->GetIdentifier(); }
    // The page's report (its global `report` as JSON).
    std::string Report(OsrWebCtrl* ctrl) { return Script(BrowserId(ctrl), "JSON.stringify(report)"); }
    // Answers of the receiving side to messages named `name`.
    std::vector<bool> Answers(const std::string& name, browser::ProcessId target = browser::PID_BROWSER) {
        std::vector<bool> answers;
        for (const auto& m : browser::test::Messages()) {
            if (m.name == name && m.target == target) answers.push_back(m.handled);
        }
        return answers;
    }

    vktest::PlatformServer server_;
    std::unique_ptr<toolkit::SHostWnd> host_;
    OsrWebCtrl* web_ = nullptr;
    OsrWebCtrl* web2_ = nullptr;
};

}  // namespace ceftest
