// Red packets, the viewers' luck draw, the treasure box, the paid room and paid effects over the live-room fixture:
// the real chat-room, gift, treasure-box, IM and session services on the loopback platform server, the real room
// windows driven through their controls, the scripted media library's sent messages and the manual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/RoomCommerce.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/CPrizeGiftWnd.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/Controls/VerifyEdit.h"
#include "UI/EffectListWnd.h"
#include "UI/GiftPrizeBoxes.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/RedPacketofZFBWnd.h"
#include "UI/SendRedPacketWnd.h"
#include "UI/cef/WebPageHosts.h"
#include "base/TextConv.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "support/ReplyGate.h"
#include "support/ScopedEnv.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using Peer = LiveRoomManagerTestPeer;
using chatroomtest::Reply;
using liveroomtest::Answer;
using liveroomtest::Into;

// Checks what the room's paid actions ask of the platform, what they announce to the room and what
// the user sees, on success, on refusal and when the room changes midway. A test usually routes a
// prepared reply, enters a room as u1, acts through Commerce() or a window's controls, and waits
// for a request, log line or callback before comparing. Requests, room messages and toasts add up
// within a test, so a baseline is taken or the list cleared first. Time in the count-downs and
// retries moves through the manual clock. Amounts travel in fen and appear in the red-packet
// window in yuan.
constexpr const char* kBalancePath = "/hrmsv3_qb_payment/app/account/bal";
constexpr const char* kRechargePath = "/hrmsv3_qb_payment/h5/recharge/url";
constexpr const char* kRedPacketPath = "/learn/app/clientapi/live/redpacket/v2/newSend.do";
constexpr const char* kLuckyPointPath = "/learn/app/clientapi/live/payLuckyPoint.do";
constexpr const char* kViewerDetailPath = "/learn/app/clientapi/live/room/queryDetailForViewer.do";
constexpr const char* kJoinPath = "/learn/app/clientapi/live/room/lottery/liveRoomLottery.do";
constexpr const char* kSaveAddressPath = "/learn/app/clientapi/live/prize/save/receive/address.do";
constexpr const char* kLastAddressPath = "/learn/app/clientapi/live/prize/receive/lastestAddress.do";
constexpr const char* kBoxResultPath = "/learn/app/clientapi/live/lottery/getLiveTreasureBoxLotteryResult.do";
constexpr const char* kBoxInfoPath = "/learn/app/clientapi/live/lottery/userLotteryInfo.do";
constexpr const char* kEffectListPath = "/learn/app/clientapi/live/effect/list.do";
constexpr const char* kUseEffectPath = "/learn/app/clientapi/live/effect/useEffect.do";

