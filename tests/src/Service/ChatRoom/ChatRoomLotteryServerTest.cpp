// The room lottery against the loopback platform server: the anchor's list and publish, the viewer's lottery state
// and join, the winners.
#include <gtest/gtest.h>

#include "Service/ChatRoom/LiveDetailEx.h"
#include "Service/ChatRoom/LiveRoomLottery.h"
#include "Service/ChatRoom/LotteryItem.h"
#include "Service/ChatRoom/LotteryWinnerItem.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// The tests script a reply on the server, call a lottery method of the chat service and pump until
// the callback has run. They then check what the callback received and what the server was sent.
// List callbacks get item pointers and turn them into text rows before returning. The viewer state
// and the join instead hand over a counted record that the callback releases, and the join does so
// on failure too.
constexpr const char* kListPath = "/learn/app/clientapi/live/room/lottery/queryLotteryList.do";
constexpr const char* kPushPath = "/learn/app/clientapi/live/room/lottery/lotteryPush.do";
constexpr const char* kWinningPath = "/learn/app/clientapi/live/room/lottery/queryLotteryWinning.do";
constexpr const char* kViewerPath = "/learn/app/clientapi/live/room/queryDetailForViewer.do";
constexpr const char* kJoinPath = "/learn/app/clientapi/live/room/lottery/liveRoomLottery.do";

class ChatRoomLotteryTest : public ChatRoomServerTest {};

