// The live list and the room entry over the live-room fixture: the list page built from the platform's reply (tiles,
// the bankrupt user's own rooms, covers, failures and bad replies), and the entry chain through the real chat-room,
// IM and audio/video services: its guards, the agreement, every failing step with its box and the leave, the rooms
// refused after entry, the quiz fee in fen, the pass-code road from the dialog and from a token launch. Boxes go
// through the modal script; every case checks the caller is answered exactly once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/LicenseAgreeWnd/LicenseAgreeWnd.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "UI/Login/LoginSecretWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/RealNameVerifyWnd.h"
#include "UI/View/LiveRoomViewData2.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/Service/Im/ImEventLog.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using NS_VelkanliveSdk::ScriptedSdk;
using Peer = LiveRoomManagerTestPeer;
using liveroomtest::Answer;
using liveroomtest::Into;
using sessiontest::Reply;

// The same constants serve as route keys and as arguments to RequestsTo, so a case counts requests
// on exactly the path it answered. Changing a path here changes both sides together.
constexpr const char* kListPath = "/learn/app/clientapi/live/queryLiveRoomsByStatus.do";
constexpr const char* kCheckAgreementPath = "/learn/app/clientapi/live/agreement/checkAgreement.do";
constexpr const char* kAgreePath = "/learn/app/clientapi/live/agreement/agree.do";
constexpr const char* kSecretPath = "/learn/app/clientapi/live/secret/checkSecretRole.do";
constexpr const char* kRealNamePath = "/learn/app/clientapi/user/verify/getUserRealNameVerifyStatus.do";
constexpr const char* kBalancePath = "/hrmsv3_qb_payment/app/account/bal";
constexpr const char* kRechargePath = "/hrmsv3_qb_payment/h5/recharge/url";
constexpr const char* kRicePayPath = "/learn/app/clientapi/live/answer/ricePay.do";
constexpr const char* kBankruptPath = "/learn/app/clientapi/live/bank/checkIsBankrupt.do";
constexpr const char* kVasPath = "/learn/app/queryVasOperation2NativeList.do";
constexpr const char* kLimitPath = "/learn/app/clientapi/live/checkViewerReachEnterpriseLimit.do";
constexpr const char* kSwitchesPath = "/learn/app/clientapi/live/rotatingplay/status.do";
constexpr const char* kCountersPath = "/learn/app/clientapi/live/queryLiveRoomPersonUpGiftCount.do";
constexpr const char* kRatingPath = "/learn/app/clientapi/live/rating/status.do";
// RouteRoom answers these paths with success and an empty object. They carry no data a case looks
// at; the answers only keep the queries around an open room from failing.
constexpr const char* kEmptyPaths[] = {
    "/learn/app/clientapi/live/rotatingplay/anchor/applyList.do",
    "/learn/app/clientapi/live/viewer/playingList.do",
    "/learn/app/clientapi/live/raisehand/list.do",
    "/learn/app/clientapi/live/intg/anchor/list.do",
    "/learn/app/clientapi/live/intg/viewer/list.do",
    "/learn/app/clientapi/live/exam/listForAnchor.do",
    "/learn/app/clientapi/live/exam/listForViewer.do",
    "/learn/app/clientapi/live/discuss/speak/list.do",
    "/learn/app/clientapi/live/setLiveWindowLayout.do",
    "/learn/app/clientapi/live/anchor/reportPlayDuration.do",
    "/learn/app/clientapi/live/viewer/reportViewDuration.do",
    "/learn/app/clientapi/live/stopLive.do",
};
// Kept for a failure whose number is not pinned down: the step table then asks for a nonzero code
// instead of an equal one. It has to differ from any code a row expects exactly.
constexpr int kAnyCode = -12345;  // a row's code: any failure
// Compared byte for byte with the first line shown in a freshly entered room, so a change of the
// wording in the client has to be repeated here.
constexpr const char* kRulesText = "请遵守国家相关法律法规和本单位的管理制度，本单位将按照制度对违规行为进行监督和处理";

// Builds one element of "roomArr". The name, playbName and both paths are derived from the id, so
// the list case can work out what each tile must hold from the id alone. The order of `anchors`
// matters: the first one is expected as the tile's anchorId, while any place in the list makes the
// room the user's own.
Json::Value ListEntry(const std::string& roomId, const std::vector<std::string>& anchors) {
    Json::Value entry;
    entry["roomId"] = roomId;
    entry["roomName"] = "Room " + roomId;
    entry["status"] = "1";
    // Does not fit in 32 bits, so a tile that narrowed the value on its way would fail the
    // equality check in the list case.
    entry["startTime"] = 1'700'000'000'000;
    entry["playbName"] = "pb-" + roomId;
    entry["orgFullPath"] = "/o/" + roomId;
    entry["orgFullPathCn"] = "组织" + roomId;
    // Set explicitly so that a room without anchors sends an empty array. Without this line the
    // member would stay null, as the loop below would append nothing.
    entry["anchors"] = Json::Value(Json::arrayValue);
    for (const std::string& a : anchors) {
        Json::Value anchor;
        anchor["anchorId"] = a;
        entry["anchors"].append(anchor);
    }
    return entry;
}

