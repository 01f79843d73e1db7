// The chat-room service's money requests against the loopback platform server: red packets, the balance, the
// value-added switches, lucky points, the bank upload and the recommended products.
#include <gtest/gtest.h>

#include "Service/ChatRoom/RecommendProductsItem.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

constexpr const char* kAnchorRedPacketPath = "/learn/app/clientapi/live/redpacket/anchorSendLiveRedpacket.do";
constexpr const char* kRedPacketPath = "/learn/app/clientapi/live/redpacket/v2/newSend.do";
constexpr const char* kBalancePath = "/hrmsv3_qb_payment/app/account/bal";
constexpr const char* kRechargePath = "/hrmsv3_qb_payment/h5/recharge/url";
constexpr const char* kVasPath = "/learn/app/queryVasOperation2NativeList.do";
constexpr const char* kLuckyPath = "/learn/app/clientapi/live/payLuckyPoint.do";
constexpr const char* kBankPath = "/learn/app/clientapi/live/bank/upload.do";
constexpr const char* kProductsPath = "/learn/app/clientapi/live/recommend/products/mixList.do";
constexpr const char* kOpenProductPath = "/learn/app/clientapi/live/recommend/products/open.do";

// Callback results are flattened into one string here, so that a single comparison covers code,
// text and values.
class ChatRoomMoneyTest : public ChatRoomServerTest {
protected:
    // Runs `op` until its callback has run once; answers what the callback recorded.
    template <class Op>
    std::string Wait(Op op) {
        // Empty stands for "not called yet". An `op` must therefore report some text, which is why
        // the tests put the code in front even when everything else is empty.
        std::string got;
        op([&](std::string text) { got = std::move(text); });
        // After a time-out the empty string is returned, which then fails the caller's comparison
        // as well.
        EXPECT_TRUE(trdtest::PumpUntil([&] { return !got.empty(); }));
        return got;
    }
};

TEST_F(ChatRoomMoneyTest, AnchorRedPacketsSendYuanAndMapTheStatus) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    struct Case {
        // The amount handed to the service, in hundredths of a yuan.
        int fen;
        std::string money;
        std::string status;
        // What the callback should report, as code|text|id.
        std::string answer;
    };
    // Whole yuan go out without decimals, others with two digits: 1000 becomes "10", 1050 "10.50"
    // and 5 "0.05". Status "3" is reported as 10, "4" as 9 and "7" as 1; the packet's id is
    // delivered in all of these cases.
    const Case cases[] = {{1000, "10", "0", "0||P1"},
                          {1050, "10.50", "3", "10||P1"},
                          {5, "0.05", "4", "9||P1"},
                          {200, "2", "7", "1||P1"}};
    for (const Case& c : cases) {
        Json::Value body;
        body["statCode"] = c.status;
        body["redPacketId"] = "P1";
        server.Route("POST", kAnchorRedPacketPath, Reply("0", body));
        const std::string got = Wait([&](auto done) {
            // `done` is captured by copy, because the answer comes after the enclosing lambda has
            // returned.
            chat->AnchorSendRedPacket("R1", c.fen, 3, [done](int code, std::string text, std::string id) {
                done(std::to_string(code) + "|" + text + "|" + id);
            });
        });
        EXPECT_EQ(got, c.answer) << c.fen;
        const auto req = LastTo(kAnchorRedPacketPath);
        EXPECT_EQ(req.Query("rpMoney"), c.money);
        EXPECT_EQ(req.Query("rpCount"), "3");
    }
    // When the request itself fails, the caller gets 1 and not the server's 1001, but here the
    // server's text is passed on.
    server.Route("POST", kAnchorRedPacketPath, Reply("1001", Json::Value(), "no money"));
    EXPECT_EQ(Wait([&](auto done) {
                  chat->AnchorSendRedPacket("R1", 100, 1, [done](int code, std::string text, std::string id) {
                      done(std::to_string(code) + "|" + text + "|" + id);
                  });
              }),
              "1|no money|");
}

