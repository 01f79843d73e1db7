// What the mic-link tests of the controller share: the layouts, the main window and the modal script; the media side
// of the room entered over scripted devices; the room commands other members' clients send; and the boxes answered.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Service/AV/IAVService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "UI/MyMsgBox.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace liveroomtest {

class MicLinkFixture : public LiveRoomFixture {
protected:
    void TearDown() override {
        if (script) {
            EXPECT_EQ(script->StepsLeft(), 0u);
            uitest::ModalScript::Uninstall();
        }
        LiveRoomFixture::TearDown();
    }

    // The layouts, the modal script (before the main window: the controller's boxes take their loops from it) and
    // the main window.
    void WithWindows() {
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
    }
    // A camera and a microphone, and the media side of the room entered.
    void EnterAvRoom() { LiveRoomFixture::EnterAvRoom(1, 1); }

    static bool WaitFor(const Answer& answer) {
        return trdtest::PumpUntil([&] { return answer.calls > 0; });
    }
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    void AdvanceMs(int ms) {
        clock->Advance(ms);
        Turns(4);
    }

    // The host window that is active now (the innermost box of a modal run).
    static toolkit::SHostWnd* ActiveHost() {
        return reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA));
    }
    // Queues a click on the control `name` of the box then active.
    void ClickInBox(const char* name) {
        script->Then([name] {
            toolkit::SHostWnd* box = ActiveHost();
            ASSERT_NE(box, nullptr);
            toolkit::SWindow* button = toolkit::test::Find(box, name);
            ASSERT_NE(button, nullptr) << name;
            toolkit::test::Click(button);
        });
    }
    // Queues the answer `button` (1 OK) to the next message box, keeping its text; while another box runs (a
    // count-down) the clock moves on a second per turn, at most `seconds` times.
    void AnswerMsgBox(int button = 1, int seconds = 0) {
        script->Then([this, button, seconds] {
            if (auto* box = dynamic_cast<MyMsgBox*>(ActiveHost())) {
                boxTexts.push_back(box->GetContent());
                box->OnBtnClick(button);
                return;
            }
            ASSERT_GT(seconds, 0) << "no message box";
            clock->Advance(1000);
            AnswerMsgBox(button, seconds - 1);
        });
    }

    // A room command `code` with `param` from the client of `from`, in room `roomId`.
    void Command(const std::string& from, const std::string& code, const Json::Value& param,
                 const std::string& roomId = "R1") {
        ReceiveNow("biz_" + from, chatroomtest::Envelope("notify", code, param, roomId));
        Turns();
    }
    // The prepare-check notice of `userId` with `context` and `applyType`.
    static Json::Value Check(const std::string& userId, const std::string& context, const char* applyType) {
        Json::Value p(Json::objectValue);
        p["context"] = context;
        p["userId"] = userId;
        p["userName"] = "Name " + userId;
        p["userAvatar"] = "";
        p["applyType"] = applyType;
        p["overTime"] = 15;
        return p;
    }
    // The invited member's request "4100" for `context`, choosing `connect` ("1" video).
    void Ready(const std::string& from, const std::string& context, const char* applyType, const char* connect) {
        Json::Value p(Json::objectValue);
        p["context"] = context;
        p["roomId"] = "R1";
        p["applyType"] = applyType;
        p["connectType"] = connect;
        ReceiveNow("biz_" + from, chatroomtest::Envelope("req", "4100", p, "R1", "77"));
        Turns();
    }
    // Answers this client's last request "4100" with `code`, as the inviting client does.
    void AnswerReady(const std::string& from, int code) {
        const std::vector<Json::Value> sent = Sent("SendC2CCustomMessage", 1);
        ASSERT_FALSE(sent.empty());
        Json::Value envelope(Json::objectValue);
        envelope["id"] = sent.back()["id"];
        envelope["type"] = "resp";
        envelope["userAction"] = "4100";
        envelope["RoomId"] = "R1";
        envelope["actionParam"] = "{\"code\":" + std::to_string(code) + "}";
        ReceiveNow("biz_" + from, envelope);
        Turns();
    }
    // The action parameter of the last message sent through `op` with the code `code`, parsed (null when none).
    Json::Value LastParam(const std::string& op, const std::string& code) {
        const std::vector<Json::Value> sent = Sent(op);
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if ((*it)["userAction"].asString() != code) continue;
            Json::Value param;
            Im::ParseJsonText((*it)["actionParam"].asString(), param);
            return param;
        }
        return Json::Value();
    }
    size_t CountSent(const std::string& op, const std::string& code) {
        size_t n = 0;
        for (const Json::Value& e : Sent(op)) n += e["userAction"].asString() == code ? 1 : 0;
        return n;
    }
    size_t SdkCount(const std::string& op) { return sdk->CallsOf(op + "(").size(); }
    size_t Requests(const char* path) { return server.RequestsTo(path).size(); }
    void Route(const char* path, const char* code, const Json::Value& body = Json::Value(Json::objectValue),
               const std::string& message = "ok") {
        server.Route("POST", path, sessiontest::Reply(code, body, message));
    }

    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::wstring> boxTexts;
};

}  // namespace liveroomtest