class LiveRoomEnterTest : public liveroomtest::LiveRoomFixture {
protected:
    // The order counts: sign-in and UI come first, then the modal script, then an empty list to
    // answer the load that goes with showing the main window. After that come the default replies
    // of an entry without obstacles: agreement already given and real name verified. A case
    // overrides just the reply it is about.
    void SetUp() override {
        LiveRoomFixture::SetUp();
        // The fixture's user is company-limited, which turns every viewer away after entry: cases sign in without.
        ASSERT_NO_FATAL_FAILURE(LogIn(false));
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        ServeList(Json::Value(Json::arrayValue));
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        // ShowLiveList sends nothing while a load is running, so a case that started before this
        // one ended would have its own request dropped.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !Peer::ListLoading(mgr); }));
        sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_CAMERA, "cam", 2);
        sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", 2);
        ServeAgreement(true);
        server.Route("POST", kAgreePath, Reply("0", Json::Value(Json::objectValue)));
        ServeRealName(1);
        // ServeRealName only sets the server's reply; the session learns the status when it asks.
        // Both steps are needed whenever a case wants another status.
        ASSERT_NO_FATAL_FAILURE(StoreRealName());
        PopupTip::ClearShown();
        // Drops what the setup itself sent, such as the first list request. Cases that expect
        // exactly one request, or none, count from here.
        server.ClearRequests();
    }
    void TearDown() override {
        // A step still queued means that a box the case announced did not open. This is an EXPECT,
        // not an ASSERT, so that the script is uninstalled and the fixture torn down even then.
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    // Signs "alice" in again, company-limited or not.
    void LogIn(bool companyLimit) {
        // Logs out first because the setup of the base fixture has already signed the user in. The
        // limit is part of the login call, so changing it takes a new login; the session is then
        // asked whether it took the value over.
        ASSERT_EQ(DoLogout().code, 0);
        sessiontest::Result login;
        session->Login("alice", "Secret1", "", "AppName", companyLimit, true, sessiontest::Into(login));
        ASSERT_TRUE(Wait(login));
        ASSERT_EQ(login.code, 0) << login.text;
        ASSERT_EQ(session->GetUserInfo().companyLimit, companyLimit);
        Settle();
    }
    // May be called again within a case: the later reply for the path replaces the earlier one,
    // which the failure case uses to switch between a good list and a bad one.
    void ServeList(const Json::Value& rooms) {
        Json::Value body;
        body["roomArr"] = rooms;
        server.Route("POST", kListPath, Reply("0", body));
    }
    // With `false` the next entry opens the agreement dialog and waits for a click, so such a case
    // cannot use Enter, which waits for the answer without touching any window.
    void ServeAgreement(bool agreed) {
        Json::Value body;
        body["result"] = agreed ? 1 : 0;
        server.Route("POST", kCheckAgreementPath, Reply("0", body));
    }
    void ServeRealName(int status) {
        Json::Value body;
        // The status travels as a string, so 1 is sent as "1". This route is a GET, unlike the
        // agreement and list routes.
        body["status"] = std::to_string(status);
        server.Route("GET", kRealNamePath, Reply("0", body));
    }
    // Makes the session fetch the status now being served and waits for the answer. An entry as
    // anchor later depends on that stored result.
    void StoreRealName() {
        Answer stored;
        session->getUserRealNameVerifyStatus(Into(stored));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return stored.calls > 0; }));
    }
    // The room "R1" of the platform for the user in the role `identity`: "a1" presents, no discussion, the joined
    // queries answered with success.
    Json::Value RouteRoom(const std::string& identity, const std::function<void(Json::Value&)>& edit = nullptr) {
        // Only prepares replies; nothing is entered here. Each call sets the whole group of routes
        // again, so it also undoes a changed room detail or viewer limit left by an earlier row of
        // a table.
        Json::Value body = chatroomtest::RoomBody("R1", identity);
        body["discussStatus"] = "-1";
        body["nowPerson"] = "5";
        body["giftCount"] = "6";
        body["upCount"] = "15";
        // Runs after the defaults are in place, so `edit` can override or remove them. One case
        // replaces the "-1" of discussStatus with "1", another takes the member out altogether.
        if (edit) edit(body);
        server.Route("POST", chatroomtest::kRoomDetailPath, Reply("0", body));
        Json::Value vas;
        vas["im_function"] = 0;
        vas["tob_payment_function"] = 0;
        server.Route("POST", kVasPath, Reply("0", vas));
        Json::Value limit;
        // "1" lets the viewer in; the step table sends "0" to have the entry turned away with code
        // 4098.
        limit["pass"] = "1";
        server.Route("POST", kLimitPath, Reply("0", limit));
        Json::Value switches;
        switches["signStatus"] = "1";
        switches["raiseHandStatus"] = "1";
        switches["microphoneStatus"] = "1";
        server.Route("POST", kSwitchesPath, Reply("0", switches));
        for (const char* path : kEmptyPaths) server.Route("POST", path, Reply("0", Json::Value(Json::objectValue)));
        Json::Value counters;
        // Repeats the counts of the room detail. Whether the page takes its figure from the detail
        // or from this query, the member count reads 5.
        counters["nowPerson"] = "5";
        counters["giftCount"] = "6";
        counters["upCount"] = "15";
        server.Route("POST", kCountersPath, Reply("0", counters));
        Json::Value rating;
        rating["status"] = false;
        server.Route("POST", kRatingPath, Reply("0", rating));
        return body;
    }
    // Matches what RouteRoom serves: room "R1" with "a1" presenting. A case that needs another
    // room passes its id, and the room name follows from it.
    static EnterRoomParam Param(const std::string& roomId = "R1") {
        EnterRoomParam p;
        p.roomId = roomId;
        p.anchorId = "a1";
        p.roomName = "Room " + roomId;
        p.playbName = "pb";
        return p;
    }
    // Enters with `param` and waits for the answer and the leave or page that follows it.
    Answer Enter(const EnterRoomParam& param = Param()) {
        // The callback writes into this local, so the function stays until the leave has come to
        // rest. A second answer that arrives during Settled still raises `calls` and breaks the
        // check for exactly one.
        Answer done;
        mgr->Entry().EnterRoom(param, nullptr, Into(done));
        EXPECT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; })) << log.All();
        Settled();
        return done;
    }
    // Lets the UI thread and the leave sequence come to rest.
    void Settled() {
        // First waits for the leave sequence to end, then pumps a fixed eight rounds so that work
        // posted by its last step can run as well. There is no condition to wait for in that
        // second part.
        EXPECT_TRUE(trdtest::PumpUntil([&] { return !Peer::Pausing(mgr); }));
        for (int i = 0; i < 8; ++i) trdtest::PumpOnce();
    }
    // Answers the next box with `button`, keeping its text.
    void AnswerBox(int button) {
        // Has to be queued before the call that leads to the box: a modal box runs its own loop,
        // and the step acts from inside it. The text is read before the click, since the box may
        // be gone afterwards.
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(box->GetContent());
            box->OnBtnClick(button);
        });
    }
    // Leaves the room of a case through the leave sequence.
    void Leave() {
        // Callers first clear the entering flag where they started the entry through EnterRoom
        // themselves. The answer is awaited before Settled, so the next row of a table starts from
        // a room that is really left.
        Answer left;
        Peer::PauseLiveRoomInner(mgr, Into(left), Pause_Normal);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return left.calls > 0; }));
        Settled();
    }
    std::string Text(const char* name) { return toolkit::test::TextUtf8(toolkit::test::Find(MainOf(mgr), name)); }
    // A name that is not found reads as not visible, so only a true result also shows that the
    // control exists.
    bool Visible(const char* name) {
        toolkit::SWindow* w = toolkit::test::Find(MainOf(mgr), name);
        return w && w->IsVisible();
    }
    // The pointers belong to the list adapter and hold until the list is built again. Take them
    // anew after each load instead of keeping them. Without an adapter the result is empty.
    std::vector<LiveRoomViewData2*> Tiles() {
        std::vector<LiveRoomViewData2*> tiles;
        auto* adapter = MainOf(mgr)->GetLiveListAdapter();
        for (int i = 0; adapter && i < adapter->getCount(); ++i) tiles.push_back(adapter->GetItem(i));
        return tiles;
    }
    void LoadList() {
        // The wait relies on the loading flag being up when ShowLiveList returns. If it rose
        // later, the wait would end at once and the case would look at the old tiles.
        mgr->Entry().ShowLiveList(1, 1000, nullptr);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !Peer::ListLoading(mgr); }));
    }
    // The state an entry that was turned away must leave unchanged.
    void ExpectIdle() {
        // Looks at the manager's flags, the chat service and the entering state together, because
        // a later entry is refused if one of them is left over. Cases that called EnterRoom
        // directly must clear the entering flag first.
        EXPECT_FALSE(Peer::Busy(mgr));
        EXPECT_FALSE(Peer::RoomEntered(mgr));
        EXPECT_EQ(chat->GetCurRoom(), nullptr);
        EXPECT_FALSE(mgr->Entry().IsEnteringRoom());
    }

    std::shared_ptr<uitest::ModalScript> script;
    // Texts in the order in which the boxes were answered. Cases that loop over rows clear it per
    // row, so that a count of one refers to the current row.
    std::vector<std::wstring> boxTexts;
    // Collects over the whole case and is not cleared between the rows of a table, so a text found
    // in it may come from an earlier row.
    LogCapture log;
};

