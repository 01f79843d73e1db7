// The gift service's platform requests and effect messages over the loopback server: paths, parameters in order with
// awkward values, reply mapping, and the effect message "14" sent and received through the IM service.
#include <gtest/gtest.h>

#include "Service/Gift/GiftService.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// Checks the gift service's requests and effect messages from both ends: what reaches the local
// server or the IM side, and what the caller gets back. Each test calls Begin, which logs in and
// fetches the service, and most requests then go through Run, which waits for the completion and
// returns its code and text. Effect messages take another path: they are sent as custom messages,
// and received ones are raised through EffectEvent. The paths are constants because the tests use
// them both to set replies and to find the recorded requests.
constexpr const char* kEffectListPath = "/learn/app/clientapi/live/effect/list.do";
constexpr const char* kUseEffectPath = "/learn/app/clientapi/live/effect/useEffect.do";
constexpr const char* kAskPath = "/learn/app/clientapi/live/gift/ask.do";
constexpr const char* kGivingPath = "/learn/app/clientapi/live/saveLiveGiftGiving.do";
// A value that breaks a query unless it is escaped.
const std::string kOdd = "a&b=c 礼物";

// Adds the gift service to the server fixture. A test must call Begin before it uses `gift`, which
// is null until then.
class GiftRequestsTest : public ChatRoomServerTest {
protected:
    void SetUp() override {
        // The base is set up first, and the service's row is added before Begin logs in.
        ChatRoomServerTest::SetUp();
        AddRow<GiftService>();
    }
    void Begin() {
        // A fatal failure here returns only from Begin, so the tests wrap their call to Begin in
        // the same macro to stop as well.
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        gift = GiftService::Create();
    }
    // The decoded values of `request`'s parameters named in `keys`, in the order they were sent.
    static std::vector<std::pair<std::string, std::string>> Params(const vktest::RecordedRequest& request,
                                                                   const std::vector<std::string>& keys) {
        std::vector<std::pair<std::string, std::string>> params;
        for (const auto& [key, value] : request.query) {
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) params.emplace_back(key, value);
        }
        return params;
    }
    // Turns a call with a completion into one that returns its result. It waits before returning
    // because the completion writes into the local `r`.
    sessiontest::Result Run(const std::function<void(ResultCallback)>& call) {
        sessiontest::Result r;
        call(sessiontest::Into(r));
        EXPECT_TRUE(Wait(r));
        return r;
    }

    GiftService* gift = nullptr;
};

