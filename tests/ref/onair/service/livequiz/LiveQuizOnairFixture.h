// The live quiz over the real media library: the client ("u1") with its real IM, chat-room, audio/video and live-quiz
// services, the live-quiz manager and its windows on the headless toolkit, against the loopback platform server
// (the room record and the stateful quiz routes) and the other parties of the IM and core-library hubs: IM peers of
// the room's staff and viewers, core-library peers that play the live anchor's stream or publish it.
#pragma once

#include <curl/curl.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/LiveAnswerManager.h"
#include "Manager/WndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Exam/ExamServiceImpl.h"
#include "Service/Im/ImService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Service/Que/QueServiceImpl.h"
#include "UI/MainWnd.h"
#include "UI/PopupTip.h"
#include "UI/SoUILoader.h"
#include "avcore/AvCorePeer.h"
#include "base/TextConv.h"
#include "base/WhenAllTask.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"
#include "src/Service/LiveAnswer/LiveQuizRoutes.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SComponents.h"
#include "toolkit/TestDriver.h"

namespace livequiz {

using namespace avonair;
using Lines = std::vector<std::string>;

constexpr char kRoomDetailPath[] = "/learn/app/clientapi/live/queryLiveRoomDetailById.do";
// The stream the client pushes as live anchor, and the one "anchor" publishes.
constexpr uint32_t kOwnStream = 55;
constexpr uint32_t kAnchorStream = 5;

inline Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Im::ParseJsonText(text, value);
    return value;
}

// A quiz step as a staff member's client sends it over IM.
inline std::string Step(const std::string& action, const Json::Value& payload) {
    Json::Value envelope(Json::objectValue);
    envelope["id"] = "1";
    envelope["type"] = "notify";
    envelope["userAction"] = action;
    envelope["actionParam"] = Im::CompactJson(payload);
    envelope["RoomId"] = kRoom;
    return Im::CompactJson(envelope);
}

// A live message of the quiz as the stream carries it: the step's JSON, percent-encoded, with a final zero byte.
inline Json::Value StreamStep(const std::string& data) {
    const std::string text = data.empty() || data.back() != '\0' ? data : data.substr(0, data.size() - 1);
    int length = 0;
    char* plain = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    Json::Value step = ParseJson(std::string(plain, static_cast<size_t>(length)));
    curl_free(plain);
    return step;
}

class LiveQuizOnair : public AVServiceOnairTest {
protected:
    void SetUp() override {
        toolkit::test::RunUntilIdle();
        SetUpWithCameraAndMic();
    }
    void AddRows() override {
        AddRow<ChatRoomService>();
        AddRow<ExamServiceImpl>();
        AddRow<Im::ImService>();
        AddRow<QueServiceImpl>();
        AddRow<LiveAnswerService>();
        AddRow<WndManager>();
        AddRow<LiveAnswerManager>();
    }
    void TearDown() override {
        if (MainWnd::Instance()) MainWnd::Instance()->Close();
        toolkit::test::RunUntilIdle();
        routes.reset();
        AVServiceOnairTest::TearDown();
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }

    // Logs in, starts the media library and opens the main window the manager binds.
    void StartClient(int answerType) {
        ASSERT_NO_FATAL_FAILURE(LoginAndStart());
        routes = std::make_unique<liveanswertest::LiveQuizRoutes>(server, answerType, "u1");
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        mgr = LiveAnswerManager::Create();
        ASSERT_NE(mgr->BindMainWnd(), nullptr);
        registry = Get<IWndManager>();
        live = LiveAnswerService::Create();
        chat = ChatRoomService::Create();
    }

