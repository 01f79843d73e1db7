// The room's picture over the live-room fixture, for the seat, stream, notice and frame tests: the program's
// layouts, the main window shown on the room page, boxes answered through the modal script (their texts kept), and
// readers of the main window's controls and the room's seat orders; the platform accepts the share stops' requests and
// StopEffects reads back what a stop did.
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
#include "src/Manager/MainWndOf.h"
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
        for (const char* path : {kFlowClosePath, kStopAuxPath}) {
            server.Route("*", path, sessiontest::Reply("0", Json::Value(Json::objectValue)));
        }
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        MainOf(mgr)->ShowLiveRoom("Room R1");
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
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(box->GetContent());
            box->OnBtnClick(button);
        });
    }
    // Whether the main window's control `name` is set visible (its own flag).
    bool Shown(const std::string& name) {
        toolkit::SWindow* ctl = toolkit::test::Find(MainOf(mgr), name);
        EXPECT_NE(ctl, nullptr) << name;
        return ctl && ctl->IsVisible();
    }
    // The seat order as "[user:kind:connect:index...]" (anchor order for true, the local one for false).
    std::string Seats(bool anchor) { return chatroomtest::ArgText(*chat->GetVideoSeqs(anchor)); }
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }
    IAVService* Av() { return Get<IAVService>(); }

    static constexpr const char* kFlowClosePath = "/learn/app/clientapi/live/webfile/flowClose.do";
    static constexpr const char* kStopAuxPath = "/learn/app/clientapi/live/stopAuxStream.do";
    // A point of the log and of the platform's requests to read a stop's effects from.
    struct Mark {
        size_t line = 0;
        size_t request = 0;
    };
    Mark Here() const { return {log.Lines().size(), server.Requests().size()}; }
    // What the share stops did since `from`: the dispatching stop's line ("ShareOff share state:N"), then the share
    // requests the platform received, in order ("flowClose.do", "stopAuxStream.do"); waits for `expected` of them
    // first, as a stop does not wait for every request it sends.
    std::vector<std::string> StopEffects(const Mark& from, size_t expected = 0) const {
        if (expected > 0) trdtest::PumpUntil([&] { return StopEffects(from).size() >= expected; });
        std::vector<std::string> effects;
        const std::vector<std::string> lines = log.Lines();
        for (size_t i = from.line; i < lines.size(); ++i) {
            const size_t at = lines[i].find("ShareOff share state:");
            if (at != std::string::npos) effects.push_back(lines[i].substr(at));
        }
        const std::vector<vktest::RecordedRequest> requests = server.Requests();
        for (size_t i = from.request; i < requests.size(); ++i) {
            const std::string& path = requests[i].path;
            if (path == kFlowClosePath || path == kStopAuxPath) effects.push_back(path.substr(path.rfind('/') + 1));
        }
        return effects;
    }
    // Waits until the controller's operation in progress (a stop) has ended.
    bool Settled() {
        return trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return !Peer::Busy(mgr);
        });
    }

    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::wstring> boxTexts;
    LogCapture log;
};

}  // namespace liveroomtest