// ---- The live list ----

TEST_F(LiveRoomEnterTest, TheListBuildsOneTilePerRoomAndFetchesEachCover) {
    // Bytes that are no picture will do: the case checks that a cover was fetched and has a path,
    // not that it can be drawn.
    server.Route("GET", "/covers/R1.png", vktest::ServerReply::Bytes("not a picture", "image/png"));
    Json::Value rooms(Json::arrayValue);
    // The user "u1" stands second among the anchors. The tile must still count as the user's own,
    // while its anchorId is "a1", the first in the list.
    Json::Value own = ListEntry("R1", {"a1", "u1"});
    own["roomPic"] = server.HttpUrl() + "/covers/R1.png";
    own["liveMode"] = "1";
    // R2 and R3 leave out both this and liveMode, so their tiles show the defaults: platform 1 and
    // not marked as "not video".
    own["platform"] = 2;
    rooms.append(own);
    rooms.append(ListEntry("R2", {"b1"}));
    rooms.append(ListEntry("R3", {}));
    ServeList(rooms);
    ASSERT_NO_FATAL_FAILURE(LoadList());

    const std::vector<LiveRoomViewData2*> tiles = Tiles();
    ASSERT_EQ(tiles.size(), 3u);
    const struct {
        std::string roomId, anchorId;
        bool mine, notVideo;
        int platform;
    } expected[] = {{"R1", "a1", true, true, 2}, {"R2", "b1", false, false, 1}, {"R3", "", false, false, 1}};
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(expected[i].roomId);
        EXPECT_EQ(tiles[i]->roomId, expected[i].roomId);
        EXPECT_EQ(tiles[i]->roomName, "Room " + expected[i].roomId);
        EXPECT_EQ(tiles[i]->anchorId, expected[i].anchorId);
        EXPECT_EQ(tiles[i]->isMyRoom, expected[i].mine);
        EXPECT_EQ(tiles[i]->isNotVideo, expected[i].notVideo);
        EXPECT_EQ(tiles[i]->platform, expected[i].platform);
        // The reply carries the status as the string "1"; the tile holds it as a number.
        EXPECT_EQ(tiles[i]->status, 1);
        EXPECT_EQ(tiles[i]->startTime, 1'700'000'000'000);
        EXPECT_EQ(tiles[i]->playbName, "pb-" + expected[i].roomId);
        EXPECT_EQ(tiles[i]->orgFullPathCn, "组织" + expected[i].roomId);
        EXPECT_EQ(tiles[i]->clickMode, 0);
    }
    // Every cover answers, the served one with its file, the missing ones without.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        // Fetches the tiles anew on each turn of the pump. A coverLoaded of 1 says that the
        // request was answered, not that a picture was found; the path tells those two apart.
        for (LiveRoomViewData2* t : Tiles())
            if (t->coverLoaded != 1) return false;
        return true;
    }));
    EXPECT_FALSE(Tiles()[0]->coverPath.empty());
    EXPECT_TRUE(Tiles()[1]->coverPath.empty());
    EXPECT_EQ(server.RequestsTo("/covers/R1.png").size(), 1u);
    EXPECT_FALSE(Visible("text_notice_fail"));
}