    // The record of room "R1" as the platform serves it: quiz kind `answerType`, the user "u1" in the role
    // `identity` ("1" anchor, "4" assistant), the anchors "u1", "anchor" and "a2" (`liveAnchor` on air), the
    // assistants "s1" and "s2" (and "u1" when it is one).
    static Json::Value RoomBody(const std::string& identity, const std::string& liveAnchor, int answerType) {
        Json::Value body;
        body["roomId"] = kRoom;
        body["roomName"] = "Quiz room";
        body["identity"] = identity;
        body["liveMode"] = "0";
        body["dataSource"] = "1";
        body["discussStatus"] = "-1";
        body["answerType"] = answerType;
        body["answerStatus"] = 0;
        for (const char* id : {"u1", "anchor", "a2"}) {
            if (identity != "1" && std::string(id) == "u1") continue;
            Json::Value anchor;
            anchor["anchorId"] = id;
            anchor["anchorName"] = std::string("Anchor ") + id;
            anchor["isCurrentLiveAnchor"] = liveAnchor == id;
            body["anchors"].append(anchor);
        }
        for (const char* id : {"s1", "s2", "u1"}) {
            if (identity != "4" && std::string(id) == "u1") continue;
            Json::Value assistant;
            assistant["userId"] = id;
            body["assistants"].append(assistant);
        }
        return body;
    }
    // Reads `body` from the platform through the chat-room service's own request and parser and makes it current,
    // then loads the quiz's description the way the room's entry does.
    ChatRoomDetail* EnterQuizRoom(const Json::Value& body) {
        server.Route("POST", kRoomDetailPath, sessiontest::Reply("0", body));
        auto* room = new ChatRoomDetail;
        int result = -1000;
        auto join = WhenAllTask::Create(1, [&result](int code, std::string) { result = code; });
        ChatRoomServiceTestPeer::RequestRoomDetail(chat, kRoom, "A1", 1,
                                                   [room, join](int code, std::string text, const Json::Value& reply) {
                                                       ChatRoomService::ReadRoomDetail(code, text, reply, room, join);
                                                   });
        EXPECT_TRUE(trdtest::PumpUntil([&] { return result != -1000; }));
        EXPECT_EQ(result, 0);
        ChatRoomServiceTestPeer::SetCurRoom(chat, room);
        room->Release();
        mgr->LoadLiveAnswerInfo(kRoom);
        EXPECT_TRUE(trdtest::PumpUntil([&] { return live->GetLiveQueInfo() != nullptr; }));
        return chat->GetCurRoom();
    }