// Holds the script, the window manager and the global settings that the tests share, plus helpers
// that pair an action with the wait it needs. Helpers containing ASSERT return nothing and are
// called inside ASSERT_NO_FATAL_FAILURE, so that their failure also ends the test.
class LiveRoomMoneyTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        // The folder must exist before the base set-up loads the modules, since they read TMPDIR
        // then and tmpEnv already points here.
        std::filesystem::create_directories(tmp.Path() + "/T");
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        // Installed before the main window is shown, so that boxes opened by the controller take
        // their modal loops from the script.
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        wnds = Get<IWndManager>();
        global = Get<IConfig>()->GlobalStore();
        // The toast list is static and outlives a test; without this, earlier toasts could show up
        // in the first comparison.
        PopupTip::ClearShown();
    }
    void TearDown() override {
        // A step still queued means that an expected box did not open, which no other check might
        // notice.
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    // Checks that nothing happened depend on these passes: they give a wrongly started action the
    // time to show itself before a count is compared.
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // The timers that fall due are handled by the turns after the advance. A single large step is
    // not the same as several small ones where a timer starts itself again.
    void Ms(int ms) {
        clock->Advance(ms);
        Turns(4);
    }
    static std::vector<std::wstring> Toasts() {
        std::vector<std::wstring> texts;
        for (const PopupTip::Record& r : PopupTip::Shown()) texts.push_back(r.text);
        return texts;
    }
    size_t Requests(const char* path) const { return server.RequestsTo(path).size(); }
    // Waits until `path` was asked `count` times in all, then lets the replies be handled.
    void WaitRequests(const char* path, size_t count) {
        // The count is a total for the whole test, so callers add to a baseline. The server sees a
        // request before the client has handled the reply, hence the settling afterwards.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(path) >= count; })) << path;
        Settle();
        Turns();
    }
    // A parameter of the last request to `path`, from its query or its form.
    std::string Param(const char* path, const std::string& key) {
        const vktest::RecordedRequest r = LastTo(path);
        // The query is tried first and then the form, so one helper serves both GET and POST
        // requests.
        return r.HasQuery(key) ? r.Query(key) : r.Form(key);
    }
    void RouteBalance(int fen) {
        Json::Value body;
        // The amount is in fen: 100000 here is shown as 1000 in the red-packet window.
        body["amtByCurrencyMap"]["pebble_coin"] = fen;
        server.Route("GET", kBalancePath, Reply("0", body));
    }
    // Answers the next message box with `button`, keeping its text.
    void AnswerBox(int button) {
        // The step runs later, inside the box's own modal loop, so it must be queued before the
        // action that opens the box. Any other kind of modal window fails the test.
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(base::WideToUtf8(box->GetContent()));
            box->OnBtnClick(button);
        });
    }
    // The chat lines sent to the room since `from` ("NickName: Content") and the other messages ("action param").
    std::vector<std::string> RoomMessagesSince(size_t from) {
        std::vector<std::string> out;
        const std::vector<Json::Value> sent = Sent("SendCustomMessage");
        for (size_t i = from; i < sent.size(); ++i) {
            const Json::Value& e = sent[i];
            // Code 7 marks a chat line, whose text sits in the envelope itself; for other codes
            // the content is in actionParam.
            if (e["userAction"].asString() == "7") {
                out.push_back(e["NickName"].asString() + ": " + e["Content"].asString());
            } else {
                out.push_back(e["userAction"].asString() + " " + e["actionParam"].asString());
            }
        }
        return out;
    }
    size_t RoomMessageCount() { return Sent("SendCustomMessage").size(); }

    // ---- The red-packet window ----
    SendRedPacketWnd* RedPacketWnd() { return IWndManager::Find<SendRedPacketWnd>(wnds); }
    // Clears the field and types the text as key input, so it passes through the edit's own
    // checks. An empty text leaves the field cleared.
    void Retype(const char* edit, const std::wstring& text) {
        auto* e = dynamic_cast<VerifyEdit*>(toolkit::test::Find(RedPacketWnd(), edit));
        ASSERT_NE(e, nullptr) << edit;
        e->SetSel(0, -1);
        toolkit::test::Type(e, std::wstring(1, static_cast<wchar_t>(toolkit::VK_BACK)));
        if (!text.empty()) toolkit::test::Type(e, text);
        toolkit::test::RunUntilIdle();
    }
    // Fills in `count` packets of `amount` yuan, paid from the balance or on the pay page, and sends.
    void FillAndSend(const std::wstring& count, const std::wstring& amount, bool fromBalance) {
        ASSERT_NE(RedPacketWnd(), nullptr);
        // For payment from the balance nothing is touched, so that path relies on the choice the
        // window opens with.
        if (!fromBalance) {
            toolkit::test::Find(RedPacketWnd(), "rice_charge")->SetCheck(false);
            toolkit::test::Find(RedPacketWnd(), "zfb_charge")->SetCheck(true);
        }
        ASSERT_NO_FATAL_FAILURE(Retype("edit_count", count));
        ASSERT_NO_FATAL_FAILURE(Retype("edit_unit_price", amount));
        toolkit::SWindow* send = toolkit::test::Find(RedPacketWnd(), "btn_send");
        // The command event goes straight to the button. Handling it may close the window, so
        // neither the window nor the button is used afterwards.
        toolkit::EventCmd evt(send);
        send->FireEvent(evt);
        Turns();
    }
    // Waits until the red-packet window shows a balance.
    void WaitBalanceShown() {
        // The window is looked up again on each try, and an empty text means that the balance has
        // not arrived yet.
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            return RedPacketWnd() &&
                   !toolkit::test::TextUtf8(toolkit::test::Find(RedPacketWnd(), "text_wlt_rest")).empty();
        }));
    }
    // Waits for `count` log lines holding `part` in all, then lets the UI thread settle.
    static void WaitLog(const LogCapture& log, const std::string& part, size_t count) {
        // Counts matching lines since the capture was created, so later waits in a test pass
        // growing totals. The log is printed on a timeout to show how far the action got.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count(part) >= count; })) << part << "\n" << log.All();
        for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // The red-packet window opened in the room "R1" with the user on air as `identity`, its balance shown.
    void OpenRedPacket(const std::string& identity = "1") {
        ASSERT_NE(EnterSeatRoom("u1", identity), nullptr);
        RouteBalance(100000);
        // Taken before opening, so that a second use in the same test waits for its own query and
        // is not satisfied by an earlier one.
        const size_t before = Requests(kBalancePath);
        mgr->Commerce().OpenSendRedPacketWnd();
        ASSERT_NE(RedPacketWnd(), nullptr);
        ASSERT_NO_FATAL_FAILURE(WaitRequests(kBalancePath, before + 1));
        ASSERT_NO_FATAL_FAILURE(WaitBalanceShown());
    }

    // ---- Lottery ----
    void LuckDrawNotice(const std::string& from, const std::string& roomId, const std::string& lotteryId, int secs) {
        Json::Value p;
        // The sender inside the message stays a1 whatever `from` is. Tests can thus vary the
        // account that delivers the notice without changing its content.
        p["sender"] = "a1";
        p["lotteryId"] = lotteryId;
        p["remainingTime"] = secs;
        ReceiveNow(from, chatroomtest::Envelope("notify", "6300", p, roomId));
        Turns();
    }
    CPrizeGiftWnd* PrizeWnd(const std::string& lotteryId) {
        // Prize windows are grouped by type and keyed by lottery id; the result is null when
        // either the group or the id is absent.
        WndGroup* group = wnds->FindGroup(IWndManager::KeyOf<CPrizeGiftWnd>());
        return dynamic_cast<CPrizeGiftWnd*>(group ? group->Find(lotteryId) : nullptr);
    }
    void RouteJoin(const Json::Value& body, const char* code = "0", const std::string& message = "ok") {
        server.Route("GET", kJoinPath, Reply(code, body, message));
    }

    // ---- Treasure box ----
    // The treasure box's count-down run to its end, so the box may be opened.
    void CountDownBox() {
        server.Route("*", kBoxInfoPath,
                     Reply("0", chatroomtest::JsonOf(R"({"lotteryStatus":1,"attend":1,"userIdentityAttend":1})")));
        ITreasureBox* box = Get<ITreasureBox>();
        box->RefreshUserLotteryInfo();
        // The count-down must be running before the clock moves, or the first seconds would pass
        // unnoticed.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return box->GetTreasureBoxState() == TreasureBox_CountDown; }));
        // Goes second by second, with a pump for each, so the ticks are handled in turn. The limit
        // of 300 simulated seconds keeps a stuck count-down from looping forever.
        for (int i = 0; i < 300 && box->GetTreasureBoxState() != TreasureBox_CountDownOver; ++i) {
            clock->Advance(1000);
            trdtest::PumpOnce();
        }
        ASSERT_TRUE(trdtest::PumpUntil([&] { return box->GetTreasureBoxState() == TreasureBox_CountDownOver; }));
    }
    template <class Box>
    Box* OpenBox() {
        // Looks up an open window and creates none, so null means that it was not shown.
        return IWndManager::Find<Box>(wnds);
    }
    template <class Box>
    void CloseBox() {
        if (Box* box = OpenBox<Box>()) box->Close();
        toolkit::test::RunUntilIdle();
    }
    // The effect list shown by UseEffect (with what the platform lists), or null.
    EffectListWnd* ShowEffects() {
        // A list kept from an earlier call would already be visible and filled, so the wait also
        // demands a request newer than this baseline.
        const size_t before = Requests(kEffectListPath);
        mgr->Commerce().UseEffect();
        EffectListWnd* list = nullptr;
        // EXPECT is used because the function returns a value. After a timeout the result may be
        // null, which UseFirstEffect then rejects.
        EXPECT_TRUE(trdtest::PumpUntil([&] {
            return Requests(kEffectListPath) > before && (list = OpenBox<EffectListWnd>()) && list->IsWindowVisible() &&
                   !list->Units().empty();
        }));
        Turns();
        return list;
    }
    // Chooses the first effect of the list and presses its use button.
    static void UseFirstEffect(EffectListWnd* list) {
        ASSERT_NE(list, nullptr);
        // The effect is picked first, as the use button acts on the current selection.
        ASSERT_TRUE(toolkit::test::Click(list->FindChildByName2<toolkit::SListView>("list_effects")->GetItemPanel(0)));
        toolkit::test::RunUntilIdle();
        ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(list, "btn_effect")));
        toolkit::test::RunUntilIdle();
    }
    // There is one top-up page under a fixed name, so a second top-up finds the same window.
    ChargeRiceWnd* ChargeCenter() {
        WndGroup* group = wnds->FindGroup(IWndManager::KeyOf<ChargeRiceWnd>());
        return dynamic_cast<ChargeRiceWnd*>(group ? group->Find("H5ChargeCenter") : nullptr);
    }
    // A control that does not exist also gives false, so a false result does not tell hidden from
    // missing.
    bool Visible(const char* name) {
        toolkit::SWindow* w = toolkit::test::Find(MainOf(mgr), name);
        return w && w->IsVisible();
    }

    // The program's temporary folder is this test's own: the prize picture's fixed name there is shared with no
    // test of another process on the machine (the folder is read when the modules load).
    vktest::ScopedEnv tmpEnv{"TMPDIR", tmp.Path() + "/T"};
    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::string> boxTexts;
    // This pointer and `global` are set in SetUp and not owned here; they are borrowed from the
    // services.
    IWndManager* wnds = nullptr;
    ConfigStore* global = nullptr;
};