TEST_F(ChatRoomMoneyTest, RedPacketsCarryTheRegionAfterTheCount) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // Set through the test peer so that the region is known. The last field is empty and has no
    // pair in the query expected below.
    ChatRoomServiceTestPeer::SetRegion(chat, RegionInfo{"44", "广东省", "0755", "深圳市", "440300", ""});
    Json::Value body;
    body["redPacketId"] = "P2";
    server.Route("POST", kRedPacketPath, Reply("0", body, "sent"));
    EXPECT_EQ(Wait([&](auto done) {
                  chat->SendRedPacket("R1", 88, 2, [done](int code, std::string text, std::string id) {
                      done(std::to_string(code) + "|" + text + "|" + id);
                  });
              }),
              "0|sent|P2");
    // Built from the raw pairs, since looking up values by key wouldn't show the order in which
    // they were sent.
    std::string keys;
    for (const auto& [key, value] : LastTo(kRedPacketPath).rawQueryPairs) {
        // The comparison ends at "sid"; whatever follows it is left out.
        if (key == "sid") break;
        keys += key + "=" + vktest::PercentDecode(value) + "&";
    }
    // Unlike the anchor's packet, the amount goes out as it was given: 88 stays "88" and isn't
    // turned into "0.88".
    EXPECT_EQ(keys,
              "roomId=R1&rpMoney=88&rpCount=2&province=44&provinceCN=广东省&city=0755&cityCN=深圳市&"
              "district=440300&");
}

TEST_F(ChatRoomMoneyTest, BalanceSwitchesLuckyPointsAndBankUpload) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // The balance: no "message" gives the network text, also on success; the cash value is 0 fen.
    Json::Value balance;
    // The balance and recharge answers are written out whole, with "code" and "body" at the top
    // level, and don't use the Reply helper.
    balance["code"] = "0";
    balance["body"]["amtByCurrencyMap"]["pebble_coin"] = 1234;
    server.Route("GET", kBalancePath, vktest::ServerReply::Json(balance));
    EXPECT_EQ(
        Wait([&](auto done) {
            chat->QueryAccountBalance([done](int code, std::string text, int coins, int cash) {
                done(std::to_string(code) + "|" + text + "|" + std::to_string(coins) + "|" + std::to_string(cash));
            });
        }),
        "0|网络异常，请稍后重试|1234|0");
    EXPECT_EQ(LastTo(kBalancePath).method, "GET");

    Json::Value recharge;
    recharge["code"] = "0";
    // Here the body is the address itself, a plain string and not an object.
    recharge["body"] = "https://pay.example/h5?token=T";
    server.Route("POST", kRechargePath, vktest::ServerReply::Json(recharge));
    EXPECT_EQ(Wait([&](auto done) {
                  chat->QueryRechargeUrl(
                      [done](int code, std::string, std::string url) { done(std::to_string(code) + "|" + url); });
              }),
              "0|https://pay.example/h5?token=T");

    // The value-added switches: -1 turns the IM switch on and the payment switch off; 7 is success with both off.
    Json::Value vas;
    vas["im_function"] = -1;
    vas["tob_payment_function"] = -1;
    // Writes the IM switch first and the payment switch second, with "-" for one that is off, so
    // "im-" means IM alone.
    auto vasText = [&] {
        return Wait([&](auto done) {
            chat->QueryVasOperationList([done](int code, std::string text, bool im, bool pay) {
                done(std::to_string(code) + "|" + text + "|" + (im ? "im" : "-") + (pay ? "pay" : "-"));
            });
        });
    };
    server.Route("POST", kVasPath, Reply("0", vas));
    EXPECT_EQ(vasText(), "0||im-");
    server.Route("POST", kVasPath, Reply("7", Json::Value(), "none"));
    EXPECT_EQ(vasText(), "0|success|--");
    // A real failure keeps its code, drops the server's "busy" and leaves both switches off.
    server.Route("POST", kVasPath, Reply("1001", Json::Value(), "busy"));
    EXPECT_EQ(vasText(), "1001||--");

    // The server sends "pay more" in all three rounds, but the text is handed on for 100001 alone.
    // 100000 and 0 arrive with their codes and no text.
    for (const auto& [code, text] : {std::make_pair("100000", "100000|"), std::make_pair("100001", "100001|pay more"),
                                     std::make_pair("0", "0|")}) {
        server.Route("POST", kLuckyPath, Reply(code, Json::Value(), "pay more"));
        EXPECT_EQ(Wait([&](auto done) {
                      chat->PayLuckyPoint("R1", [done](int c, std::string t) { done(std::to_string(c) + "|" + t); });
                  }),
                  text);
    }

    server.Route("POST", kBankPath, Reply("0", Json::Value()));
    EXPECT_EQ(Wait([&](auto done) {
                  chat->BankUpload("R1", "你好 & bye",
                                   [done](int c, std::string t) { done(std::to_string(c) + "|" + t); });
              }),
              "0|ok");
    // The text holds an "&", spaces and Chinese characters. Unless they are encoded in the query,
    // the value would end at the "&".
    EXPECT_EQ(LastTo(kBankPath).Query("info"), "你好 & bye");

    // Empty callbacks are safe.
    const size_t before = server.RequestCount();
    // With no callback there is nothing for Wait to watch, so the number of requests shows that
    // the calls were made.
    chat->QueryRechargeUrl(nullptr);
    chat->PayLuckyPoint("R1", nullptr);
    chat->BankUpload("R1", "x", nullptr);
    // All three must still reach the server; a missing callback doesn't cancel the request.
    ASSERT_TRUE(server.WaitForRequests(before + 3));
    // The requests having arrived says nothing about their answers, and it is on the answer that
    // an empty callback would be called.
    Settle();
}