TEST_F(LiveRoomEnterTest, ABankruptUserKeepsOnlyTheOwnBankruptRooms) {
    Json::Value flag;
    flag["isBankrupt"] = 1;
    server.Route("GET", kBankruptPath, Reply("0", flag));
    bool checked = false;
    // The list is filtered by what the session already knows, so the flag has to be fetched before
    // the list is loaded.
    session->CheckIsBankrupt([&checked](int, std::string, bool) { checked = true; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return checked; }));
    ASSERT_TRUE(session->IsBankrupt());

    // Each room differs from the first in one condition: R2 is bankrupt but belongs to another
    // anchor, R3 is the user's own but not bankrupt. Only R1 meets both, so dropping either
    // condition from the filter would leave a second tile.
    Json::Value rooms(Json::arrayValue);
    Json::Value ownBankrupt = ListEntry("R1", {"u1"});
    ownBankrupt["isBankrupt"] = 1;
    Json::Value otherBankrupt = ListEntry("R2", {"b1"});
    otherBankrupt["isBankrupt"] = 1;
    rooms.append(ownBankrupt);
    rooms.append(otherBankrupt);
    rooms.append(ListEntry("R3", {"u1"}));
    ServeList(rooms);
    ASSERT_NO_FATAL_FAILURE(LoadList());
    const std::vector<LiveRoomViewData2*> tiles = Tiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0]->roomId, "R1");
}

// A refused list, an unreadable one and a broken connection all still replace the tiles (with none) and show the
// failure; the next good reply clears it.
TEST_F(LiveRoomEnterTest, AFailedOrUnreadableListReplacesTheTilesAndShowsTheFailure) {
    Json::Value rooms(Json::arrayValue);
    rooms.append(ListEntry("R1", {"a1"}));
    ServeList(rooms);
    ASSERT_NO_FATAL_FAILURE(LoadList());
    ASSERT_EQ(Tiles().size(), 1u);

    Json::Value badEntry;
    // Appending to a member that does not exist yet turns it into an array, so the reply is
    // well-formed JSON with a string where a room object belongs.
    badEntry["roomArr"].append("not a room");
    const struct {
        const char* name;
        vktest::ServerReply reply;
    } rows[] = {
        {"refused", Reply("7", Json::Value(Json::objectValue), "no list")},
        {"entry not an object", Reply("0", badEntry)},
        {"not JSON", vktest::ServerReply::Text("{roomArr:", 200, "application/json")},
        {"server error", vktest::ServerReply::Status(500)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting each row from a good list makes the change visible: one tile becomes none, and
        // the hidden notice appears. From the second row on, this load also proves that a good
        // reply clears the failure of the row before.
        ServeList(rooms);
        ASSERT_NO_FATAL_FAILURE(LoadList());
        ASSERT_EQ(Tiles().size(), 1u);
        EXPECT_FALSE(Visible("text_notice_fail"));
        server.Route("POST", kListPath, row.reply);
        ASSERT_NO_FATAL_FAILURE(LoadList());
        EXPECT_TRUE(Tiles().empty());
        EXPECT_TRUE(Visible("text_notice_fail"));
    }
}

TEST_F(LiveRoomEnterTest, TheListIsNotAskedWhileDevicesOpenWhileItLoadsOrWhileABusyRoomIsOpen) {
    // The flag is raised just for the one call. This is the one refusal that tells the user; the
    // two after it stay silent, which the toast count of one further down confirms.
    Peer::OpeningDevices(mgr) = true;
    mgr->Entry().ShowLiveList(1, 1000, nullptr);
    Peer::OpeningDevices(mgr) = false;
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"操作过快，请稍后");

    // Nothing is really loading here; the raised flag alone must keep a second request from going
    // out.
    Peer::ListLoading(mgr) = true;
    mgr->Entry().ShowLiveList(1, 1000, nullptr);
    Peer::ListLoading(mgr) = false;

    // Puts a room straight into the chat service without walking the entry chain, so the list call
    // meets an open room and nothing else of an entry.
    ASSERT_NE(EnterParsedRoom(chatroomtest::RoomBody("R1", "3")), nullptr);
    Peer::Busy(mgr) = true;
    mgr->Entry().ShowLiveList(1, 1000, nullptr);
    // Gives a request that was wrongly sent the time to reach the server before the check that
    // there is none.
    for (int i = 0; i < 8; ++i) trdtest::PumpOnce();
    EXPECT_TRUE(server.RequestsTo(kListPath).empty());
    EXPECT_NE(chat->GetCurRoom(), nullptr) << "the busy room stays";
    EXPECT_EQ(PopupTip::Shown().size(), 1u);

    // Not busy: the room is left and the list asked for.
    Peer::Busy(mgr) = false;
    ASSERT_NO_FATAL_FAILURE(LoadList());
    Settled();
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    // Counts over the whole case, so the one request is that of the last call and the three
    // refused calls added nothing.
    EXPECT_EQ(server.RequestsTo(kListPath).size(), 1u);
    EXPECT_TRUE(log.Contains("ShowLiveList Pause LiveRoom Inner")) << log.All();
}

// ---- The entry ----

TEST_F(LiveRoomEnterTest, AnEntryFillsTheRoomPageForAViewerAndAnAnchor) {
    // Identity "3" enters as viewer, "1" as anchor. The CPU monitor's timer is expected to run for
    // the anchor alone and to be gone after the leave.
    const struct {
        const char* identity;
        bool cpuMonitor;
    } rows[] = {{"3", false}, {"1", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identity);
        RouteRoom(row.identity, [](Json::Value& body) { body["askTitle"] = "提问"; });
        // Must exist before the entry starts, because the line checked below is the first one
        // shown in the room.
        ImEventLog shown(im);
        const Answer done = Enter();
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, 0) << done.text;
        EXPECT_EQ(done.text, "");
        ASSERT_NE(chat->GetCurRoom(), nullptr);
        EXPECT_TRUE(Peer::RoomEntered(mgr));
        EXPECT_FALSE(Peer::Busy(mgr));
        EXPECT_TRUE(mgr->Entry().IsEnteringRoom()) << "the main window's own completion clears its flag";
        EXPECT_EQ(Text("text_room_topic"), "Room R1");
        EXPECT_EQ(Text("text_member_count"), "5");
        EXPECT_EQ(Text("txt_room_id"), "R1");
        // Finding the prefix at position 0 means that the text starts with it; what follows the
        // prefix is left open.
        EXPECT_EQ(Text("text_name_on_live_guest").rfind("主播：Anc", 0), 0u) << Text("text_name_on_live_guest");
        EXPECT_EQ(Peer::CpuTickTimer(mgr) != 0, row.cpuMonitor);
        ASSERT_FALSE(shown.lines.empty());
        EXPECT_EQ(shown.lines[0].text, kRulesText);
        EXPECT_EQ(shown.lines[0].senderName, "管理员");
        EXPECT_EQ(shown.lines[0].situation, 4);
        EXPECT_EQ(shown.lines[0].conv, "R1");
        EXPECT_TRUE(boxTexts.empty());
        // The check already reported the agreement as given, so accepting it must not be sent
        // again.
        EXPECT_TRUE(server.RequestsTo(kAgreePath).empty());
        EXPECT_TRUE(log.Contains("vksdk enter room,ec:0")) << log.All();
        // EnterRoom called directly leaves the flag up. If it stayed so, the next row would be
        // refused with code 11, as the guard case shows.
        Peer::Entering(mgr) = false;
        ASSERT_NO_FATAL_FAILURE(Leave());
        EXPECT_FALSE(Peer::RoomEntered(mgr));
        EXPECT_EQ(Peer::CpuTickTimer(mgr), 0u);
    }
}