// ---- Red packets ----

TEST_F(LiveRoomMoneyTest, TheRedPacketWindowNeedsARoomWithAPresenterOnAirAndOpensOnce) {
    // The two refusals leave different log lines, which shows which condition stopped the call.
    // Neither may query the balance.
    LogCapture log;
    mgr->Commerce().OpenSendRedPacketWnd();
    EXPECT_EQ(log.Count("not in room"), 1u) << log.All();
    ASSERT_NE(EnterSeatRoom("", "1"), nullptr);
    mgr->Commerce().OpenSendRedPacketWnd();
    EXPECT_EQ(log.Count("anchor not onlive"), 1u) << log.All();
    EXPECT_EQ(RedPacketWnd(), nullptr);
    EXPECT_EQ(Requests(kBalancePath), 0u);

    ASSERT_NO_FATAL_FAILURE(OpenRedPacket());
    SendRedPacketWnd* first = RedPacketWnd();
    // 100000 fen divided by 100 gives the 1000 yuan shown.
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(first, "text_wlt_rest")), "1000");
    mgr->Commerce().OpenSendRedPacketWnd();
    Turns();
    // The same pointer and an unchanged request count show that the open window was kept, not
    // closed and rebuilt.
    EXPECT_EQ(RedPacketWnd(), first);
    EXPECT_EQ(Requests(kBalancePath), 1u) << "a second open does nothing";

    first->Close();
    Turns();
    ASSERT_EQ(RedPacketWnd(), nullptr);
    mgr->Commerce().OpenSendRedPacketWnd();
    ASSERT_NE(RedPacketWnd(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WaitBalanceShown());
    // After closing, a new window asks for the balance again instead of showing the old figure.
    EXPECT_EQ(Requests(kBalancePath), 2u);
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(RedPacketWnd(), "text_wlt_rest")), "1000");
}

TEST_F(LiveRoomMoneyTest, PayingFromTheBalancePostsThenAnimatesAndAnnouncesUnderTheRole) {
    server.Route("POST", kRedPacketPath, Reply("0", chatroomtest::JsonOf(R"({"redPacketId":"rp1"})")));
    const struct {
        const char* identity;
        // The announcement is prefixed with the sender's role in the room, so identity 1 and
        // identity 4 give different lines.
        const char* line;
    } rows[] = {{"1", "主播: 给大家发红包啦"}, {"4", "助教: 给大家发红包啦"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identity);
        ASSERT_NO_FATAL_FAILURE(OpenRedPacket(row.identity));
        // Both counts are taken per row, because the second row adds to what the first one sent.
        const size_t sent = RoomMessageCount();
        const size_t posted = Requests(kRedPacketPath);
        ASSERT_NO_FATAL_FAILURE(FillAndSend(L"3", L"1.5", true));
        EXPECT_EQ(RedPacketWnd(), nullptr) << "the window closes on sending";
        ASSERT_NO_FATAL_FAILURE(WaitRequests(kRedPacketPath, posted + 1));
        EXPECT_EQ(Param(kRedPacketPath, "roomId"), "R1");
        // The amount is sent per packet and in fen: 1.5 yuan becomes 150, not the 450 of all three
        // packets together.
        EXPECT_EQ(Param(kRedPacketPath, "rpMoney"), "150");
        EXPECT_EQ(Param(kRedPacketPath, "rpCount"), "3");
        ASSERT_TRUE(trdtest::PumpUntil([&] { return RoomMessageCount() > sent; }));
        EXPECT_EQ(RoomMessagesSince(sent), std::vector<std::string>{row.line});
        EXPECT_TRUE(Visible("ani_red_packet"));
    }

    // A refusal shows the platform's text and announces nothing.
    server.Route("POST", kRedPacketPath, Reply("20001", Json::Value(Json::objectValue), "余额不足"));
    ASSERT_NO_FATAL_FAILURE(OpenRedPacket());
    const size_t sent = RoomMessageCount();
    PopupTip::ClearShown();
    ASSERT_NO_FATAL_FAILURE(FillAndSend(L"1", L"2", true));
    // The two accepted rows made two requests, so the refused one is the third.
    ASSERT_NO_FATAL_FAILURE(WaitRequests(kRedPacketPath, 3));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"余额不足"});
    // Further turns after the toast give a late announcement time to appear before the count is
    // compared.
    Turns();
    EXPECT_EQ(RoomMessageCount(), sent);
}

TEST_F(LiveRoomMoneyTest, ARoomLeftOrChangedDuringInputSendsNothing) {
    server.Route("POST", kRedPacketPath, Reply("0", Json::Value(Json::objectValue)));
    // First the room is just left, then it is replaced by R2. In both, the window was opened for
    // R1 and is filled in after the change.
    for (bool another : {false, true}) {
        SCOPED_TRACE(another);
        ASSERT_NO_FATAL_FAILURE(OpenRedPacket());
        LogCapture log;
        if (another) {
            ASSERT_NE(EnterParsedRoom(chatroomtest::RoomBody("R2", "1")), nullptr);
        } else {
            LeaveParsedRoom();
        }
        ASSERT_NO_FATAL_FAILURE(FillAndSend(L"2", L"1", true));
        EXPECT_EQ(log.Count("room changed during user input"), 1u) << log.All();
        EXPECT_EQ(RedPacketWnd(), nullptr);
    }
    Turns();
    // The route would have accepted a request, so a zero here means that the client itself held
    // the payment back and did not charge it to the wrong room.
    EXPECT_EQ(Requests(kRedPacketPath), 0u);
}

