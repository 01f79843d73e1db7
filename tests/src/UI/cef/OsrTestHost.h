// A blank host window holding off-screen browser controls at known places, and page helpers for the bridge and
// control tests: pages served by the loopback server, page programs that record what reaches them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CefTestEnv.h"
#include "UI/cef/BrowserHandler.h"
#include "browser/Frame.h"
#include "support/PlatformServer.h"
#include "toolkit/SHostWnd.h"

namespace ceftest {

// What page programs saw, shared with the test thread.
struct PageLog {
    std::mutex mutex;
    std::vector<std::vector<std::string>> calls;  // arguments of each call to a recorded function
    std::vector<std::string> exceptions;
    std::vector<bool> receiverIsWindow;

    void AddCall(std::vector<std::string> args, bool receiverWindow) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(args));
        receiverIsWindow.push_back(receiverWindow);
    }
    void AddException(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        exceptions.push_back(e);
    }
    size_t CallCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    size_t ExceptionCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return exceptions.size();
    }
};

// Defines global function `name` that records its string arguments.
inline void DefineRecorder(browser::Page& page, const std::string& name, std::shared_ptr<PageLog> log) {
    browser::ScriptValuePtr window = page.Global();
    std::weak_ptr<browser::ScriptValue> weakWindow = window;
    page.DefineFunction(name,
                        [log, weakWindow](browser::ScriptValuePtr receiver, const browser::ScriptValueList& args) {
                            std::vector<std::string> texts;
                            for (const auto& a : args)
                                texts.push_back(a->IsString() ? a->GetStringValue() : "<not text>");
                            log->AddCall(texts, receiver && receiver == weakWindow.lock());
                            return browser::ScriptValue::CreateUndefined();
                        });
}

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
    void ServePage(const std::string& path, const std::string& html = "<html>page</html>") {
        server_.Route("GET", path, vktest::ServerReply::Text(html, 200, "text/html"));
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
    // Runs `program` in the control's page and lets everything it caused finish.
    void InPage(OsrWebCtrl* ctrl, browser::PageProgram program) {
        ASSERT_TRUE(browser::test::RunInPage(BrowserId(ctrl), std::move(program)));
        Settle();
    }
    // Answers of the browser side to messages named `name`.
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
