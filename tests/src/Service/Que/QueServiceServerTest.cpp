// The questionnaire service's room lists against the loopback platform server: the anchor's and the viewer's
// questionnaires with their times and rewards.
#include <gtest/gtest.h>

#include <ctime>

#include "Service/Que/AnchorQue.h"
#include "Service/Que/ViewerQue.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

constexpr const char* kAnchorQuePath = "/learn/app/clientapi/live/intg/anchor/list.do";
constexpr const char* kViewerQuePath = "/learn/app/clientapi/live/intg/viewer/list.do";

// Wraps the parsed text as the body's "data" member, where the list requests look for their items.
// Text that does not parse fails the test but still returns a body.
Json::Value Data(const char* json) {
    Json::Value body;
    EXPECT_TRUE(Im::ParseJsonText(json, body["data"]));
    return body;
}

// Gives the stamp in the process's own time zone, so the tests pass wherever they run. A tm counts
// years from 1900 and months from 0, so June 2020 is stored as 120 and 5; tm_isdst of -1 lets
// mktime decide about daylight saving time.
int64_t LocalStamp(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

class QueServiceTest : public ChatRoomServerTest {};

TEST_F(QueServiceTest, AnchorAndViewerListsReadTheirFields) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // One item serves both lists. Several numbers are given as text, which the service has to
    // convert, and the end time is empty, which must give 0.
    const char* item = R"([{"intgId":"q1","intgTitle":"Survey","intgAuthor":"A","isPush":true,"intgPic":"p",
        "intgType":"2","intgStartTime":"2020-06-19 10:30:00","intgEndTime":"","intgDesc":"d","intgStatus":"3",
        "amount":"12.99","rpCount":4,"rpMoney":"250"}])";
    server.Route("POST", kAnchorQuePath, Reply("0", Data(item)));
    server.Route("POST", kViewerQuePath, Reply("0", Data(item)));
    auto* que = Get<IQueService>();

    int calls = 0;
    que->GetAnchorQueList("R1", [&](int code, std::string text, const std::vector<AnchorQue*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text, "success");
        ASSERT_EQ(list.size(), 1u);
        const AnchorQue& q = *list[0];
        EXPECT_EQ(q.intgId, "q1");
        EXPECT_TRUE(q.isPush);
        EXPECT_EQ(q.intgType, 2);
        EXPECT_EQ(q.intgStartTime, LocalStamp(2020, 6, 19, 10, 30, 0));
        EXPECT_EQ(q.intgEndTime, 0);
        EXPECT_EQ(q.intgDesc, "d");
        EXPECT_EQ(q.amount, 12);
        EXPECT_EQ(q.rpCount, 4);
        EXPECT_EQ(q.rpMoney, 250);
    });
    que->GetViewerQueList("R1", [&](int code, std::string, const std::vector<ViewerQue*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        ASSERT_EQ(list.size(), 1u);
        const ViewerQue& q = *list[0];
        EXPECT_EQ(q.intgStatus, 3);
        EXPECT_EQ(q.amount, 12);  // fen, cut towards zero
        // The item does carry "d" in intgDesc, but the viewer list does not take that field over,
        // unlike the anchor list.
        EXPECT_EQ(q.intgDesc, "");
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 2; }));
    EXPECT_EQ(LastTo(kAnchorQuePath).Query("roomId"), "R1");

    server.Route("POST", kViewerQuePath, vktest::ServerReply::Status(500));
    int code = 0;
    std::string text;
    // Starts at 1 so that the 0 checked below must have been written by the callback.
    size_t size = 1;
    que->GetViewerQueList("R1", [&](int c, std::string t, const std::vector<ViewerQue*>& list) {
        code = c;
        text = std::move(t);
        size = list.size();
    });
    // Waiting for a code other than 0 works because a failure is expected here; a success would
    // leave this pump waiting until it gives up.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != 0; }));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(text, "failed");
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace chatroomtest