// The pay page's address on the web host of each environment, every value escaped; the session id travels in it
// and in no log line.
TEST_F(LiveRoomMoneyTest, ThePayPageAddressEscapesEveryValueOnTheEnvironmentsHostAndLogsNoSid) {
    const struct {
        const char* env;
        const char* port;  // "" without one
    } rows[] = {{"", ""}, {"stg1", ":34816"}, {"stg5", ":4819"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.env);
        // The environment is read from the settings at each call, so changing this one value moves
        // the address to another host or port.
        global->SetString("server.quibra.env", row.env);
        const std::string base = WebPageBase(global);
        // Finding the prefix at position 0 is a starts-with test.
        ASSERT_EQ(base.rfind("https://", 0), 0u) << base;
        // An ends-with test. The size is compared first, since a port longer than the address
        // would make the subtraction wrap around. With an empty port the check holds for any
        // address.
        EXPECT_EQ(base.size() >= std::string(row.port).size() &&
                      base.compare(base.size() - std::string(row.port).size(), std::string::npos, row.port) == 0,
                  true)
            << base;
        // An unescaped & in "S&1" would end the sid parameter early, so it must arrive as %26. The
        // 150 is already in fen and is passed through unchanged.
        EXPECT_EQ(RoomCommerce::RedPacketPayPageUrl(global, "S&1", "R&1", 150, 3),
                  base +
                      "/qbPay/pcindex.html?sid=S%261&roomId=R%261&rpMoney=150&rpCount=3&clientType=4"
                      "&title=Quibra%E7%BA%A2%E5%8C%85");
    }
    // An environment without a known host gives an empty address rather than a guessed one.
    global->SetString("server.quibra.env", "stg9");
    EXPECT_EQ(RoomCommerce::RedPacketPayPageUrl(global, "S1", "R1", 1, 1), "");
    global->SetString("server.quibra.env", "");
    global->SetString("server.quibra.web.scheme", "http");
    EXPECT_EQ(RoomCommerce::RedPacketPayPageUrl(global, "S1", "R1", 1, 1), "") << "the sid goes over https only";
    // Put back, since the window part below needs a usable address again.
    global->SetString("server.quibra.web.scheme", "https");

    // Through the window: a room id that needs escaping, the pay page chosen, the page's report.
    LogCapture log;
    Json::Value body = chatroomtest::RoomBody("R&1", "1");
    ASSERT_NE(EnterParsedRoom(body), nullptr);
    // 100 fen is 1 yuan, less than the packets cost. The pay page must open all the same, as the
    // balance plays no part in that choice.
    RouteBalance(100);
    mgr->Commerce().OpenSendRedPacketWnd();
    ASSERT_NO_FATAL_FAILURE(WaitBalanceShown());
    const size_t sent = RoomMessageCount();
    ASSERT_NO_FATAL_FAILURE(FillAndSend(L"3", L"1.5", false));
    WndGroup* group = wnds->FindGroup(IWndManager::KeyOf<RedPacketofZFBWnd>());
    auto* page = dynamic_cast<RedPacketofZFBWnd*>(group ? group->Find("zfb") : nullptr);
    ASSERT_NE(page, nullptr);
    // The page belongs to the main window and not to the form, which closes on sending and would
    // take an owned window with it.
    EXPECT_EQ(page->GetOwner(), MainOf(mgr)->GetHwnd());
    EXPECT_EQ(page->Url(), WebPageBase(global) +
                               "/qbPay/pcindex.html?sid=SID-1&roomId=R%261&rpMoney=150&rpCount=3&clientType=4"
                               "&title=Quibra%E7%BA%A2%E5%8C%85");
    // Payment happens on the page, so the client must not also post the red packet to the
    // platform.
    EXPECT_EQ(Requests(kRedPacketPath), 0u);
    ASSERT_TRUE(page->Callback());
    // Stands in for the page's report of a finished payment. This report, not the opening of the
    // page, triggers the announcement.
    page->Callback()();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return RoomMessageCount() > sent; }));
    EXPECT_EQ(RoomMessagesSince(sent), std::vector<std::string>{"主播: 给大家发红包啦"});
    Turns();
    // SID-1 is the session id contained in the page's address, so logging that address anywhere on
    // the way would be counted here.
    EXPECT_EQ(log.Count("SID-1"), 0u) << log.All();
}

TEST_F(LiveRoomMoneyTest, FailedBalanceQueriesAreRetriedAfterTheDelayUpToTheLimitAndStopWithTheWindowOrRoom) {
    // A limit of 2 retries with a delay of 1000 ms means three queries in all: the first one and
    // two more.
    global->SetString(RoomCommerce::kBalanceRetryLimitKey, "2");
    global->SetString(RoomCommerce::kBalanceRetryDelayKey, "1000");
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    server.Route("GET", kBalancePath, Reply("1", Json::Value(Json::objectValue), "busy"));
    LogCapture log;
    const char* failed = "balance query failed";
    mgr->Commerce().OpenSendRedPacketWnd();
    // The retry timer starts when the failure is handled. The clock may move only after that log
    // line, or the advance would come before the timer exists.
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, failed, 1));
    // 999 ms must not be enough and the next millisecond must be, which pins the delay to exactly
    // 1000.
    Ms(999);
    EXPECT_EQ(Requests(kBalancePath), 1u) << "not again at once";
    Ms(1);
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, failed, 2));
    EXPECT_EQ(Requests(kBalancePath), 2u);
    Ms(1000);
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, failed, 3));
    // Two more full delays pass without a fourth query, so the retries have ended and are not
    // merely late.
    Ms(1000);
    Ms(1000);
    EXPECT_EQ(Requests(kBalancePath), 3u) << "the limit's two retries";
    EXPECT_EQ(log.Count("balance query failed (1) 3 times"), 1u) << log.All();

    // The window's refresh starts afresh; closing the window kills the waiting retry.
    toolkit::SWindow* refresh = toolkit::test::Find(RedPacketWnd(), "btn_refresh");
    toolkit::EventCmd evt(refresh);
    refresh->FireEvent(evt);
    // A refresh starts counting from zero, so this failure is followed by a new waiting retry, the
    // one that closing the window has to cancel.
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, failed, 4));
    EXPECT_EQ(Requests(kBalancePath), 4u);
    RedPacketWnd()->Close();
    Turns();
    Ms(1000);
    Ms(1000);
    EXPECT_EQ(Requests(kBalancePath), 4u);

    // A room left stops them too.
    mgr->Commerce().OpenSendRedPacketWnd();
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, failed, 5));
    // The window itself is not closed by the test here; the change of room alone must end the
    // retries.
    LeaveParsedRoom();
    Ms(1000);
    Ms(1000);
    EXPECT_EQ(Requests(kBalancePath), 5u);
}

TEST_F(LiveRoomMoneyTest, TheTopUpLoadsTheRechargeAddressInTheChargeCenterAndAFailureToasts) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    // The balance is 1 yuan and the packet costs 2, so sending turns into a top-up.
    RouteBalance(100);
    mgr->Commerce().OpenSendRedPacketWnd();
    ASSERT_NO_FATAL_FAILURE(WaitBalanceShown());
    server.Route("POST", kRechargePath, Reply("0", Json::Value("https://pay.example/recharge?order=1")));
    // More than the balance: the send button offers the top-up.
    ASSERT_NO_FATAL_FAILURE(FillAndSend(L"1", L"2", true));
    // The address comes from the platform after the page is created, so both the window and its
    // address are awaited.
    ASSERT_TRUE(trdtest::PumpUntil(
        [&] { return ChargeCenter() && ChargeCenter()->PayUrl() == "https://pay.example/recharge?order=1"; }));
    EXPECT_EQ(Requests(kRechargePath), 1u);
    EXPECT_NE(RedPacketWnd(), nullptr) << "the form stays for the send after the top-up";

    server.Route("POST", kRechargePath, Reply("1", Json::Value(Json::objectValue), "busy"));
    PopupTip::ClearShown();
    // The same form is used again, which works because a top-up leaves it open. The failed query
    // shows a fixed text and not the service's "busy".
    ASSERT_NO_FATAL_FAILURE(FillAndSend(L"1", L"2", true));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(Requests(kRechargePath), 2u);
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"网络异常，请稍后重试"});
}