    // Enters the media room as a member and plays the stream of "anchor" (published by `anchor`) until its first
    // frame reached the client.
    void WatchTheLiveAnchor(avcore::AvCorePeer& anchor) {
        Live(kApplyPath, kOneStream);
        Live(kLeavePath, kOk);
        Live(kEnterPath, kEnterMeeting);
        std::vector<std::string> added;
        av->OnRemoteCameraAdded += [&](std::string streamId) { added.push_back(streamId); };
        int firstFrames = 0;
        av->OnFirstRemoteFrame += [&](std::string user, int first, int) {
            if (user == "anchor" && first == 1) ++firstFrames;
        };
        Result entered = EnterRoom();
        ASSERT_EQ(entered.code, 0) << entered.text;
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            Retry(1);
            return !added.empty();
        }));
        Result opened;
        av->OpenRemoteCamera("s-anchor", NS_VelkanliveSdk::LIVE_STREAM_TC_ORIGINAL,
                             [&](int code, std::string text, std::string) { Into(opened)(code, std::move(text)); });
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            Retry(1);
            return opened.calls > 0;
        }));
        ASSERT_EQ(opened.code, 0) << opened.text;
        const std::string i420(4 * 2 * 3 / 2, '\x40');
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            anchor.SendVideo(kAnchorStream, 4, 2, i420);
            avcore::AvCoreHub::Instance().Drain();
            Retry(1);
            return firstFrames > 0;
        }));
        ASSERT_TRUE(av->HasRemoteStream());
    }

    // An IM peer logged in as `id` (with the business prefix), in the room's group unless `join` is false.
    static std::shared_ptr<im::ImPeer> ImPeer(const std::string& id, bool join = true) {
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login("biz_" + id));
        if (join) EXPECT_EQ(0, peer->Join(kGroup));
        return peer;
    }
    // A core-library peer logged in to the media room.
    static std::shared_ptr<avcore::AvCorePeer> MediaPeer(const std::string& id) {
        auto peer = avcore::AvCoreHub::Instance().AddPeer(id);
        EXPECT_EQ(0, peer->Login(kMediaServers, 77));
        return peer;
    }
    // `peer` sends the quiz step `action` with `payload` to `to` (one member) or to the room (empty `to`).
    void SendStep(im::ImPeer& peer, const std::string& to, const std::string& action, const Json::Value& payload) {
        if (to.empty()) {
            EXPECT_EQ(0, peer.SendCustom(2, kGroup, Step(action, payload), "SendTxCustomMsg"));
        } else {
            EXPECT_EQ(0, peer.SendCustom(1, "biz_" + to, Step(action, payload), "SendTxCustomMsg"));
        }
        Settle();
    }
    // `anchor` writes the step `action` with `payload` into its stream, as a live anchor's client does.
    void SendStreamStep(avcore::AvCorePeer& anchor, int action, const Json::Value& payload) {
        Json::Value step;
        step["userAction"] = action;
        step["actionParam"] = payload;
        const std::string text = Im::CompactJson(step);
        // Each step under its own 16-byte id, as the library writes each message once under one id.
        static int ids = 0;
        const std::string number = std::to_string(++ids);
        std::string id(16, 'q');
        id.replace(0, number.size(), number);
        ASSERT_EQ(0, anchor.SendLiveMessage(id, text + std::string(1, '\0')));
        Settle();
    }

    // Lets the library, the hubs and the UI thread finish what is under way.
    void Settle() {
        onair_test::Waiter::WaitRequestsEnded();
        im::ImHub::Instance().Drain();
        avcore::AvCoreHub::Instance().Drain();
        Retry(2);
        toolkit::test::RunUntilIdle();
    }
    // Moves the clock on in whole seconds, letting the timers of the UI thread tick after each.
    void Seconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            Advance(1000);
            for (int j = 0; j < 5; ++j) trdtest::PumpOnce();
        }
        Settle();
    }
    template <class Pred>
    bool SettleUntil(Pred pred) {
        return trdtest::PumpUntil([&] {
            Settle();
            return pred();
        });
    }

    // The quiz steps a stream viewer received, once each, by user action; waits for `atLeast` of them.
    Lines StreamSteps(const avcore::AvCorePeer& viewer, size_t atLeast = 0) {
        auto heard = [&] { return viewer.ReceivedOf(avcore::Delivery::Kind::kLiveMessage); };
        SettleUntil([&] { return heard().size() >= atLeast; });
        Retry(40);
        Lines out;
        for (const auto& message : heard()) out.push_back(StreamStep(message.data)["userAction"].asString());
        return out;
    }
    // The quiz steps an IM peer received, by user action, in order; waits for `atLeast` of them.
    Lines ImSteps(const im::ImPeer& peer, size_t atLeast = 0) {
        Lines out;
        SettleUntil([&] {
            out = ImStepsNow(peer);
            return out.size() >= atLeast;
        });
        return out;
    }
    // The same at once, only those from `sender` (an IM identifier) when one is given.
    static Lines ImStepsNow(const im::ImPeer& peer, const std::string& sender = "") {
        Lines out;
        for (const std::string& text : peer.Received()) {
            const Json::Value message = ParseJson(text);
            if (!sender.empty() && message["message_sender"].asString() != sender) continue;
            for (const Json::Value& elem : message["message_elem_array"]) {
                const Json::Value data = ParseJson(elem["custom_elem_data"].asString());
                const std::string action = data["userAction"].asString();
                if (action.size() == 4 && action[0] == '5') out.push_back(action);
            }
        }
        return out;
    }
    // The live messages the client put into its own stream.
    static size_t StreamWrites() { return avcore::AvCoreHub::Instance().CallsOf("sendLiveMessage").size(); }

    template <class Wnd>
    Wnd* Open() const {
        const WndEntry* entry = registry->FindWnd(IWndManager::KeyOf<Wnd>());
        return entry ? dynamic_cast<Wnd*>(entry->wnd) : nullptr;
    }
    template <class Wnd>
    Wnd* WaitOpen() {
        SettleUntil([&] { return Open<Wnd>() != nullptr; });
        return Open<Wnd>();
    }
    static std::string Text(toolkit::SWindow* wnd, const char* name) {
        toolkit::SWindow* child = wnd->FindChildByName(name);
        return child ? toolkit::test::TextUtf8(child) : "<missing>";
    }
    // The text of the last tip shown, empty when none was.
    static std::string LastTip() {
        const auto& shown = PopupTip::Shown();
        return shown.empty() ? std::string() : base::WideToUtf8(shown.back().text);
    }
    static void Click(toolkit::SWindow* wnd, const char* name) {
        toolkit::SWindow* button = wnd->FindChildByName(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->IsDisabled()) << name;
        EXPECT_TRUE(toolkit::test::Click(button)) << name;
    }

    SoUILoader loader;
    std::unique_ptr<liveanswertest::LiveQuizRoutes> routes;
    LiveAnswerManager* mgr = nullptr;
    IWndManager* registry = nullptr;
    LiveAnswerService* live = nullptr;
    ChatRoomService* chat = nullptr;
};

}  // namespace livequiz