TEST_F(ChatRoomLotteryTest, ListsKeepTheReplyOrderAsTheirIndex) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value lotteries;
    for (const char* id : {"L1", "L2"}) {
        Json::Value item;
        item["lotteryId"] = id;
        item["lotteryName"] = std::string("Draw ") + id;
        item["remainingTime"] = 45;
        item["lotteryStatus"] = 2;
        // Appending to the missing "data" member turns it into an array, which is where the
        // service looks for the items.
        lotteries["data"].append(item);
    }
    server.Route("GET", kListPath, Reply("0", lotteries));
    std::vector<std::string> rows;
    int calls = 0;
    // The callback writes to locals by reference, so the test has to wait for it before they go
    // out of scope.
    chat->QueryLotteryList("R1", [&](int code, std::string, std::vector<LotteryItem*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        for (const LotteryItem* item : list) {
            // The index is text and is absent from the reply; it is the item's position counted
            // from 0. The first item reads "0:L1:Draw L1:45:2".
            rows.push_back(item->index + ":" + item->lotteryId + ":" + item->lotteryName + ":" +
                           std::to_string(item->remainingTime) + ":" + std::to_string(item->lotteryStatus));
        }
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(rows, (std::vector<std::string>{"0:L1:Draw L1:45:2", "1:L2:Draw L2:45:2"}));
    EXPECT_EQ(LastTo(kListPath).method, "GET");

    Json::Value winners;
    Json::Value winner;
    winner["userName"] = "王五";
    winner["photo"] = "p.png";
    winner["orgName"] = "Org";
    winner["prizeName"] = "Book";
    winners["data"].append(winner);
    // A winner without members still takes its place in the list: its texts are empty and its
    // index is 1, giving "1::::".
    winners["data"].append(Json::Value(Json::objectValue));
    server.Route("GET", kWinningPath, Reply("0", winners));
    rows.clear();
    // The counter is already 1 from the list query, so the second wait would end at once without
    // this.
    calls = 0;
    chat->QueryLotteryWinning("R1", "L1", [&](int code, std::string, std::vector<LotteryWinnerItem*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        for (const LotteryWinnerItem* item : list) {
            rows.push_back(item->index + ":" + item->userName + ":" + item->photo + ":" + item->orgName + ":" +
                           item->prizeName);
        }
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(rows, (std::vector<std::string>{"0:王五:p.png:Org:Book", "1::::"}));
    const auto req = LastTo(kWinningPath);
    EXPECT_EQ(req.Query("roomId"), "R1");
    EXPECT_EQ(req.Query("lotteryId"), "L1");
}

TEST_F(ChatRoomLotteryTest, PublishSendsTheStyledBodyAndReadsSuccess) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value success;
    success["isSuccess"] = true;
    Json::Value refused;
    refused["isSuccess"] = false;
    // The caller passes the time as text, while sentTime is the number that must appear in the
    // request body.
    struct Case {
        const char* name;
        std::string remainingTime;
        vktest::ServerReply reply;
        int sentTime;
        int code;
        std::string text;
    };
    // A reply with code 0 still fails with code 1 when isSuccess is false or missing, and the text
    // then comes from the client. A server refusal keeps its own code and text. An empty time and
    // "soon" both go out as 0, and "soon" is still published when the server agrees.
    const Case cases[] = {
        {"published", "30", Reply("0", success), 30, 0, ""},
        {"refused", "12", Reply("0", refused), 12, 1, "发布失败"},
        {"no answer flag", "", Reply("0", Json::Value(Json::objectValue)), 0, 1, "发布失败"},
        {"a time that is no number", "soon", Reply("0", success), 0, 0, ""},
        {"a server failure", "5", Reply("1001", Json::Value(), "busy"), 5, 1001, "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("POST", kPushPath, c.reply);
        // A fresh result for each row keeps the wait from ending on the previous answer.
        sessiontest::Result r;
        chat->PushLottery("R1", "L7", c.remainingTime, sessiontest::Into(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
        const auto req = LastTo(kPushPath);
        EXPECT_EQ(req.method, "POST");
        // The time is written as a bare number: "30" given as text appears as 30 without quotes.
        EXPECT_EQ(req.body, "{\n   \"lotteryId\" : \"L7\",\n   \"remainingTime\" : " + std::to_string(c.sentTime) +
                                ",\n   \"roomId\" : \"R1\"\n}\n");
        EXPECT_EQ(req.Header("Content-Type"), "application/json");
        // The room id travels in the JSON body, so it must not be repeated in the URL.
        EXPECT_FALSE(req.HasQuery("roomId"));
    }
}

TEST_F(ChatRoomLotteryTest, ViewerStateAndJoinHandTheirRecordOnEvenOnFailure) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value state;
    state["lotteryId"] = "L3";
    state["isCanLottery"] = 1;
    // The member is present but null, which is a different case from leaving it out.
    state["remainingTime"] = Json::Value();
    server.Route("GET", kViewerPath, Reply("0", state));
    int calls = 0;
    chat->QueryRoomDetailForViewer("R1", [&](int code, std::string, LiveDetailEx* detail) {
        // Counted before the assertions: a fatal one leaves just the callback, and the wait
        // outside must still end.
        ++calls;
        EXPECT_EQ(code, 0);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->lotteryId, "L3");
        EXPECT_EQ(detail->isCanLottery, 1);
        EXPECT_EQ(detail->remainingTime, 0);  // a null time counts 0
        // A count of 1 during the call shows that the service holds no reference beside the one it
        // hands over.
        EXPECT_EQ(detail->RefCount(), 1);
        detail->Release();  // the record's one reference is the callback's
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));

    Json::Value prize;
    prize["winningStatementId"] = "W1";
    prize["prizeId"] = "P1";
    prize["prizeName"] = "Pen";
    prize["prizeType"] = 1;
    prize["prizePicUrl"] = "pen.png";
    prize["prizeRemark"] = "blue";
    prize["isBroadcast"] = 1;
    // The refused row carries the full prize body, so its empty name proves that the record is not
    // filled from a refused reply. The HTTP 500 row has no service code of its own and is reported
    // as 3 with the network text.
    for (const auto& [reply, code, text, name] :
         {std::tuple{Reply("0", prize), 0, std::string(), std::string("Pen")},
          std::tuple{Reply("1001", prize, "over"), 1001, std::string("over"), std::string()},
          std::tuple{vktest::ServerReply::Status(500), 3, std::string("网络异常"), std::string()}}) {
        SCOPED_TRACE(code);
        server.Route("GET", kJoinPath, reply);
        calls = 0;
        chat->JoinRoomLottery("R1", "L3", [&](int got, std::string gotText, LiveRoomLottery* won) {
            ++calls;
            EXPECT_EQ(got, code);
            EXPECT_EQ(gotText, text);
            ASSERT_NE(won, nullptr);
            EXPECT_EQ(won->prizeName, name);
            // The failing rows expect the record's unset values, 0 and empty text, instead of
            // those in the prize.
            EXPECT_EQ(won->prizeType, code == 0 ? 1 : 0);
            EXPECT_EQ(won->isBroadcast, code == 0 ? 1 : 0);
            EXPECT_EQ(won->winningStatementId, code == 0 ? "W1" : "");
            // The record arrives on failure as well, so releasing it must not depend on the code.
            won->Release();
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
        const auto req = LastTo(kJoinPath);
        EXPECT_EQ(req.method, "GET");
        EXPECT_EQ(req.Query("lotteryId"), "L3");
    }
}

}  // namespace
}  // namespace chatroomtest