// ---- Lottery ----

TEST_F(LiveRoomMoneyTest, ALuckDrawNoticeCountsOnlyForAViewerOfTheCurrentRoomFromItsStaff) {
    // The first four notices each break one condition: another room, an unknown sender, the
    // presenter's identity, an admin's identity. The fifth meets them all.
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    LuckDrawNotice("biz_a1", "R2", "L1", 30);
    LuckDrawNotice("biz_x9", "R1", "L1", 30);
    room->identity = Member_Anchor;
    LuckDrawNotice("biz_a1", "R1", "L1", 30);
    room->identity = Member_RoomAdmin;
    LuckDrawNotice("biz_a1", "R1", "L1", 30);
    // One check covers the four refused notices, since any of them would have opened the window
    // for L1.
    EXPECT_EQ(PrizeWnd("L1"), nullptr);
    room->identity = Member_Viewer;
    LuckDrawNotice("biz_a1", "R1", "L1", 30);
    CPrizeGiftWnd* prize = PrizeWnd("L1");
    ASSERT_NE(prize, nullptr);
    EXPECT_EQ(prize->Countdown(), 30);
    EXPECT_EQ(mgr->Commerce().GetLotteryLeftTime(), 30);
    // A notice opens the prize window directly; the button in the main window stays hidden at this
    // point.
    EXPECT_FALSE(Visible("btn_luck_draw"));
}

TEST_F(LiveRoomMoneyTest, TheLuckDrawButtonCountsDownOnOneTimerAndWithoutATimeRunsNone) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    Json::Value detail;
    detail["lotteryId"] = "L1";
    detail["isCanLottery"] = 1;
    // -1 stands for a draw without a time: the button appears, but neither the timer nor the
    // remaining time does.
    detail["remainingTime"] = -1;
    server.Route("GET", kViewerDetailPath, Reply("0", detail));
    LogCapture log;
    const char* answered = "QueryRoomDetailForViewer room:R1";
    mgr->Commerce().QueryRoomDetailForViewer();
    // The log line is awaited rather than the request, because the button is updated when the
    // answer is handled.
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, answered, 1));
    EXPECT_EQ(Peer::LotteryTimer(mgr), 0u);
    EXPECT_TRUE(Visible("btn_luck_draw"));
    EXPECT_FALSE(Visible("text_left_time_show"));
    EXPECT_EQ(Param(kViewerDetailPath, "roomId"), "R1");

    // Two answers with a time keep one count-down (one second counts one).
    detail["remainingTime"] = 3;
    server.Route("GET", kViewerDetailPath, Reply("0", detail));
    // Sent back to back on purpose. If each answer started its own timer, one second would take
    // the count from 3 to 1; the check below expects 2.
    mgr->Commerce().QueryRoomDetailForViewer();
    mgr->Commerce().QueryRoomDetailForViewer();
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, answered, 3));
    ASSERT_NE(Peer::LotteryTimer(mgr), 0u);
    Ms(1000);
    EXPECT_EQ(mgr->Commerce().GetLotteryLeftTime(), 2);
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(MainOf(mgr), "text_left_time")), "2S");
    Ms(1000);
    Ms(1000);
    EXPECT_EQ(mgr->Commerce().GetLotteryLeftTime(), 0);
    // At 0 the button is still there. It disappears on the following tick, so it lasts one second
    // longer than the count.
    EXPECT_TRUE(Visible("btn_luck_draw"));
    Ms(1000);
    EXPECT_FALSE(Visible("btn_luck_draw")) << "the count-down is over";

    // Another identity only hides the button.
    room->identity = Member_Anchor;
    detail["remainingTime"] = 9;
    server.Route("GET", kViewerDetailPath, Reply("0", detail));
    mgr->Commerce().QueryRoomDetailForViewer();
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, answered, 4));
    // The answer carried 9 seconds, yet the count stays at 0: for the presenter no count-down
    // begins.
    EXPECT_EQ(mgr->Commerce().GetLotteryLeftTime(), 0);
    EXPECT_FALSE(Visible("btn_luck_draw"));
}

TEST_F(LiveRoomMoneyTest, JoiningAnswersOnlyAWonPrizeWithItsPictureAndNotice) {
    // Without a room the join is neither sent nor answered.
    Answer none;
    // The callback is dropped without a room, so a caller must not rely on hearing back.
    mgr->Commerce().JoinRoomLottery("L1", Into(none));
    Turns();
    EXPECT_EQ(none.calls, 0);
    EXPECT_EQ(Requests(kJoinPath), 0u);

    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // Opens the prize window for L1, in which the results of the draws below are displayed.
    LuckDrawNotice("biz_a1", "R1", "L1", 30);
    ASSERT_NE(PrizeWnd("L1"), nullptr);

    // A refusal is shown and not answered; a draw without a prize shows its page and is not answered.
    RouteJoin(Json::Value(Json::objectValue), "1", "busy");
    LogCapture log;
    Answer refused;
    mgr->Commerce().JoinRoomLottery("L1", Into(refused));
    // A refusal does not reach the callback, so the log is what shows that the reply has been
    // handled.
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, "JoinRoomLottery L1 code:", 1));
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"busy"});
    EXPECT_EQ(refused.calls, 0);
    RouteJoin(chatroomtest::JsonOf(R"({"prizeType":3})"));
    Answer nothing;
    mgr->Commerce().JoinRoomLottery("L1", Into(nothing));
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, "JoinRoomLottery L1 code:", 2));
    EXPECT_EQ(nothing.calls, 0);
    // Prize type 3 selects the page for an empty draw, while the won prize of type 1 further down
    // selects page 2.
    EXPECT_EQ(PrizeWnd("L1")->ResultPage(), 3);
    EXPECT_EQ(Param(kJoinPath, "lotteryId"), "L1");

    // A won prize: the old picture's name is a link; the download replaces the link, never its target.
    const std::string path = Get<IApp>()->GetTempDir() + "/lotteryGoods.png";
    // The next steps delete and link this path. The check first makes sure it lies in the test's
    // own folder and not in the machine's shared one.
    ASSERT_EQ(path.rfind(tmp.Path() + "/", 0), 0u) << path;
    const std::string victim = tmp.File("victim.txt");
    { std::ofstream(victim) << "keep"; }
    ::unlink(path.c_str());
    // Creating a link fails if the name exists, hence the unlink before it. Writing through this
    // link would overwrite victim.txt.
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    server.Route("GET", "/prize.png", vktest::ServerReply::Bytes("PNGDATA", "image/png"));
    Json::Value won;
    won["prizeType"] = 1;
    won["winningStatementId"] = "W1";
    won["prizeName"] = "保温杯";
    won["prizePicUrl"] = server.HttpUrl() + "/prize.png";
    won["isBroadcast"] = 1;
    RouteJoin(won);
    const size_t sent = RoomMessageCount();
    Answer joined;
    mgr->Commerce().JoinRoomLottery("L1", Into(joined));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return joined.calls > 0; }));
    EXPECT_EQ(joined.code, 0);
    // The callback receives the winning statement's id, the same kind of id that the address form
    // is opened with.
    EXPECT_EQ(joined.text, "W1");
    EXPECT_EQ(PrizeWnd("L1")->ResultPage(), 2);
    // The picture is downloaded separately from the answer, so the window gets its path later and
    // needs a wait of its own.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return PrizeWnd("L1")->PrizeImage() == path; })) << log.All();
    struct stat st {};
    // lstat describes the entry itself without following a link, so a surviving link would not
    // count as a regular file.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself was replaced";
    std::stringstream kept;
    kept << std::ifstream(victim).rdbuf();
    EXPECT_EQ(kept.str(), "keep");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return RoomMessageCount() > sent; }));
    const std::vector<Json::Value> messages = Sent("SendCustomMessage");
    // isBroadcast was 1, so the win is announced to the room with code 6301, carrying the room,
    // the prize and the winner's name.
    EXPECT_EQ(messages.back()["userAction"].asString(), "6301");
    Json::Value notice;
    ASSERT_TRUE(Im::ParseJsonText(messages.back()["actionParam"].asString(), notice));
    EXPECT_EQ(notice["RoomId"].asString(), "R1");
    EXPECT_EQ(notice["prizeName"].asString(), "保温杯");
    EXPECT_EQ(notice["userName"].asString(), session->GetPersonInfo().userName);
    ::unlink(path.c_str());
}