TEST_F(ChatRoomMoneyTest, ProductsMarkTheSyncedOneAndOpenOneAsGet) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value body;
    for (const char* id : {"p1", "p2", "p3"}) {
        Json::Value p;
        p["id"] = id;
        p["name"] = std::string("N") + id;
        p["price"] = "9.90";
        p["priceUnit"] = 2;
        // Appending to the missing "list" member turns it into an array, so it needs no setup.
        body["list"].append(p);
    }
    // The synced product is named apart from the list, by id, and the mark has to be found by
    // matching that id against the entries.
    body["syncProduct"]["id"] = "p2";
    // Writes an entry as id:price:unit, with "*" for the synced one. The entries are read inside
    // the callback, so the test doesn't depend on the pointers afterwards.
    auto list = [&] {
        return Wait([&](auto done) {
            chat->QueryRecommendProducts("R1",
                                         [done](int code, std::string, std::vector<RecommendProductsItem*> items) {
                                             std::string text = std::to_string(code);
                                             for (const RecommendProductsItem* i : items) {
                                                 text += "|" + i->id + ":" + i->price + ":" +
                                                         std::to_string(i->priceUnit) + (i->isSyncProduct ? "*" : "");
                                             }
                                             done(text);
                                         });
        });
    };
    server.Route("GET", kProductsPath, Reply("0", body));
    EXPECT_EQ(list(), "0|p1:9.90:2|p2:9.90:2*|p3:9.90:2");
    // With an empty id no entry may be marked, while the list itself stays the same.
    body["syncProduct"]["id"] = "";
    server.Route("GET", kProductsPath, Reply("0", body));
    EXPECT_EQ(list(), "0|p1:9.90:2|p2:9.90:2|p3:9.90:2");

    server.Route("GET", kOpenProductPath, Reply("0", Json::Value()));
    EXPECT_EQ(Wait([&](auto done) {
                  // Code and text are joined without a separator, so the plain "0" expected also
                  // means that the text is empty.
                  chat->OpenRecommendProduct("R1", "p2", [done](int c, std::string t) { done(std::to_string(c) + t); });
              }),
              "0");
    EXPECT_EQ(LastTo(kOpenProductPath).Query("productId"), "p2");
}

}  // namespace
}  // namespace chatroomtest