// A room detail that leaves out the discussion status and the two mute flags enters an open room: no discussion
// blocks the stage and the shares, and neither the room nor the user is muted.
TEST_F(LiveRoomEnterTest, ADetailWithoutDiscussionAndMuteFlagsEntersAnOpenRoom) {
    for (const char* identity : {"3", "1"}) {
        SCOPED_TRACE(identity);
        RouteRoom(identity, [](Json::Value& body) {
            body.removeMember("discussStatus");
            body.removeMember("globalMute");
            body.removeMember("isMute");
        });
        const Answer done = Enter();
        ASSERT_EQ(done.code, 0) << done.text;
        const ChatRoomDetail* room = chat->GetCurRoom();
        ASSERT_NE(room, nullptr);
        // A missing status must read like the "-1" that RouteRoom sends by default, not like zero.
        EXPECT_EQ(room->discussStatus, -1);
        // Removes toasts of the entry itself, so that one found below could only come from the
        // discussion check.
        PopupTip::ClearShown();
        EXPECT_FALSE(mgr->CheckGroupDiscussBlocking());
        EXPECT_TRUE(PopupTip::Shown().empty());
        EXPECT_EQ(mgr->IsRoomMute(), 0);
        EXPECT_FALSE(room->isMute);
        Peer::Entering(mgr) = false;
        ASSERT_NO_FATAL_FAILURE(Leave());
    }
}

TEST_F(LiveRoomEnterTest, GuardsAnswerAtOnceAndChangeNothing) {
    RouteRoom("3");
    // Each row raises one state, and the code tells which guard answered: 13 for a leave in
    // progress, 10 for a room that is busy, entered or open, 11 for an entry already running. Only
    // the first shows a toast.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        int code;
        bool toast;
    } rows[] = {
        {"pausing", [this] { Peer::Pausing(mgr) = true; }, [this] { Peer::Pausing(mgr) = false; }, 13, true},
        {"busy", [this] { Peer::Busy(mgr) = true; }, [this] { Peer::Busy(mgr) = false; }, 10, false},
        {"entered", [this] { Peer::RoomEntered(mgr) = true; }, [this] { Peer::RoomEntered(mgr) = false; }, 10, false},
        {"room open", [this] { ASSERT_NE(EnterParsedRoom(chatroomtest::RoomBody("R2", "3")), nullptr); },
         [this] { LeaveParsedRoom(); }, 10, false},
        {"tile click running", [this] { Peer::Entering(mgr) = true; }, [this] { Peer::Entering(mgr) = false; }, 11,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PopupTip::ClearShown();
        row.arrange();
        // Comes after `arrange`, so that requests made while setting up the row are not taken for
        // requests of the refused entry.
        server.ClearRequests();
        Answer done;
        mgr->Entry().EnterRoom(Param(), nullptr, Into(done));
        // Checked before any pumping: a guard answers inside the call itself. The rounds further
        // down would reveal a request sent later all the same.
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, row.code);
        EXPECT_EQ(PopupTip::Shown().size(), row.toast ? 1u : 0u);
        for (int i = 0; i < 8; ++i) trdtest::PumpOnce();
        EXPECT_TRUE(server.RequestsTo(kCheckAgreementPath).empty());
        EXPECT_TRUE(server.RequestsTo(chatroomtest::kRoomDetailPath).empty());
        // Undone before the idle check, which would otherwise find the very state the row had
        // raised.
        row.undo();
        ExpectIdle();
    }
}