TEST_F(LiveRoomMoneyTest, TheAddressFormSavesOnceAndAFailedSaveLetsTheUserTryAgain) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // Without a winning statement there is nothing to attach an address to, so not even the last
    // address is asked for.
    mgr->Commerce().OpenGiftAddressWnd("");
    Turns();
    EXPECT_EQ(Requests(kLastAddressPath), 0u);

    Json::Value address;
    address["receiverName"] = "张三";
    address["receiverPhoneNum"] = "13800000000";
    address["receiverAddressArea"] = "北京";
    address["receiverAddressDetail"] = "长安街1号";
    server.Route("*", kLastAddressPath, Reply("0", address));
    // The first save's answer is held until the form was looked at: an answer pumped in with the click would end
    // the wait the check is about.
    vktest::ReplyGate gate;
    server.RouteHandler("*", kSaveAddressPath, gate.Hold(Reply("1", Json::Value(Json::objectValue), "busy")));
    mgr->Commerce().OpenGiftAddressWnd("W1");
    GiftReceiveAddress* form = nullptr;
    ASSERT_TRUE(trdtest::PumpUntil([&] { return (form = OpenBox<GiftReceiveAddress>()) != nullptr; }));
    // The form is filled from the last address used, which lets the test save without typing
    // anything.
    EXPECT_EQ(toolkit::test::TextUtf8(form->FindChildByName("edit_name")), "张三");
    EXPECT_EQ(toolkit::test::TextUtf8(form->FindChildByName("edit_addressNO")), "长安街1号");

    LogCapture log;
    ASSERT_TRUE(toolkit::test::Click(form->FindChildByName("btn_save")));
    // The save has reached the server and is held there, which makes the disabled button
    // observable.
    ASSERT_TRUE(gate.WaitForHeld(1));
    EXPECT_TRUE(form->FindChildByName("btn_save")->IsDisabled(true)) << "one save at a time";
    gate.Open();
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, "address saved code:", 1));
    EXPECT_EQ(Param(kSaveAddressPath, "id"), "W1");
    EXPECT_EQ(Param(kSaveAddressPath, "receiverName"), "张三");
    // The user sees a fixed text, not the service's "busy". The same form stays open with its
    // button enabled again.
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"网络问题，保存地址失败"});
    ASSERT_EQ(OpenBox<GiftReceiveAddress>(), form);
    EXPECT_FALSE(form->FindChildByName("btn_save")->IsDisabled(true));

    // Replaces the held handler, so the second save is answered at once.
    server.Route("*", kSaveAddressPath, Reply("0", Json::Value(Json::objectValue)));
    toolkit::test::Click(form->FindChildByName("btn_save"));
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, "address saved code:", 2));
    // Success closes the form and shows the closing box in its place.
    EXPECT_EQ(OpenBox<GiftReceiveAddress>(), nullptr);
    EXPECT_NE(OpenBox<GiftMsgBoxFinishAddress>(), nullptr);
}

// ---- Treasure box ----

TEST_F(LiveRoomMoneyTest, OpeningTheBoxBeforeItsCountdownEndsReportsOnlyWhenItsBoxDoes) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    Answer opened;
    // The count-down was not run to its end here, so the call shows a waiting box instead of
    // asking for a result.
    mgr->Commerce().OpenGoldBox(Into(opened));
    Turns();
    GiftMsgBoxOpenGoldBox* wait = OpenBox<GiftMsgBoxOpenGoldBox>();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(opened.calls, 0);
    EXPECT_EQ(Requests(kBoxResultPath), 0u);
    toolkit::test::Click(wait->FindChildByName("btn_close"));
    Turns();
    // Closing the waiting box is what answers the caller, with code 0 and an empty text, as no
    // prize was drawn.
    EXPECT_EQ(opened.calls, 1);
    EXPECT_EQ(opened.code, 0);
    EXPECT_EQ(opened.text, "");
}

