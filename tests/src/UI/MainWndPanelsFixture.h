// The main window over the real chat-room service and session on the loopback platform (MainWndFixture over
// ChatRoomServerTest), with the group-discussion service, a message-box answerer and helpers to find controls, read
// texts and colours, answer the controller's held completions and move the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "IDoc.h"
#include "IDocNetwork.h"
#include "Service/App/IApp.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/UI/BoxAnswerer.h"
#include "src/UI/MainWndFixture.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

class MainWndPanelsTest : public MainWndFixture<chatroomtest::ChatRoomServerTest> {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        AddRow<GroupDiscussService>();
        AddRows();
        OpenMainWnd([this] { ASSERT_NO_FATAL_FAILURE(StartLoggedIn()); });
        Get<IApp>()->AddIdle(&boxes);
        PopupTip::ClearShown();
    }
    void TearDown() override {
        if (IApp* app = Get<IApp>()) app->RemoveIdle(&boxes);
        MainWndFixture::TearDown();
    }

    // Modules a test adds before the modules load.
    virtual void AddRows() {}

    toolkit::SWindow* Ctl(const char* name) { return toolkit::test::Find(wnd, name); }
    bool Visible(const char* name) {
        toolkit::SWindow* w = Ctl(name);
        EXPECT_NE(w, nullptr) << name;
        return w && w->IsVisible();
    }
    std::string Text(const char* name) { return toolkit::test::TextUtf8(Ctl(name)); }
    std::string Text(toolkit::SWindow* parent, const char* name) {
        return toolkit::test::TextUtf8(parent->FindChildByName(std::string(name)));
    }
    int Page(const char* tab) {
        auto* t = dynamic_cast<toolkit::STabCtrl*>(Ctl(tab));
        EXPECT_NE(t, nullptr) << tab;
        return t ? t->GetCurSel() : -1;
    }
    toolkit::COLORREF Colour(const char* name) { return Ctl(name)->GetStyle().crText[0]; }
    static toolkit::COLORREF Rgb(int r, int g, int b) { return toolkit::RGBA(r, g, b, 0xFF); }
    // The texts of the toasts asked for so far, joined with "|".
    static std::string Toasts() {
        std::string all;
        for (const auto& t : PopupTip::Shown()) all += base::WideToUtf8(t.text) + "|";
        return all;
    }
    // The message boxes shown so far, joined with "|".
    std::string Boxes() {
        std::string all;
        for (const auto& b : boxes.shown) all += base::WideToUtf8(b.content) + "|";
        return all;
    }
    // The first log line holding `part` ("" when none).
    std::string LogLine(const std::string& part) const {
        for (const std::string& line : log.Lines()) {
            if (line.find(part) != std::string::npos) return line;
        }
        return "";
    }
    void Ms(int ms) {
        clock->Advance(ms);
        for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // The room "R1" with the user "u1" in `identity`, `liveAnchor` live ("" for nobody).
    ChatRoomDetail* Room(const std::string& identity, const std::string& liveAnchor = "u1", int liveMode = 0) {
        ChatRoomDetail* r = EnterSeatRoom(liveAnchor, identity, liveMode);
        EXPECT_NE(r, nullptr);
        if (r && liveAnchor.empty()) r->liveAnchor.userId.clear();
        return r;
    }
    void Click(const char* name) {
        toolkit::SWindow* w = Ctl(name);
        ASSERT_NE(w, nullptr) << name;
        w->FireCommand();
        toolkit::test::RunUntilIdle();
    }
    // Opens a blank board in the whiteboard document, over the loopback platform's (empty) courseware list.
    void OpenBlankBoard() {
        VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
        Json::Value list;
        list["data"] = Json::Value(Json::arrayValue);
        server.Route("GET", "/learn/app/clientapi/live/webfile/fileList.do", chatroomtest::Reply(0, list));
        doc->GetNetwork()->SetParam(0, server.HttpUrl());
        doc->GetNetwork()->SetParam(3, "SID-1");
        // The main window's own set-up of the service may still run: it answers 1 until that ends, so ask again.
        int init = 1;
        trdtest::PumpUntil([&] {
            auto code = std::make_shared<std::atomic<int>>(-1000);
            doc->GetNetwork()->Init(tmp.Path() + "/wbss", [code](int c, std::string) { *code = c; });
            EXPECT_TRUE(trdtest::PumpUntil([&] { return *code != -1000; }));
            init = *code;
            return init != 1;
        });
        ASSERT_EQ(init, 0);
        std::atomic<int> open{-1000};
        doc->OpenBoard([&](int code, std::string) { open = code; });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return open != -1000; }));
        ASSERT_EQ(open, 0);
    }
    void ShowRoomPage() {
        wnd->ShowLiveRoom("Room R1");
        toolkit::test::RunUntilIdle();
    }
    // Lets the loopback replies and the UI thread's posted work run until `done` holds.
    template <class Pred>
    bool PumpUntil(Pred done) {
        const bool ok = trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return done();
        });
        toolkit::test::RunUntilIdle();
        return ok;
    }

    BoxAnswerer boxes;
};