// Each step of the chain failing: its box text, the half-entered room left, one answer with the step's code.
TEST_F(LiveRoomEnterTest, EachFailingStepShowsItsTextLeavesAndAnswersOnce) {
    // `undo` is needed for the agreement and for the media SDK, since their answers outlast the
    // row. The other rows have none, because the RouteRoom call before the second entry restores
    // their replies.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        int code;
        std::wstring box;
    } rows[] = {
        {"agreement check",
         [this] { server.Route("POST", kCheckAgreementPath, Reply("9", Json::Value(Json::objectValue), "down")); },
         [this] { ServeAgreement(true); }, 9, L"进直播间失败：down"},
        {"room refused", [this] { RouteRoom("3", [](Json::Value& b) { b["statCode"] = "2"; }); }, nullptr, 12,
         L"您无权进入直播室"},
        {"room detail unreadable",
         [this] {
             // The good replies go first and the broken detail after them. The other way round
             // RouteRoom would overwrite the broken one. The text sent is JSON that stops right
             // after "body".
             RouteRoom("3");
             server.Route("POST", chatroomtest::kRoomDetailPath,
                          vktest::ServerReply::Text("{\"code\":\"0\",\"body\":", 200, "application/json"));
         },
         nullptr, kAnyCode, L""},
        {"viewer limit",
         [this] {
             RouteRoom("3");
             Json::Value limit;
             limit["pass"] = "0";
             server.Route("POST", kLimitPath, Reply("0", limit));
         },
         nullptr, 4098, L"进直播间失败: 达到人数限制，请稍后重试"},
        {"media room",
         [this] {
             RouteRoom("3");
             // 8014 has a text of its own for the user. The row after next to it scripts 777,
             // which has none and must fall back to the general message while the caller still
             // receives 777.
             sdk->ScriptAnswer("entryRoom", ScriptedSdk::Answer{8014, "ended", false});
         },
         [this] { sdk->ScriptAnswer("entryRoom", ScriptedSdk::Answer{}); }, 8014, L"直播已结束，请刷新直播列表！"},
        {"media room, unknown code",
         [this] {
             RouteRoom("3");
             sdk->ScriptAnswer("entryRoom", ScriptedSdk::Answer{777, "odd", false});
         },
         [this] { sdk->ScriptAnswer("entryRoom", ScriptedSdk::Answer{}); }, 777, L"进直播室失败"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        boxTexts.clear();
        // Queued for every row, so a step that failed without a box would leave it unused, and the
        // count of box texts would be zero.
        AnswerBox(1);
        const Answer done = Enter();
        EXPECT_EQ(done.calls, 1);
        if (row.code == kAnyCode) {
            EXPECT_NE(done.code, 0);
        } else {
            EXPECT_EQ(done.code, row.code) << done.text;
        }
        ASSERT_EQ(boxTexts.size(), 1u);
        if (!row.box.empty()) {
            EXPECT_EQ(boxTexts[0], row.box);
        } else {
            EXPECT_FALSE(boxTexts[0].empty()) << "a reply that cannot be read says so";
        }
        // The audio/video service must hold no room either, even when the failure came after the
        // chat room had already been joined.
        EXPECT_EQ(Get<IAVService>()->GetRoomId(), "");
        if (row.undo) row.undo();
        Peer::Entering(mgr) = false;
        ExpectIdle();
        // Nothing lost: the next entry goes through.
        RouteRoom("3");
        const Answer again = Enter();
        EXPECT_EQ(again.code, 0) << again.text;
        Peer::Entering(mgr) = false;
        ASSERT_NO_FATAL_FAILURE(Leave());
    }
}

TEST_F(LiveRoomEnterTest, TheAgreementIsAskedDeclinedQuietlyOrAcceptedAndRecorded) {
    RouteRoom("3");
    ServeAgreement(false);
    Answer declined;
    // Called directly instead of through Enter, because the answer depends on a click that the
    // case has to make in between.
    mgr->Entry().EnterRoom(Param(), nullptr, Into(declined));
    LicenseAgreeWnd* dlg = nullptr;
    ASSERT_TRUE(trdtest::PumpUntil([&] { return (dlg = IWndManager::Find<LicenseAgreeWnd>(Get<IWndManager>())); }));
    toolkit::test::Click(dlg->FindChildByName("btn_cancel"));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return declined.calls > 0; }));
    Settled();
    EXPECT_EQ(declined.calls, 1);
    // Declining is a failure for the caller, code 1, but an expected one: no text, no box, and the
    // room detail is not even asked for.
    EXPECT_EQ(declined.code, 1);
    EXPECT_EQ(declined.text, "");
    EXPECT_TRUE(boxTexts.empty());
    EXPECT_TRUE(server.RequestsTo(chatroomtest::kRoomDetailPath).empty());
    Peer::Entering(mgr) = false;
    ExpectIdle();

    Answer accepted;
    mgr->Entry().EnterRoom(Param(), nullptr, Into(accepted));
    // The served check still says "not agreed", so the dialog opens again. The pointer is assigned
    // anew inside the wait, as the first dialog was closed by the click above.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return (dlg = IWndManager::Find<LicenseAgreeWnd>(Get<IWndManager>())); }));
    toolkit::test::Click(dlg->FindChildByName("btn_ok"));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return accepted.calls > 0; }));
    Settled();
    EXPECT_EQ(accepted.code, 0) << accepted.text;
    EXPECT_EQ(server.RequestsTo(kAgreePath).size(), 1u);
    EXPECT_TRUE(Peer::RoomEntered(mgr));
    Peer::Entering(mgr) = false;
    ASSERT_NO_FATAL_FAILURE(Leave());
}

TEST_F(LiveRoomEnterTest, AnAnchorWithoutRealNameIsLeftWithTheChecksText) {
    RouteRoom("1");
    ServeRealName(0);
    // Replaces the verified status stored by SetUp. Only an entry as anchor, identity "1", is held
    // up by it here.
    ASSERT_NO_FATAL_FAILURE(StoreRealName());
    AnswerBox(1);
    Answer done;
    mgr->Entry().EnterRoom(Param(), nullptr, Into(done));
    RealNameVerifyWnd* wnd = nullptr;
    ASSERT_TRUE(trdtest::PumpUntil([&] { return (wnd = IWndManager::Find<RealNameVerifyWnd>(Get<IWndManager>())); }));
    // Closing the window without verifying is what ends the wait of the chain. The box with the
    // reason comes after that, and the step queued above answers it.
    wnd->Close();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
    Settled();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 1);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"请完成主播实名认证后再尝试"});
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    Peer::Entering(mgr) = false;
    ExpectIdle();
}

// Rooms this client may not show are left after their box; the caller still hears 0, once.
TEST_F(LiveRoomEnterTest, RoomsRefusedAfterEntryAnswerZeroOnceAfterTheirBox) {
    const struct {
        const char* name;
        std::function<void(Json::Value&)> edit;
        std::wstring box;
        // Defaults to false, so only the first row signs in as company-limited. The other two need
        // an unlimited user, or that refusal would hide the one they are about.
        bool companyLimit = false;
    } rows[] = {
        {"company-limited viewer", nullptr, L"当前企业身份不支持在PC端观看直播，请联系企业管理员确认", true},
        {"VR", [](Json::Value& b) { b["liveMode"] = "2"; }, L"暂不支持PC端观看VR直播，请在QuibraAPP观看VR直播"},
        {"identity check", [](Json::Value& b) { b["isIdentity"] = "1"; },
         L"该直播间已开启监学，请进入Quibraapp进行学习"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(LogIn(row.companyLimit));
        // The first row has no `edit`; RouteRoom then serves its default body, and the refusal
        // comes from the login alone.
        RouteRoom("3", row.edit);
        boxTexts.clear();
        AnswerBox(1);
        const Answer done = Enter();
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, 0);
        EXPECT_EQ(boxTexts, std::vector<std::wstring>{row.box});
        EXPECT_EQ(chat->GetCurRoom(), nullptr);
        EXPECT_FALSE(Peer::RoomEntered(mgr));
        Peer::Entering(mgr) = false;
        ExpectIdle();
    }
}