TEST_F(LiveRoomMoneyTest, TheBoxsResultCodesAndPrizesEachShowTheirOwnAnswer) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // Needed first: until the count-down is over, OpenGoldBox shows the waiting box and requests
    // no result.
    ASSERT_NO_FATAL_FAILURE(CountDownBox());
    ASSERT_TRUE(Visible("gift_goldbox"));

    // Failures: the code reaches the caller; below -1 the box is gone.
    const struct {
        const char* code;
        const char* message;
        const wchar_t* toast;
        bool boxShown;
    } failures[] = {
        {"5", "x", L"网络异常", true}, {"-1", "稍后再来", L"稍后再来", true}, {"-2", "已领完", L"已领完", false}};
    // Code 5 hides the service's text behind a fixed one, while -1 and -2 show it. The order
    // matters: -2 removes the box from the main window, so it comes last.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.code);
        server.Route("*", kBoxResultPath, Reply(f.code, Json::Value(Json::objectValue), f.message));
        PopupTip::ClearShown();
        Answer result;
        mgr->Commerce().OpenGoldBox(Into(result));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return result.calls > 0; }));
        EXPECT_EQ(result.code, std::stoi(f.code));
        EXPECT_EQ(result.text, "");
        EXPECT_EQ(Toasts(), std::vector<std::wstring>{f.toast});
        EXPECT_EQ(Visible("gift_goldbox"), f.boxShown);
    }

    // Prizes: goods whose picture fails, points, an activity to come, the two blessing-card series, nothing.
    server.Route("GET", "/goods-missing.png", vktest::ServerReply::Status(404));
    // Routes one prize, opens the box and waits for the answer. Code 0 reaches the caller for each
    // prize type, so what differs is the window opened, which the code after each call checks.
    const auto prize = [&](const std::string& json) {
        Json::Value body;
        body["winningStatementId"] = "W7";
        body["prize"] = chatroomtest::JsonOf(json.c_str());
        server.Route("*", kBoxResultPath, Reply("0", body));
        Answer result;
        mgr->Commerce().OpenGoldBox(Into(result));
        EXPECT_TRUE(trdtest::PumpUntil([&] { return result.calls > 0; }));
        EXPECT_EQ(result.code, 0);
        Turns();
    };
    const std::string missing = server.HttpUrl() + "/goods-missing.png";
    // The picture answers 404, but the goods must still be offered by name; a failed download must
    // not cost the user the prize.
    prize(R"({"prizeType":1,"prizeName":"保温杯","picUrl":")" + missing + R"("})");
    GiftReceiveGoods* goods = nullptr;
    ASSERT_TRUE(trdtest::PumpUntil([&] { return (goods = OpenBox<GiftReceiveGoods>()) != nullptr; }));
    EXPECT_EQ(toolkit::test::TextUtf8(goods->FindChildByName("text_goods_name")), "保温杯");
    EXPECT_FALSE(Visible("gift_goldbox"));
    CloseBox<GiftReceiveGoods>();

    prize(R"({"prizeType":2,"bonusPoint":120})");
    ASSERT_NE(OpenBox<GiftReceiveScore>(), nullptr);
    EXPECT_EQ(toolkit::test::TextUtf8(OpenBox<GiftReceiveScore>()->FindChildByName("text_score")), "120");
    CloseBox<GiftReceiveScore>();

    // Type 4 opens a message box that blocks until it is answered, so the answer is queued first.
    AnswerBox(1);
    prize(R"({"prizeType":4})");
    EXPECT_EQ(boxTexts, std::vector<std::string>{"敬请期待活动"});

    const struct {
        const char* json;
        int page;
    } cards[] = {{R"({"prizeType":5,"blessingCardType":2})", 1}, {R"({"prizeType":7,"blessingCardType":1})", 5}};
    for (const auto& card : cards) {
        prize(card.json);
        GiftBlessingCardWnd* wnd = OpenBox<GiftBlessingCardWnd>();
        ASSERT_NE(wnd, nullptr) << card.json;
        auto* tab = dynamic_cast<toolkit::STabCtrl*>(wnd->FindChildByName("tab"));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->GetCurSel(), card.page) << card.json;
        // Both rounds look up the same window type, so one left open could be mistaken for the
        // next card's.
        CloseBox<GiftBlessingCardWnd>();
    }

    // A type that has no window of its own falls back to the box for an empty draw.
    prize(R"({"prizeType":9})");
    EXPECT_NE(OpenBox<GiftMsgBoxReceiveNothing>(), nullptr);
}

// ---- Paid room ----

TEST_F(LiveRoomMoneyTest, PayingForTheRoomNeedsAsManyPointsAsTheFeeElseLeavesIt) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    // Points equal to the fee are the lowest amount that may pay; the last part uses 29, one
    // short.
    room->payFee = 30;
    room->luckyPoint = 30;
    MainOf(mgr)->SetTrialInfo(5, 30);
    server.Route("POST", kLuckyPointPath, Reply("1", Json::Value(Json::objectValue), "busy"));
    LogCapture log;
    mgr->Commerce().PayLiveRoom();
    // payState is 1 while the payment is under way, goes back to 0 when it fails so the user can
    // try again, and becomes 2 once paid.
    EXPECT_EQ(room->payState, 1);
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, "PayLiveRoom room:R1 paid code:", 1));
    EXPECT_EQ(room->payState, 0);
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"网络问题，支付失败"});
    EXPECT_EQ(Param(kLuckyPointPath, "roomId"), "R1");

    server.Route("POST", kLuckyPointPath, Reply("0", Json::Value(Json::objectValue)));
    PopupTip::ClearShown();
    mgr->Commerce().PayLiveRoom();
    ASSERT_NO_FATAL_FAILURE(WaitLog(log, "PayLiveRoom room:R1 paid code:", 2));
    EXPECT_EQ(room->payState, 2);
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"已支付，知识即财富"});
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kNormal);
    // SetTrialInfo above gave the trial its data; after payment there is no trial left to show.
    EXPECT_FALSE(Visible("trail_bar"));

    // Put back to unpaid, so that the missing point is what decides the outcome and not the
    // payment just made.
    room->payState = 0;
    room->luckyPoint = 29;
    PopupTip::ClearShown();
    mgr->Commerce().PayLiveRoom();
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"积分不够，去学习一下赚取积分"});
    // Leaving goes on after the call returns, so both the absence of a room and the end of the
    // leave are awaited.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return chat->GetCurRoom() == nullptr && !Peer::Pausing(mgr); }));
    // The two earlier payments are the only ones: the shortage is found before the platform is
    // asked.
    EXPECT_EQ(Requests(kLuckyPointPath), 2u);
}

TEST_F(LiveRoomMoneyTest, ATrialEndDuringALeaveIsRetriedEverySecondAndStopsOnceNoRoomIsLeft) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    LogCapture log;
    // Set by hand to imitate a leave still running, during which the trial's end cannot be
    // handled.
    Peer::Pausing(mgr) = true;
    chat->OnPayRoomTimeUp.Fire();
    EXPECT_EQ(log.Count("OnPayTrialEnded room:R1 pausing:1"), 1u) << log.All();
    // As with the balance retry, 999 ms and then 1 ms fix the interval at exactly one second.
    Ms(999);
    EXPECT_EQ(log.Count("OnPayTrialEnded room:"), 1u);
    Ms(1);
    EXPECT_EQ(log.Count("OnPayTrialEnded room:"), 2u);
    // The leave ends: no room any more, no trial to end and no further try.
    LeaveParsedRoom();
    Peer::Pausing(mgr) = false;
    // The waiting retry comes due here. It finds no room, so it writes no further line, and two
    // more seconds show that it did not start itself again.
    Ms(1000);
    Ms(1000);
    Ms(1000);
    EXPECT_EQ(log.Count("OnPayTrialEnded room:"), 2u);
    EXPECT_EQ(OpenBox<GiftMsgBoxTrialFinish>(), nullptr);
}