// Sends each of the four requests once and compares its parameters, in order, with the table.
TEST_F(GiftRequestsTest, EveryRequestCarriesItsParametersInOrderWithTheirValuesIntact) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    // Read from the session because the service adds these two itself: UseEffect gets no app id
    // and SaveGiftGiving no user id from the caller.
    const std::string appId = session->GetUserInfo().appId;
    const std::string userId = session->GetUserInfo().userId;
    for (const char* path : {kEffectListPath, kUseEffectPath, kAskPath}) {
        server.Route("POST", path, Reply("0", Json::Value()));
    }
    // A giving needs more than code 0: its result comes from "statCode" in the body, so the reply
    // must hold one.
    server.Route("POST", kGivingPath, Reply("0", sessiontest::Member("statCode", "0")));
    struct Case {
        const char* path;
        std::function<void(ResultCallback)> call;
        std::vector<std::pair<std::string, std::string>> params;
    };
    // The order sent is not always the order of the arguments: AskQuestion takes the user name
    // before the app id but sends the app id first. The added letters "r", "u", "a" and "q" keep
    // its values apart, so a mix-up shows.
    const std::vector<Case> cases = {
        {kEffectListPath,
         [&](ResultCallback done) {
             // Drops the list so that the call fits the same completion type as the other rows.
             gift->QueryEffectList(kOdd, [done](int c, std::string t, const std::vector<EffectUnit*>&) { done(c, t); });
         },
         {{"appId", appId}, {"roomId", kOdd}, {"ver", Get<IApp>()->GetVersion()}}},
        {kUseEffectPath,
         [&](ResultCallback done) { gift->UseEffect(kOdd, kOdd + "c", 3, done); },
         {{"roomId", kOdd}, {"code", kOdd + "c"}, {"count", "3"}, {"appId", appId}}},
        {kAskPath,
         [&](ResultCallback done) {
             gift->AskQuestion(kOdd + "r", kOdd + "u", kOdd + "a", kOdd + "q", "1", "2", "总部/一部&x", done);
         },
         {{"roomId", kOdd + "r"},
          {"appId", kOdd + "a"},
          {"userName", kOdd + "u"},
          {"content", kOdd + "q"},
          {"dataSource", "1"},
          {"liveKind", "2"},
          {"fullPathCN", "总部/一部&x"}}},
        {kGivingPath,
         [&](ResultCallback done) { gift->SaveGiftGiving(kOdd, "an=1", "g&1", 12, "谢谢 & =", done); },
         {{"roomId", kOdd},
          {"anchor", "an=1"},
          {"giftCode", "g&1"},
          {"giftCount", "12"},
          {"content", "谢谢 & ="},
          {"umId", userId}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Makes sure the request found below belongs to this row.
        server.ClearRequests();
        EXPECT_EQ(Run(c.call).code, 0);
        const auto request = LastTo(c.path);
        EXPECT_EQ(request.method, "POST");
        std::vector<std::string> keys;
        for (const auto& param : c.params) keys.push_back(param.first);
        // A parameter without a value is left out of the URL (the fixture's user has no app id).
        std::vector<std::pair<std::string, std::string>> sent;
        for (const auto& param : c.params) {
            if (!param.second.empty()) sent.push_back(param);
        }
        // Params returns the order sent, so this comparison checks order and values at once.
        EXPECT_EQ(Params(request, keys), sent);
        // Although the method is POST, everything travels in the URL.
        EXPECT_TRUE(request.body.empty());
    }
}

// Reads one full and one sparse effect, then runs the same failures through the list and the use
// request.
TEST_F(GiftRequestsTest, EffectListsAndUsesReportTheirFailuresAsTexts) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    Json::Value body;
    // "canUse" comes as the number 1 and as the text "0", which must read as true and false. A
    // price of "x" reads as 0.
    ASSERT_TRUE(Im::ParseJsonText(R"({"effects":[{"appId":"A1","canUse":1,"code":"o1","effectCode":"e1",
        "effectImgUrl":"http://x/e1.png","effectName":"Crown","effectPrice":1990,"effectSort":2,"effectMsg":"wow"},
        {"code":"o2","canUse":"0","effectPrice":"x"}]})",
                                  body));
    server.Route("POST", kEffectListPath, Reply("0", body));
    std::vector<EffectUnit*> kept;
    // No reply used here gives -1, so a change of value means the completion has run.
    int code = -1;
    gift->QueryEffectList("R1", [&](int c, std::string text, const std::vector<EffectUnit*>& effects) {
        code = c;
        EXPECT_EQ(text, "");
        for (EffectUnit* effect : effects) {
            // Keeps the entries for the checks that follow the completion.
            effect->AddRef();
            kept.push_back(effect);
        }
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->appId, "A1");
    EXPECT_TRUE(kept[0]->canUse);
    EXPECT_EQ(kept[0]->effectCode, "e1");
    EXPECT_EQ(kept[0]->effectImgUrl, "http://x/e1.png");
    EXPECT_EQ(kept[0]->effectName, "Crown");
    EXPECT_EQ(kept[0]->effectPrice, 1990);
    EXPECT_EQ(kept[0]->effectSort, 2);
    EXPECT_EQ(kept[0]->effectMsg, "wow");
    EXPECT_FALSE(kept[1]->canUse);
    EXPECT_EQ(kept[1]->effectPrice, 0);
    // A result of 0 means the test held the last reference, so the service has let go of its own.
    for (EffectUnit* effect : kept) EXPECT_EQ(effect->Release(), 0);

    struct Failure {
        const char* name;
        vktest::ServerReply reply;
        int code;
        const char* text;
    };
    // A refusal passes on the platform's code and message, and an absent message becomes an empty
    // text. Transport and parsing failures have codes of their own, 3 and 6, with fixed texts.
    const std::vector<Failure> failures = {
        {"platform refusal", Reply("1001", Json::Value(), "余额不足"), 1001, "余额不足"},
        {"refusal without message", vktest::ServerReply::Json([] {
             Json::Value v;
             v["code"] = "1002";
             return v;
         }()),
         1002, ""},
        {"HTTP status", vktest::ServerReply::Text("down", 500), 3, "网络异常"},
        {"not JSON", vktest::ServerReply::Text("<html>", 200, "text/html"), 6, "json格式错误"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        server.Route("POST", kEffectListPath, f.reply);
        server.Route("POST", kUseEffectPath, f.reply);
        // Starts at a size that no reply gives, so 0 proves that the list completion ran and got
        // an empty list.
        size_t listed = 99;
        const auto listing = Run([&](ResultCallback done) {
            gift->QueryEffectList("R1", [&, done](int c, std::string t, const std::vector<EffectUnit*>& effects) {
                listed = effects.size();
                done(c, t);
            });
        });
        EXPECT_EQ(listing.code, f.code);
        EXPECT_EQ(listing.text, f.text);
        EXPECT_EQ(listed, 0u);
        const auto use = Run([&](ResultCallback done) { gift->UseEffect("R1", "o1", 1, done); });
        EXPECT_EQ(use.code, f.code);
        EXPECT_EQ(use.text, f.text);
    }
    server.Route("POST", kUseEffectPath, Reply("0", Json::Value(), "ok"));
    const auto used = Run([&](ResultCallback done) { gift->UseEffect("R1", "o1", 1, done); });
    EXPECT_EQ(used.code, 0);
    // On success the platform's "ok" is not passed on.
    EXPECT_EQ(used.text, "");
}

// Asking keeps the platform's message even on success, while giving reports a code only and leaves
// the text empty.
TEST_F(GiftRequestsTest, QuestionsAndGivingsMapTheirReplies) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    auto ask = [&] {
        return Run([&](ResultCallback done) { gift->AskQuestion("R1", "Bo", "A1", "why?", "1", "0", "", done); });
    };
    server.Route("POST", kAskPath, Reply("0", Json::Value(), "提问成功"));
    auto asked = ask();
    EXPECT_EQ(asked.code, 0);
    EXPECT_EQ(asked.text, "提问成功");
    server.Route("POST", kAskPath, Reply("2001", Json::Value(), "余额不足"));
    asked = ask();
    EXPECT_EQ(asked.code, 2001);
    EXPECT_EQ(asked.text, "余额不足");
    // Has a message but no code. The message "odd" must not reach the caller, who gets an empty
    // text.
    Json::Value noCode;
    noCode["message"] = "odd";
    server.Route("POST", kAskPath, vktest::ServerReply::Json(noCode));
    asked = ask();
    EXPECT_EQ(asked.code, 6);  // the HTTP service's code for a reply without "code"
    EXPECT_EQ(asked.text, "");

    // The platform's code is 0 in all these rows; "statCode" decides. "0" stays 0, "1" to "4"
    // become 10 to 13, so "3" gives 12, and an unknown or empty value gives 1.
    const std::vector<std::pair<const char*, int>> stats = {{"0", 0},  {"1", 10}, {"2", 11}, {"3", 12},
                                                            {"4", 13}, {"9", 1},  {"", 1}};
    for (const auto& [stat, expected] : stats) {
        SCOPED_TRACE(stat);
        server.Route("POST", kGivingPath, Reply("0", sessiontest::Member("statCode", stat)));
        const auto given = Run([&](ResultCallback done) { gift->SaveGiftGiving("R1", "a1", "g1", 1, "", done); });
        EXPECT_EQ(given.code, expected);
        EXPECT_EQ(given.text, "");
    }
    server.Route("POST", kGivingPath, vktest::ServerReply::Text("down", 502));
    const auto failed = Run([&](ResultCallback done) { gift->SaveGiftGiving("R1", "a1", "g1", 1, "", done); });
    // A giving reports an HTTP failure as 1, not as the 3 that the effect requests give.
    EXPECT_EQ(failed.code, 1);
}

