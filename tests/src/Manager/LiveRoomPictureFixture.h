// The room's picture over the live-room fixture, for the seat, stream, notice and frame tests: the program's
// layouts, the main window shown on the room page, boxes answered through the modal script (their texts kept), and
// readers of the main window's controls and the room's seat orders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "UI/MyMsgBox.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Service/ChatRoom/ChatRoomEventLog.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace liveroomtest {

class LiveRoomPictureTest : public LiveRoomFixture {
protected:
    using Peer = LiveRoomManagerTestPeer;

    void SetUp() override {
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(mgr->GetMainWnd(), nullptr);
        mgr->GetMainWnd()->ShowLiveRoom("Room R1");
        toolkit::test::RunUntilIdle();
    }
    void TearDown() override {
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    // Answers the next box with `button`, keeping its text.
    void AnswerBox(int button) {
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(reinterpret_cast<toolkit::SHostWnd*>(
                win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA)));
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(box->GetContent());
            box->OnBtnClick(button);
        });
    }
    // Whether the main window's control `name` is set visible (its own flag).
    bool Shown(const std::string& name) {
        toolkit::SWindow* ctl = toolkit::test::Find(mgr->GetMainWnd(), name);
        EXPECT_NE(ctl, nullptr) << name;
        return ctl && ctl->IsVisible();
    }
    // The seat order as "[user:kind:connect:index...]" (anchor order for true, the local one for false).
    std::string Seats(bool anchor) { return chatroomtest::ArgText(*chat->GetVideoSeqs(anchor)); }
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }
    IAVService* Av() { return Get<IAVService>(); }

    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::wstring> boxTexts;
    LogCapture log;
};

}  // namespace liveroomtest