TEST_F(LiveRoomMoneyTest, ATrialEndLeavesThenOffersThePaymentThatEntersTheRoomAgain) {
    const struct {
        int points;
        const char* code;
        const char* message;
        std::vector<std::wstring> toasts;
        // Number of payment requests expected, 0 or 1; it also decides whether there is a log line
        // to wait for.
        size_t paid;
    } rows[] = {
        {29, "0", "", {L"积分不够，去学习一下赚取积分"}, 0},
        {30, "-3", "", {L"网络问题，支付失败"}, 1},
        {30, "100001", "已停播", {L"已停播"}, 1},
        {30, "0", "", {}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.points);
        ChatRoomDetail* room = EnterSeatRoom("a1", "3");
        ASSERT_NE(room, nullptr);
        room->payFee = 30;
        // With a fee of 30, the first row's 29 points stop before any request. The other rows have
        // just enough and differ in the platform's answer: -3 gives a fixed text, 100001 the
        // service's own, 0 no toast.
        room->luckyPoint = row.points;
        server.Route("POST", kLuckyPointPath, Reply(row.code, Json::Value(Json::objectValue), row.message));
        const size_t before = Requests(kLuckyPointPath);
        chat->OnPayRoomTimeUp.Fire();
        GiftMsgBoxTrialFinish* box = nullptr;
        ASSERT_TRUE(trdtest::PumpUntil([&] { return (box = OpenBox<GiftMsgBoxTrialFinish>()) != nullptr; }));
        EXPECT_EQ(chat->GetCurRoom(), nullptr) << "the room is left first";
        // The label is built from the room's fee, which must therefore be kept although the room
        // is already gone.
        EXPECT_EQ(toolkit::test::TextUtf8(box->FindChildByName("btn_ok")), "支付30积分");
        // Cleared just before the click, so toasts from the leave do not count towards the
        // payment.
        PopupTip::ClearShown();
        LogCapture log;
        toolkit::test::Click(box->FindChildByName("btn_ok"));
        if (row.paid) ASSERT_NO_FATAL_FAILURE(WaitLog(log, "trial payment room:R1 code:", 1));
        Turns();
        EXPECT_EQ(Requests(kLuckyPointPath), before + row.paid);
        if (row.paid) EXPECT_EQ(Param(kLuckyPointPath, "roomId"), "R1");
        EXPECT_EQ(Toasts(), row.toasts);
        // The following row enters a room again, which must not overlap with a leave or entry
        // still in progress.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !Peer::Pausing(mgr); }));
    }
}

// ---- Effects ----

TEST_F(LiveRoomMoneyTest, AnEffectGoesToTheRoomOnlyAfterItsPurchase) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    RouteBalance(500);
    Json::Value effects;
    Json::Value effect;
    effect["code"] = "C1";
    // The two codes have different uses: the purchase is made with "C1", while the message to the
    // room carries "1001".
    effect["effectCode"] = "1001";
    effect["effectName"] = "烟花";
    effect["effectPrice"] = 100;
    effect["canUse"] = 1;
    effects["effects"].append(effect);
    server.Route("*", kEffectListPath, Reply("0", effects));
    // The balance of 500 covers the price of 100, so the client lets the purchase through and the
    // refusal comes from the platform.
    server.Route("*", kUseEffectPath, Reply("1", Json::Value(Json::objectValue), "余额不足"));
    EffectListWnd* list = ShowEffects();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->BalanceFen(), 500);
    EXPECT_EQ(Param(kEffectListPath, "roomId"), "R1");

    const size_t sent = RoomMessageCount();
    ASSERT_NO_FATAL_FAILURE(UseFirstEffect(list));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(Param(kUseEffectPath, "code"), "C1");
    EXPECT_EQ(Param(kUseEffectPath, "count"), "1");
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"余额不足"});
    // The refused purchase sent nothing, so the room is told after payment and not in advance.
    EXPECT_EQ(RoomMessageCount(), sent);

    server.Route("*", kUseEffectPath, Reply("0", Json::Value(Json::objectValue)));
    PopupTip::ClearShown();
    // The list is opened again, which also fetches it anew, before the purchase that succeeds.
    ASSERT_NO_FATAL_FAILURE(UseFirstEffect(ShowEffects()));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return RoomMessageCount() > sent && !PopupTip::Shown().empty(); }));
    EXPECT_EQ(Requests(kUseEffectPath), 2u);
    const std::vector<std::string> messages = RoomMessagesSince(sent);
    // Exactly one message since the baseline, so the refused attempt did not leave one to be sent
    // late.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"effectCode\":\"1001\""), std::string::npos) << messages[0];
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"已发送至观众处"});

    // While the effect plays nothing is asked.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return MainOf(mgr)->Effects().IsEffectPlaying(); }));
    const size_t balances = Requests(kBalancePath);
    PopupTip::ClearShown();
    mgr->Commerce().UseEffect();
    Turns();
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"正在制造气氛"});
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kNormal);
    // An effect in progress is noticed before the balance is queried, so repeated presses cost no
    // requests.
    EXPECT_EQ(Requests(kBalancePath), balances);
}

TEST_F(LiveRoomMoneyTest, TheRechargeOfferAsksFirstAndReusesTheOneChargeCenter) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // 50 fen against a price of 100 makes the use button offer a recharge instead of a purchase.
    RouteBalance(50);
    Json::Value effects;
    Json::Value effect;
    effect["code"] = "C1";
    effect["effectCode"] = "1001";
    effect["effectPrice"] = 100;
    effect["canUse"] = 1;
    effects["effects"].append(effect);
    server.Route("*", kEffectListPath, Reply("0", effects));

    // Declined: no request, no page.
    AnswerBox(2);
    ASSERT_NO_FATAL_FAILURE(UseFirstEffect(ShowEffects()));
    Turns();
    EXPECT_EQ(boxTexts, std::vector<std::string>{"米粒不足，是否去充值？"});
    // The address is requested after the user agrees, so button 2 ends the matter with no traffic.
    EXPECT_EQ(Requests(kRechargePath), 0u);
    EXPECT_EQ(ChargeCenter(), nullptr);

    // Accepted twice: the second address goes to the same page.
    ChargeRiceWnd* first = nullptr;
    // Two different addresses show that the second recharge really loads its own page and does not
    // keep the first one's.
    for (const char* address : {"https://pay.example/r?o=1", "https://pay.example/r?o=2"}) {
        server.Route("POST", kRechargePath, Reply("0", Json::Value(address)));
        const size_t before = Requests(kRechargePath);
        // Queued before the effect is used, because the question blocks inside that call until it
        // is answered.
        AnswerBox(1);
        ASSERT_NO_FATAL_FAILURE(UseFirstEffect(ShowEffects()));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return ChargeCenter() && ChargeCenter()->PayUrl() == address; }));
        EXPECT_EQ(Requests(kRechargePath), before + 1);
        ChargeRiceWnd* charge = ChargeCenter();
        ASSERT_NE(charge, nullptr);
        if (!first) first = charge;
        // Compared by pointer: the window of the first recharge must be the one that takes the
        // second address.
        EXPECT_EQ(charge, first);
        EXPECT_EQ(charge->PayUrl(), address);
    }

    // A failed address query shows the service's text.
    server.Route("POST", kRechargePath, Reply("1", Json::Value(Json::objectValue), "busy"));
    PopupTip::ClearShown();
    AnswerBox(1);
    ASSERT_NO_FATAL_FAILURE(UseFirstEffect(ShowEffects()));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    // Two accepted offers and this failing one make three; the declined offer added none.
    EXPECT_EQ(Requests(kRechargePath), 3u);
    // Here the service's text reaches the user, unlike the top-up from the red-packet window,
    // which shows a fixed message for the same reply.
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"busy"});
}

}  // namespace