// Follows an effect out to the room and another one back in, then calls Handle directly.
TEST_F(GiftRequestsTest, EffectMessagesGoToTheRoomAndComeBackAsEvents) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    auto* effect = new EffectUnit;
    effect->canUse = false;
    effect->code = "o1";
    effect->effectCode = "e1";
    effect->effectImgUrl = "http://x/e1.png";
    effect->effectName = "皇冠";
    effect->effectPrice = 1990;
    gift->SendEffectMsg("R1", effect);
    // The test gives up its reference straight after the call, before the sent message is looked
    // at.
    effect->Release();
    const auto sent = Sent("SendCustomMessage", 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["userAction"].asString(), "14");
    EXPECT_EQ(sent[0]["RoomId"].asString(), "R1");
    // These members must be present though empty; isMember tells an empty member from an absent
    // one, which asString alone would not.
    for (const char* empty : {"Content", "NickName", "HeadUrl", "Company"}) {
        EXPECT_TRUE(sent[0].isMember(empty)) << empty;
        EXPECT_EQ(sent[0][empty].asString(), "") << empty;
    }
    Json::Value param;
    // "actionParam" is JSON held as text inside the message, so it is parsed a second time. In it
    // the flag is the text "0", while the price stays a number.
    ASSERT_TRUE(Im::ParseJsonText(sent[0]["actionParam"].asString(), param));
    EXPECT_TRUE(param["canUse"].isString());
    EXPECT_EQ(param["canUse"].asString(), "0");
    EXPECT_TRUE(param["effectPrice"].isIntegral());
    EXPECT_EQ(param["effectPrice"].asInt(), 1990);
    EXPECT_EQ(param["effectName"].asString(), "皇冠");
    EXPECT_EQ(param["code"].asString(), "o1");
    EXPECT_EQ(param["effectCode"].asString(), "e1");

    // Effects come from any member: the event carries (code, effectCode).
    std::vector<std::string> events;
    gift->EffectEvent +=
        [&](const std::string& code, const std::string& effectCode) { events.push_back(code + "/" + effectCode); };
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    events.clear();  // the echo of the sent message, should it come this late
    Json::Value received;
    ASSERT_TRUE(Im::ParseJsonText(R"({"code":"o2","effectCode":"e2"})", received));
    // The event is checked right after this call with no pumping, so the handler must have run
    // within it.
    ReceiveNow("biz_v7", Envelope("notify", "14", received, "R1"));
    EXPECT_EQ(events, std::vector<std::string>{"o2/e2"});

    // Consumed with nobody listening; gifts ("6") are left to the IM service.
    gift->EffectEvent.clear();
    // Handle's result says whether the message was consumed. The parameter is null here, so "14"
    // is consumed even without a code to report.
    Im::TxCustomMsg msg;
    msg.userAction = "14";
    EXPECT_TRUE(gift->Handle(Json::Value(), msg, false));
    msg.userAction = "6";
    EXPECT_FALSE(gift->Handle(Json::Value(), msg, false));
}

}  // namespace
}  // namespace chatroomtest