// The quiz fee in fen: a balance of exactly the price gets the pay form, one fen less the recharge form.
TEST_F(LiveRoomEnterTest, TheQuizFeeIsPaidFromAnExactBalanceAndDecliningLeavesSilently) {
    auto quizRoom = [](Json::Value& b) {
        b["answerType"] = 2;
        // The price is in whole units and the balance in fen: 3 becomes 300. A balance of 300
        // therefore just covers it, while 299 does not.
        b["answerPayPrice"] = 3;
        b["activityId"] = "ACT1";
        b["activityName"] = "Quiz";
    };
    server.Route("POST", kRicePayPath, Reply("0", Json::Value(Json::objectValue)));
    // Read a row as a path: `answer` picks the button of the quiz window, and `confirm` that of
    // the box which follows a click on pay. Giving up at either point yields -1000 and no payment.
    const struct {
        const char* name;
        int balance;
        int answer;   // the quiz window's button: 1 pay or recharge, 0 close
        int confirm;  // the pay box's button (0: no box)
        int code;
        size_t payments;
    } rows[] = {
        {"exact balance, paid", 300, 1, 1, 0, 1},
        {"exact balance, box cancelled", 300, 1, 2, -1000, 0},
        {"exact balance, window closed", 300, 0, 0, -1000, 0},
        {"one fen short, window closed", 299, 0, 0, -1000, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RouteRoom("1", quizRoom);
        Json::Value bal;
        bal["amtByCurrencyMap"]["pebble_coin"] = row.balance;
        server.Route("GET", kBalancePath, Reply("0", bal));
        server.ClearRequests();
        boxTexts.clear();
        // A step is queued only where the pay box will open. An extra one would stay in the script
        // and fail the check in TearDown.
        if (row.confirm != 0) AnswerBox(row.confirm);
        Answer done;
        mgr->Entry().EnterRoom(Param(), nullptr, Into(done));
        LiveAnswerStartAnswer* quiz = nullptr;
        // Waits for the window to be visible and not merely to exist, since its button text is
        // read and clicked right away.
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            return (quiz = IWndManager::Find<LiveAnswerStartAnswer>(Get<IWndManager>())) && quiz->IsVisible();
        })) << log.All();
        EXPECT_EQ(toolkit::test::TextUtf8(quiz->FindChildByName("btn_start")), row.balance >= 300 ? "支付" : "充值");
        toolkit::test::Click(quiz->FindChildByName(row.answer == 1 ? "btn_start" : "btn_close"));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; })) << log.All();
        Settled();
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, row.code);
        EXPECT_EQ(boxTexts.size(), row.confirm != 0 ? 1u : 0u) << "a declined fee leaves without a box";
        if (row.confirm != 0) EXPECT_EQ(boxTexts[0], L"是否确认要进行支付?");
        const auto payments = server.RequestsTo(kRicePayPath);
        ASSERT_EQ(payments.size(), row.payments);
        if (row.payments > 0) {
            // The amount may be sent in the form body or in the query string; the case accepts
            // either and checks only the value.
            const std::string amount = payments[0].Form("riceAmount").empty() ? payments[0].Query("riceAmount")
                                                                              : payments[0].Form("riceAmount");
            EXPECT_EQ(amount, "300") << "the price goes in fen";
        }
        EXPECT_EQ(IWndManager::Find<LiveAnswerStartAnswer>(Get<IWndManager>()), nullptr);
        if (row.code == 0) {
            EXPECT_TRUE(Peer::RoomEntered(mgr));
            Peer::Entering(mgr) = false;
            ASSERT_NO_FATAL_FAILURE(Leave());
        }
        // Also reached by the rows that ended with -1000, whose entry left the flag up although no
        // room is open.
        Peer::Entering(mgr) = false;
        ExpectIdle();
    }
}

TEST_F(LiveRoomEnterTest, ClosingTheChargePageChecksTheBalanceAgain) {
    RouteRoom("1", [](Json::Value& b) {
        b["answerType"] = 2;
        // A price of 1 is 100 fen, so the balance of 99 served below is one short and the start
        // button leads to the recharge page.
        b["answerPayPrice"] = 1;
    });
    Json::Value poor;
    poor["amtByCurrencyMap"]["pebble_coin"] = 99;
    server.Route("GET", kBalancePath, Reply("0", poor));
    server.Route("POST", kRechargePath, Reply("0", Json::Value("https://pay.example/recharge?order=1")));
    Answer done;
    mgr->Entry().EnterRoom(Param(), nullptr, Into(done));
    LiveAnswerStartAnswer* quiz = nullptr;
    ASSERT_TRUE(
        trdtest::PumpUntil([&] { return (quiz = IWndManager::Find<LiveAnswerStartAnswer>(Get<IWndManager>())); }));
    toolkit::test::Click(quiz->FindChildByName("btn_start"));
    WndGroup* charges = nullptr;
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        charges = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<ChargeRiceWnd>());
        return charges && charges->Find("H5ChargeCenter");
    })) << log.All();
    // Opening the charge page does not end the entry: the caller is still waiting, and must go on
    // waiting when the page closes.
    EXPECT_EQ(done.calls, 0);
    // Taken just before the close, so that the wait below is satisfied only by a new balance
    // request and not by the one from the start of the entry.
    const size_t asked = server.RequestsTo(kBalancePath).size();
    charges->Find("H5ChargeCenter")->Close();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        // The quiz window is looked up again, because the one clicked before need not be the one
        // shown now. The balance is still 99, so the user is back at the same choice.
        return server.RequestsTo(kBalancePath).size() > asked &&
               (quiz = IWndManager::Find<LiveAnswerStartAnswer>(Get<IWndManager>())) && quiz->IsVisible();
    }));
    EXPECT_EQ(done.calls, 0);
    toolkit::test::Click(quiz->FindChildByName("btn_close"));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
    Settled();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, -1000);
    Peer::Entering(mgr) = false;
    ExpectIdle();
}

