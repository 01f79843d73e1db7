// The fixture of the live-room controller's and the main window's loopback tests, for the client's test tree only
// (it builds on the chat-room fixture under tests/src): the session's modules with configuration in a temporary
// folder, the manual clock and the loopback platform server; the real chat-room, IM, exam and questionnaire services;
// the real audio/video service over the scripted media library (devices, role events, stream updates and IM
// callbacks are scripted through `sdk`); the window registry, the live-quiz manager, the live-quiz,
// group-discussion, gift and treasure-box services, the voice-meeting adapter over its in-process hub and the real
// controller `mgr`; the whiteboard library's courseware service pointed at the loopback server, whose courseware
// routes RouteCourseware scripts; the program's layouts once LoadUi runs.
//
// Room commands enter as IM custom messages with their envelope sender (ReceiveFrom / ReceiveNow); rooms are made
// current through the chat-room service's own detail request (EnterParsedRoom, EnterSeatRoom).
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Manager/GroupManager.h"
#include "Manager/LiveAnswerManager.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/WndManager.h"
#include "Service/Gift/GiftService.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Service/TreasureBox/TreasureBoxService.h"
#include "Service/Ytx/YuntxImpl.h"
#include "UI/MainWnd.h"
#include "UI/SoUILoader.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SComponents.h"
#include "whiteboard/IDoc.h"
#include "whiteboard/IDocNetwork.h"
#include "ytx/YtxHub.h"

namespace liveroomtest {

// The courseware service's list route.
constexpr const char* kCoursewareListPath = "/learn/app/clientapi/live/webfile/fileList.do";

// What a controller completion received (Into counts and keeps each answer).
struct Answer {
    int calls = 0;
    int code = -1000;
    std::string text;
};

inline ILiveRoomManager::ResultCallback Into(Answer& answer) {
    return [&answer](int code, const std::string& text) {
        ++answer.calls;
        answer.code = code;
        answer.text = text;
    };
}

// One courseware file of the served list (status 20: transcoded).
struct Courseware {
    std::string id;
    std::string filename;
    int status = 20;
};

class LiveRoomFixture : public chatroomtest::ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        toolkit::test::RunUntilIdle();
        ytx::YtxHub::Instance().Reset();
        AddRow<WndManager>();
        AddRow<LiveAnswerManager>();
        AddRow<LiveRoomManager>();
        AddRow<LiveAnswerService>();
        AddRow<GroupDiscussService>();
        AddRow<GroupManager>();
        AddRow<GiftService>();
        AddRow<TreasureBoxService>();
        AddRow<YtxImpl>();
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        mgr = LiveRoomManager::Create();
        LiveRoomManagerTestPeer::QuietSpeedTest(mgr);
        VKLiveWbss::IDocNetwork* courseware = CoursewareService();
        ASSERT_NE(courseware, nullptr);
        courseware->SetParam(0, server.HttpUrl());
        courseware->SetParam(3, "SID-1");
        courseware->SetServerTime(1'700'000'000'000);
    }
    void TearDown() override {
        if (MainWnd::Instance()) MainWnd::Instance()->Close();
        toolkit::test::RunUntilIdle();
        // The whiteboard library lives as long as the process: the next case starts it afresh.
        if (VKLiveWbss::IDocNetwork* courseware = CoursewareService()) courseware->Uninit(nullptr);
        ChatRoomServerTest::TearDown();
        ytx::YtxHub::Instance().Reset();
        if (uiLoaded) {
            loader.UnLoad();
            toolkit::SComponents::Reset();
            toolkit::test::RunUntilIdle();
        }
    }

    // Loads the program's layouts and skins (for the main window and the room windows).
    void LoadUi() {
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        uiLoaded = true;
    }

    // `cameras` and `mics` numbered devices, and the media side of the room "R1" entered as its anchor.
    void EnterAvRoom(int cameras = 2, int mics = 2) {
        sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_CAMERA, "cam", cameras);
        sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", mics);
        Answer entered;
        Get<IAVService>()->EnterRoom("R1", "", true, "", "", "", "file", Into(entered));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return entered.calls > 0; }));
        ASSERT_EQ(entered.code, 0) << entered.text;
    }

    static VKLiveWbss::IDocNetwork* CoursewareService() {
        VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
        return doc ? doc->GetNetwork() : nullptr;
    }
    // Serves `files` as the courseware list.
    void RouteCourseware(const std::vector<Courseware>& files) {
        Json::Value data(Json::arrayValue);
        for (const Courseware& f : files) {
            Json::Value item;
            item["id"] = f.id;
            item["url"] = server.HttpUrl() + "/files/" + f.id;
            item["md5"] = "md5-" + f.id;
            item["filename"] = f.filename;
            item["status"] = f.status;
            data.append(item);
        }
        Json::Value reply;
        reply["code"] = 0;
        reply["message"] = "ok";
        reply["body"]["data"] = data;
        server.Route("GET", kCoursewareListPath, vktest::ServerReply::Json(reply));
    }
    // Starts the courseware service on the user's folder (listing what RouteCourseware serves); answers its code.
    // A set-up the controller's main window started may still be running: the service answers 1 until it ends, so
    // the set-up is asked again until it answers otherwise (or the wait ends).
    int InitCourseware() {
        int result = 1;
        trdtest::PumpUntil([&] {
            auto code = std::make_shared<std::atomic<int>>(-1000);
            CoursewareService()->Init(tmp.File("wbss-user"), [code](int c, std::string) { *code = c; });
            EXPECT_TRUE(trdtest::PumpUntil([&] { return *code != -1000; }));
            result = *code;
            return result != 1;
        });
        return result;
    }

    LiveRoomManager* mgr = nullptr;
    SoUILoader loader;
    bool uiLoaded = false;
};

}  // namespace liveroomtest
