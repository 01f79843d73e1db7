// The live-room fixture set up for the share flows: the layouts, the main window and the modal script, the room "R1"
// presented by the user "u1", the media side of the room entered over the scripted media library with one screen and
// one window to share, and helpers for the platform's flow requests, boxes and toasts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Service/AV/AVService.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/Controls/SIconTextButton.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace liveroomtest {

constexpr const char* kFlowOpenPath = "/learn/app/clientapi/live/webfile/flowOpen.do";
constexpr const char* kFlowClosePath = "/learn/app/clientapi/live/webfile/flowClose.do";
constexpr const char* kWebFileClosePath = "/learn/app/clientapi/live/webfile/close.do";
constexpr const char* kReportPath = "/learn/app/clientapi/live/webfile/report/playOrShare.do";
constexpr const char* kStopAuxPath = "/learn/app/clientapi/live/stopAuxStream.do";
// The window the scripted library lists for sharing.
constexpr uintptr_t kSharedWindow = 0x70;

class LiveRoomShareFixture : public LiveRoomFixture {
protected:
    using Peer = LiveRoomManagerTestPeer;

    void SetUp() override {
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        av = dynamic_cast<AVService*>(Get<IAVService>());
        ASSERT_NE(av, nullptr);
        using NS_VelkanliveSdk::ScriptedSdk;
        sdk->SetDevices(NS_VelkanliveSdk::AV_DEVICE_SCREEN,
                        {ScriptedSdk::ShareRecord(NS_VelkanliveSdk::AV_DEVICE_SCREEN, "screen-1", "Screen 1", 0)});
        sdk->SetDevices(
            NS_VelkanliveSdk::AV_DEVICE_WINDOW,
            {ScriptedSdk::ShareRecord(NS_VelkanliveSdk::AV_DEVICE_WINDOW, "win-7", "Editor", kSharedWindow)});
        for (const char* path : {kFlowOpenPath, kFlowClosePath, kWebFileClosePath, kReportPath, kStopAuxPath}) {
            server.Route("*", path, sessiontest::Reply("0", Json::Value(Json::objectValue)));
        }
        PopupTip::ClearShown();
    }
    void TearDown() override {
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    // The room "R1" with the user "u1" presenting as an anchor, no group discussion running.
    ChatRoomDetail* Room() {
        ChatRoomDetail* room = EnterSeatRoom("u1", "1");
        if (room) room->discussStatus = Discuss_None;
        return room;
    }
    // The room and its media side.
    void RoomWithAv() {
        ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
        ASSERT_NE(Room(), nullptr);
    }

    // Answers the next box with `button` (1 OK, 2 cancel), keeping its text.
    void AnswerBox(int button) {
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(box->GetContent());
            boxTitles.push_back(box->GetTitle());
            box->OnBtnClick(button);
        });
    }
    static std::vector<std::wstring> Toasts() {
        std::vector<std::wstring> texts;
        for (const PopupTip::Record& r : PopupTip::Shown()) texts.push_back(r.text);
        return texts;
    }
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // A request's parameter, from its form or its query.
    static std::string Param(const vktest::RecordedRequest& request, const std::string& key) {
        const std::string form = request.Form(key);
        return form.empty() ? request.Query(key) : form;
    }
    // The flow types announced so far, in order.
    std::vector<std::string> FlowTypes() const {
        std::vector<std::string> types;
        for (const auto& r : server.RequestsTo(kFlowOpenPath)) types.push_back(Param(r, "flowType"));
        return types;
    }
    size_t Requests(const char* path) const { return server.RequestsTo(path).size(); }
    // The paths of the share requests so far, in the order the platform received them.
    std::vector<std::string> ShareRequests() const {
        std::vector<std::string> paths;
        for (const auto& r : server.Requests()) {
            for (const char* p : {kFlowOpenPath, kFlowClosePath, kWebFileClosePath, kReportPath, kStopAuxPath}) {
                if (r.path == p) paths.push_back(r.path.substr(r.path.rfind('/') + 1));
            }
        }
        return paths;
    }
    int ShareButtonState(const char* name) {
        auto* button = dynamic_cast<toolkit::SIconTextButton*>(toolkit::test::Find(MainOf(mgr), name));
        return button ? button->GetFixState() : -100;
    }
    // Waits until the controller's operations have ended.
    bool Idle() {
        return trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return !Peer::Busy(mgr);
        });
    }
    size_t SdkCount(const std::string& op) {
        sdk->WaitIdle();
        return sdk->CallsOf(op + "(").size();
    }

    AVService* av = nullptr;
    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::wstring> boxTexts;
    std::vector<std::wstring> boxTitles;
    LogCapture log;
};

}  // namespace liveroomtest