TEST_F(LiveRoomEnterTest, AFailedGroupSyncLeavesAndAnswersOnceWithItsCode) {
    // RouteRoom's default of "-1" means no discussion and skips the group step; "1" brings it into
    // the chain, where it fails in this case. Only a nonzero code is required of it.
    RouteRoom("3", [](Json::Value& b) { b["discussStatus"] = "1"; });
    AnswerBox(1);
    const Answer done = Enter();
    EXPECT_EQ(done.calls, 1);
    EXPECT_NE(done.code, 0);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"进直播间失败: 网络异常"});
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    Peer::Entering(mgr) = false;
    ExpectIdle();
}

// ---- The pass-code road ----

TEST_F(LiveRoomEnterTest, ThePassCodeDialogEntersASecretRoomWithTheRoleCheck) {
    RouteRoom("3");
    Json::Value role;
    role["secretType"] = 1;
    role["authorizeStatus"] = 1;
    // Sent as a string and expected as the number 30000 on the room.
    role["heartbeatTime"] = "30000";
    server.Route("POST", kSecretPath, Reply("0", role));
    // Shared by the two steps below: the first stores the pointer and the second clicks through
    // it, so their order must stay as it is.
    LoginSecretWnd* dlg = nullptr;
    script->Then([&dlg] {
        // This dialog is reached through the active window, whose user data holds the host
        // window's pointer. The cast has to name the type that was stored there; dynamic_cast then
        // checks that it is the pass-code dialog.
        dlg = dynamic_cast<LoginSecretWnd*>(
            reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA)));
        ASSERT_NE(dlg, nullptr);
        toolkit::test::Type(dlg->FindChildByName("edit.roomId"), L"R1");
        toolkit::test::Type(dlg->FindChildByName("edit.secret"), L"pw-4711");
    });
    script->Then([&dlg] { toolkit::test::Click(dlg->FindChildByName("btn.enter")); });
    Answer done;
    mgr->Picture().OpenLoginSecretWnd(Into(done));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; })) << log.All();
    Settled();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 0);
    ChatRoomDetail* room = chat->GetCurRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->liveKind, 1);
    EXPECT_EQ(room->secretType, 1);
    EXPECT_EQ(room->heartbeatTime, 30000);
    EXPECT_EQ(mgr->IsPasswordRoom(), 1);
    ASSERT_EQ(server.RequestsTo(kSecretPath).size(), 1u);
    // Here the flag is down without the case clearing it, unlike after a direct EnterRoom: this
    // road completes the entry itself.
    EXPECT_FALSE(mgr->Entry().IsEnteringRoom());
    EXPECT_FALSE(log.Contains("pw-4711")) << "the pass code is never logged";
    ASSERT_NO_FATAL_FAILURE(Leave());
}

TEST_F(LiveRoomEnterTest, AWrongPassCodeShowsItsBoxAndReturnsToTheList) {
    // The server's text goes into the box unchanged, and the "5" reaches the caller as the number
    // 5.
    server.Route("POST", kSecretPath, Reply("5", Json::Value(Json::objectValue), "口令错误"));
    AnswerBox(1);
    Answer done;
    mgr->Entry().OpenLiveRoom("R1", "bad", true, false, Into(done));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
    Settled();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 5);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"口令错误"});
    EXPECT_TRUE(server.RequestsTo(chatroomtest::kRoomDetailPath).empty());
    // SetUp cleared the earlier requests, so a list request found now belongs to the return to the
    // list. Waiting for the load to end keeps it from running into the teardown.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kListPath).empty() && !Peer::ListLoading(mgr); }));
    ExpectIdle();
}

// A token launch opens the room on a hidden main window, shown once entered; a failure ends the program after the
// caller heard of it.
TEST_F(LiveRoomEnterTest, ATokenLaunchShowsTheWindowOnceEnteredAndQuitsOnFailure) {
    RouteRoom("3");
    server.Route("POST", kSecretPath, Reply("0", Json::Value(Json::objectValue)));
    MainOf(mgr)->ShowWindow(win::SW_HIDE);
    Answer entered;
    // Starts as true, so the check for false passes only if the callback ran and saw the window
    // still hidden.
    bool visibleAtAnswer = true;
    mgr->Entry().OpenLiveRoom("R1", "code", false, true, [&](int code, const std::string& text) {
        Into(entered)(code, text);
        visibleAtAnswer = win::IsWindowVisible(MainOf(mgr)->GetHwnd());
    });
    // Right after the call the window must not have been shown yet; it appears only once the room
    // has been entered and the caller answered.
    EXPECT_FALSE(win::IsWindowVisible(MainOf(mgr)->GetHwnd()));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return entered.calls > 0; })) << log.All();
    Settled();
    EXPECT_EQ(entered.code, 0);
    EXPECT_FALSE(visibleAtAnswer);
    EXPECT_TRUE(win::IsWindowVisible(MainOf(mgr)->GetHwnd()));
    EXPECT_TRUE(log.Contains("wbss Start Initialize: url:")) << log.All();
    ASSERT_NO_FATAL_FAILURE(Leave());

    RouteRoom("3", [](Json::Value& b) { b["statCode"] = "2"; });
    AnswerBox(1);
    Answer failed;
    bool quitBeforeAnswer = false;
    mgr->Entry().OpenLiveRoom("R1", "code", false, true, [&](int code, const std::string& text) {
        // Records whether the quit was already in the log when the answer came. The wait further
        // down then requires the quit to follow, which together fixes the order: first the answer,
        // then the end of the program.
        quitBeforeAnswer = log.Contains("app quit shutdown:0");
        Into(failed)(code, text);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return failed.calls > 0; }));
    EXPECT_EQ(failed.code, 12);
    EXPECT_FALSE(quitBeforeAnswer);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return log.Contains("app quit shutdown:0"); })) << log.All();
    Settled();
}

}  // namespace
