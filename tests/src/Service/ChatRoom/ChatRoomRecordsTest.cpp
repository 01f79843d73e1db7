// The chat-room service's room records: the room-detail and live-list readers, the seat order's normalisation, the
// value texts of the room commands and the member-list lookups.
#include <gtest/gtest.h>
#include <json/value.h>

#include <functional>
#include <set>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomDetailByAnchor.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "base/WhenAllTask.h"

namespace {

// A reply of code 0 whose body is the JSON text `body`.
Json::Value ReplyWith(const std::string& body) {
    Json::Value reply;
    reply["code"] = "0";
    Json::Value parsed;
    // EXPECT and not ASSERT, since ASSERT returns without a value and so does not compile in a
    // function that returns one. A body that fails to parse is printed and the reply is still
    // handed back.
    EXPECT_TRUE(Im::ParseJsonText(body, parsed)) << body;
    reply["body"] = parsed;
    return reply;
}

// One row of the detail table: `body` goes through ReplyWith and ParseRoomDetail, `check` then
// looks at the parsed room, and `name` labels a failure through SCOPED_TRACE.
struct DetailCase {
    const char* name;
    std::string body;
    std::function<void(const ChatRoomDetail&)> check;
};

// Gives a seat as index:userId:devType:connectType, with ":hidden" added for a hidden one, so a
// failed comparison prints readable seats. "1:a:4:1" is place 1, user a, device type 4, connect
// type 1.
std::string SeatText(const VideoShowSeq& seat) {
    return std::to_string(seat.index) + ":" + seat.userId + ":" + std::to_string(seat.devType) + ":" +
           std::to_string(seat.connectType) + (seat.hide ? ":hidden" : "");
}

// Keeps the order of the vector, so comparing the texts checks where a seat stands as well as the
// index it carries.
std::vector<std::string> SeatTexts(const std::vector<VideoShowSeq>& seats) {
    std::vector<std::string> texts;
    for (const VideoShowSeq& seat : seats) texts.push_back(SeatText(seat));
    return texts;
}

// Each row parses into a fresh record, so a field missing from the body shows its default and not
// a value left by the row before.
TEST(ChatRoomRecordsTest, RoomDetailReadsEachFieldAsTheRoomExpects) {
    using Texts = std::vector<std::string>;
    const DetailCase cases[] = {
        {"an empty body: default report intervals, nobody muted, no discussion, no surplus", "{}",
         [](const ChatRoomDetail& r) {
             EXPECT_EQ(r.viewReportInterval, 300);
             EXPECT_EQ(r.anchorReportInterval, 60);
             EXPECT_FALSE(r.globalMute);
             EXPECT_FALSE(r.isMute);
             EXPECT_TRUE(r.anchorIn);
             EXPECT_FALSE(r.isForbidAsk);
             EXPECT_EQ(r.windowType, 1);
             // -1 stands for "none" here because 0 is a real value: a later row sends a surplus of
             // "0" and expects it kept. The same goes for discussStatus, where 0 is a running
             // discussion.
             EXPECT_EQ(r.surplusSec, -1);
             EXPECT_EQ(r.discussStatus, -1);
             EXPECT_EQ(r.teamSeq, -1);
             EXPECT_EQ(r.authorizeStatus, -1);
             EXPECT_EQ(r.secretType, 0);
             EXPECT_TRUE(r.isFree);
             EXPECT_EQ(r.payState, 0);
             EXPECT_EQ(r.roomId, "");
             EXPECT_TRUE(r.liveAnchor.userId.empty());
             EXPECT_TRUE(r.seats.empty());
             // The body is empty, so the 32 characters do not come from the reply; the parse makes
             // them itself.
             EXPECT_EQ(r.guid.size(), 32u);
         }},
        {"texts and numbers in either JSON kind",
         R"({"roomId":12,"roomName":"Maths","liveMode":"1","viewReportInterval":120,"anchorReportInterval":30,
             "askPrice":"5","askType":2,"status":"3","identity":"4","giftCount":"7","upCount":8,"nowPerson":"9",
             "platform":3,"statCode":"0","liveKind":"1","dataSource":"2","fileId":"F1","filePageNo":"4"})",
         [](const ChatRoomDetail& r) {
             EXPECT_EQ(r.roomId, "12");
             EXPECT_EQ(r.roomName, "Maths");
             EXPECT_EQ(r.liveMode, 1);
             EXPECT_EQ(r.viewReportInterval, 120);
             EXPECT_EQ(r.anchorReportInterval, 30);
             EXPECT_EQ(r.askPrice, 5);
             EXPECT_EQ(r.askType, 2);
             EXPECT_EQ(r.status, 3);
             EXPECT_EQ(r.identity, 4);
             EXPECT_EQ(r.giftCount, 7);
             EXPECT_EQ(r.upCount, 8);
             EXPECT_EQ(r.nowPerson, 9);
             // The detail keeps platform as text, so the number 3 becomes "3". The live list
             // further down keeps it as an integer and takes no text for it.
             EXPECT_EQ(r.platform, "3");
             EXPECT_EQ(r.liveKind, 1);
             EXPECT_EQ(r.dataSource, 2);
             EXPECT_EQ(r.fileId, "F1");
             EXPECT_EQ(r.filePageNo, 4);
         }},
        {"flags by their texts",
         R"({"globalMute":"0","anchorIn":"0","isForbidAsk":"1","isIdentity":"1","autoOnWallStatus":"0",
             "isMute":"0","isSchoolLive":true,"windowType":"1"})",
         [](const ChatRoomDetail& r) {
             EXPECT_FALSE(r.globalMute);
             EXPECT_FALSE(r.anchorIn);
             EXPECT_TRUE(r.isForbidAsk);
             EXPECT_TRUE(r.isIdentity);
             EXPECT_FALSE(r.autoOnWallStatus);
             EXPECT_FALSE(r.isMute);
             EXPECT_TRUE(r.isSchoolLive);
             // The window type is mapped, not copied: "1" gives 2, while "2" and a missing member
             // give 1.
             EXPECT_EQ(r.windowType, 2);
         }},
        {"mute flags set by any text but 0, a discussion of status 0 read as running",
         R"({"globalMute":"1","isMute":"true","discussStatus":"0","remainTime":"90000"})",
         [](const ChatRoomDetail& r) {
             EXPECT_TRUE(r.globalMute);
             // "true" mutes as "1" does, because the mute flags are tested against "0" and not for
             // one particular positive text. A missing flag leaves the room unmuted.
             EXPECT_TRUE(r.isMute);
             // Status 0 counts as a discussion, so remainTime is read. A test for a status above 0
             // would leave it at 0 and break this row.
             EXPECT_EQ(r.discussStatus, 0);
             EXPECT_EQ(r.remainTime, 90000);
         }},
        {"window type 2 and 0 give 1, a surplus of 0 stays", R"({"windowType":"2","surplusSec":"0"})",
         [](const ChatRoomDetail& r) {
             EXPECT_EQ(r.windowType, 1);
             EXPECT_EQ(r.surplusSec, 0);
         }},
        {"payment: fee type, paid, free minutes in milliseconds",
         R"({"feeType":1,"isPaid":1,"payFee":990,"freeTime":3,"luckyPoint":2,"allowAnswer":1,"joinTeam":0})",
         [](const ChatRoomDetail& r) {
             EXPECT_FALSE(r.isFree);
             // payState is not the isPaid number itself: isPaid 1 gives 2, and the empty body
             // gives 0.
             EXPECT_EQ(r.payState, 2);
             EXPECT_EQ(r.payFee, 990);
             // Minutes in the reply, milliseconds in the record: 3 * 60 * 1000 = 180000.
             EXPECT_EQ(r.freeTime, 180000);
             EXPECT_EQ(r.luckyPoint, 2);
             EXPECT_TRUE(r.allowAnswer);
             EXPECT_FALSE(r.joinTeam);
         }},
        {"no discussion: team fields stay unread",
         R"({"discussStatus":"-1","remainTime":"90000","teamId":"T1","teamSeq":"3"})",
         [](const ChatRoomDetail& r) {
             EXPECT_EQ(r.discussStatus, -1);
             // The body does carry 90000, "T1" and "3", but the status of -1 keeps them from being
             // read, so the three fields hold their defaults. The next row sends the same values
             // with status 1 and gets them.
             EXPECT_EQ(r.remainTime, 0);
             EXPECT_EQ(r.teamId, "");
             EXPECT_EQ(r.teamSeq, -1);
         }},
        {"a discussion reads them", R"({"discussStatus":"1","remainTime":"90000","teamId":"T1","teamSeq":"3"})",
         [](const ChatRoomDetail& r) {
             EXPECT_EQ(r.discussStatus, 1);
             EXPECT_EQ(r.remainTime, 90000);
             EXPECT_EQ(r.teamId, "T1");
             EXPECT_EQ(r.teamSeq, 3);
         }},
        {"anchors: the last current one is live, presence by flags",
         R"({"anchors":[{"anchorId":"a1","anchorName":"A","anchorOrgName":"O","anchorPhoto":"p1",
             "isCurrentLiveAnchor":true},{"anchorId":"a2","isCurrentLiveAnchor":true},
             {"anchorId":"a3","isInRoom":true},{"anchorId":"a4"}],
             "assistants":[{"userId":"s1","userName":"S","empName":"E"}]})",
         [](const ChatRoomDetail& r) {
             // a1 and a2 both claim to be the current anchor, and the later one replaces the
             // earlier.
             EXPECT_EQ(r.liveAnchor.userId, "a2");
             // The checks below call front() and index the lists, which is undefined on an empty
             // one, so the sizes are asserted first. A failed ASSERT leaves this lambda, not the
             // whole test.
             ASSERT_EQ(r.anchors.size(), 4u);
             std::vector<int> status;
             for (const PreparePlayUser& a : r.anchors) status.push_back(a.status);
             // 1 is a current live anchor, 2 one that is in the room, 4 one with neither flag. a1
             // keeps status 1 although a2 ended up as liveAnchor.
             EXPECT_EQ(status, (std::vector<int>{1, 1, 2, 4}));
             EXPECT_EQ(r.anchors.front().orgName, "O");
             EXPECT_EQ(r.anchors.front().userPhoto, "p1");
             ASSERT_EQ(r.assistants.size(), 1u);
             // An assistant's orgName is filled from empName, while an anchor's comes from
             // anchorOrgName.
             EXPECT_EQ(r.assistants[0].orgName, "E");
         }},
        {"seats of a layout array, normalised",
         R"({"liveMode":"0","windowLayout":"[{\"userId\":\"v\",\"videoType\":\"camera\",\"connectType\":\"0\",\"index\":3},
             {\"userId\":\"a\",\"videoType\":\"shareScreen\",\"connectType\":\"1\",\"index\":2},
             {\"userId\":\"b\",\"videoType\":\"other\",\"connectType\":\"2\",\"index\":1,\"hide\":true}]"})",
         [](const ChatRoomDetail& r) {
             // a is connected and visible and goes first, v is visible but unconnected, and b
             // comes last because being hidden outweighs its connect type. b also shows two
             // fallbacks: the video type "other" reads as camera (1), and the unknown connect type
             // "2" reads as 1 with liveMode "0". The next row has liveMode "1" and gets 0 for the
             // same text.
             EXPECT_EQ(SeatTexts(r.seats), (Texts{"1:a:4:1", "2:v:1:0", "3:b:1:1:hidden"}));
         }},
        {"an unknown connect type in a sound-only room counts 0",
         R"({"liveMode":"1","windowLayout":"[{\"userId\":\"b\",\"videoType\":\"0\",\"connectType\":\"2\",\"index\":1}]"})",
         [](const ChatRoomDetail& r) { EXPECT_EQ(SeatTexts(r.seats), (Texts{"1:b:1:0"})); }},
        {"a layout object reads its seqs",
         R"({"windowLayout":"{\"seqs\":[{\"userId\":\"a\",\"videoType\":\"camera\",\"connectType\":\"1\",\"index\":5}]}"})",
         [](const ChatRoomDetail& r) { EXPECT_EQ(SeatTexts(r.seats), (Texts{"1:a:1:1"})); }},
        {"an empty layout array, broken layout text or a layout of another shape: no seats", R"({"windowLayout":"[]"})",
         [](const ChatRoomDetail& r) { EXPECT_TRUE(r.seats.empty()); }},
        {"broken layout text", R"({"windowLayout":"[{\"userId\""})",
         [](const ChatRoomDetail& r) { EXPECT_TRUE(r.seats.empty()); }},
        {"a layout number", R"({"windowLayout":"17"})", [](const ChatRoomDetail& r) { EXPECT_TRUE(r.seats.empty()); }},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* room = new ChatRoomDetail;
        // Asserted, because the row's checks mean nothing on a record whose parse failed.
        ASSERT_TRUE(ChatRoomService::ParseRoomDetail(ReplyWith(c.body), *room));
        c.check(*room);
        room->Release();
    }
}

TEST(ChatRoomRecordsTest, EachParseMakesANewStayId) {
    const Json::Value reply = ReplyWith(R"({"roomId":"R1"})");
    std::set<std::string> guids;
    for (int i = 0; i < 2; ++i) {
        auto* room = new ChatRoomDetail;
        ASSERT_TRUE(ChatRoomService::ParseRoomDetail(reply, *room));
        guids.insert(room->guid);
        room->Release();
    }
    // The set drops duplicates, so a size of 2 proves that two parses of the same reply gave
    // different ids.
    EXPECT_EQ(guids.size(), 2u);
}

TEST(ChatRoomRecordsTest, AMemberOfTheWrongKindFailsTheDetailWithCodeSix) {
    // An object where a text belongs, an object where an array belongs, a text that is no number,
    // and a text where a boolean belongs. The last sits inside an anchor, so one bad list entry
    // fails the whole detail.
    for (const char* body : {R"({"roomName":{"x":1}})", R"({"anchors":{"a":1}})", R"({"viewReportInterval":"x"})",
                             R"({"anchors":[{"isInRoom":"yes"}]})"}) {
        SCOPED_TRACE(body);
        auto* room = new ChatRoomDetail;
        EXPECT_FALSE(ChatRoomService::ParseRoomDetail(ReplyWith(body), *room));
        int code = -1;
        std::string text;
        // The count of 1 lets a single report finish the join. The callback writes to locals by
        // reference and the checks follow straight after the step, so it has to have run by the
        // time ReadRoomDetail returns.
        auto join = WhenAllTask::Create(1, [&](int c, std::string t) {
            code = c;
            text = std::move(t);
        });
        // Code 0 says the request itself went well, so the 6 checked below can come only from
        // reading the body.
        ChatRoomService::ReadRoomDetail(0, "", ReplyWith(body), room, join);
        EXPECT_EQ(code, 6);
        EXPECT_EQ(text, "json格式错误");
        room->Release();
    }
}

// Counts below zero fail the detail as a member of the wrong kind does; seconds where -1 means "none" read any
// negative value as none; a negative start time fails the live list.
TEST(ChatRoomRecordsTest, ValuesOutOfTheirRangeFailTheReadOrReadAsNone) {
    // The range is checked after conversion, so "-3" as text and -3 as a number fail alike.
    for (const char* body : {R"({"giftCount":"-3"})", R"({"nowPerson":"-1"})", R"({"giftCount":-3})"}) {
        SCOPED_TRACE(body);
        auto* room = new ChatRoomDetail;
        EXPECT_FALSE(ChatRoomService::ParseRoomDetail(ReplyWith(body), *room));
        room->Release();
    }
    // An empty text reads as none too, whereas a text such as "x" fails the detail for
    // viewReportInterval above.
    for (const char* surplus : {R"({"surplusSec":"-5"})", R"({"surplusSec":-1})", R"({"surplusSec":""})"}) {
        SCOPED_TRACE(surplus);
        auto* room = new ChatRoomDetail;
        ASSERT_TRUE(ChatRoomService::ParseRoomDetail(ReplyWith(surplus), *room));
        EXPECT_EQ(room->surplusSec, -1);
        room->Release();
    }
    std::vector<ChatRoomDetailByAnchor*> rooms;
    EXPECT_FALSE(ChatRoomService::ParseLiveRoomList(
        ReplyWith(R"({"roomArr":[{"roomId":"R1","startTime":1},{"roomId":"R2","startTime":-1}]})"), rooms));
    // R1 is well formed, yet it is not handed over once R2 fails: the list comes back whole or not
    // at all, and a caller has no rooms to release after a failure.
    EXPECT_TRUE(rooms.empty());
}

TEST(ChatRoomRecordsTest, DetailStepReportsFailuresAndLeavesTheRecord) {
    auto* room = new ChatRoomDetail;
    // A marker value that would be lost if the step wrote to the record in spite of the error.
    room->roomName = "kept";
    int code = -1;
    std::string text;
    auto join = WhenAllTask::Create(1, [&](int c, std::string t) {
        code = c;
        text = std::move(t);
    });
    // A non-zero code and its text reach the join unchanged. The null JSON body is not reported as
    // a format error, which would have given code 6.
    ChatRoomService::ReadRoomDetail(3, "网络异常，请稍后重试", Json::Value(), room, join);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(text, "网络异常，请稍后重试");
    EXPECT_EQ(room->roomName, "kept");
    room->Release();
}

TEST(ChatRoomRecordsTest, LiveListReadsRoomsWithTheirAnchors) {
    const Json::Value reply = ReplyWith(R"({"roomArr":[
        {"roomId":"R1","roomName":"One","appId":"A","roomPic":"p","startTime":1700000000123,"playbName":"pb",
         "status":"2","liveMode":"1","isBankrupt":1,"orgFullPath":"/o","orgFullPathCn":"/组织","platform":3,
         "anchors":[{"anchorId":"a1","isCurrentLiveAnchor":true},{"anchorId":"a2","isInRoom":true}]},
        {"roomId":"R2","platform":"3"},
        {"roomId":"R3","platform":1099511627776},
        {"roomId":"R4","platform":2.5}]})");
    std::vector<ChatRoomDetailByAnchor*> rooms;
    ASSERT_TRUE(ChatRoomService::ParseLiveRoomList(reply, rooms));
    ASSERT_EQ(rooms.size(), 4u);
    const ChatRoomDetailByAnchor& one = *rooms[0];
    EXPECT_EQ(one.roomName, "One");
    EXPECT_EQ(one.appId, "A");
    // The value needs more than 32 bits, so a narrower field or conversion would show up here.
    EXPECT_EQ(one.startTime, 1700000000123);
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(one.liveMode, 1);
    EXPECT_TRUE(one.isBankrupt);
    EXPECT_EQ(one.orgFullPathCn, "/组织");
    EXPECT_EQ(one.platform, 3);
    EXPECT_EQ(one.firstAnchorId, "a1");
    ASSERT_EQ(one.anchors.size(), 2u);
    EXPECT_EQ(one.anchors.back().status, 2);
    EXPECT_EQ(rooms[1]->platform, 1);  // a text is no 32-bit integer
    // 1099511627776 is 2 to the power of 40. A platform that does not fit falls back to 1 and does
    // not fail the list, unlike a bad startTime.
    EXPECT_EQ(rooms[2]->platform, 1);  // nor is a number beyond 32 bits
    EXPECT_EQ(rooms[3]->platform, 1);
    EXPECT_EQ(rooms[1]->firstAnchorId, "");
    // On success the rooms belong to the caller, who releases them one by one.
    for (ChatRoomDetailByAnchor* room : rooms) room->Release();

    std::vector<ChatRoomDetailByAnchor*> none;
    // A missing roomArr is a valid reply with no rooms, so the result is true with an empty list.
    EXPECT_TRUE(ChatRoomService::ParseLiveRoomList(ReplyWith("{}"), none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(
        ChatRoomService::ParseLiveRoomList(ReplyWith(R"({"roomArr":[{"roomId":"R1"},{"startTime":"x"}]})"), none));
    EXPECT_TRUE(none.empty());
}

TEST(ChatRoomRecordsTest, SortSeqsOrdersConnectedFirstAndVisibleBeforeHidden) {
    using Texts = std::vector<std::string>;
    // The seat initialisers run index, devType, connectType, userId, hide; `sorted` uses the
    // SeatText form, where userId comes second.
    struct Case {
        const char* name;
        std::vector<VideoShowSeq> seats;
        Texts sorted;
    };
    // Two seats are equal when user, device type and connect type match; index and hide do not
    // count. In the second row the hidden a therefore folds into the visible one before it, while
    // the a with device type 4 stays. Only neighbours are compared, so a, b, a keeps both. A
    // connect type of -1 sorts as unconnected but is not rewritten.
    const Case cases[] = {
        {"connected first, hidden last",
         {{3, 1, 0, "a", false}, {2, 1, 1, "b", false}, {1, 1, 0, "c", true}},
         {"1:b:1:1", "2:a:1:0", "3:c:1:0:hidden"}},
        {"adjacent equal seats collapse into the first",
         {{1, 1, 1, "a", false}, {2, 1, 1, "a", true}, {3, 4, 1, "a", false}},
         {"1:a:1:1", "2:a:4:1"}},
        {"equal seats apart both stay",
         {{1, 1, 1, "a", false}, {2, 1, 1, "b", false}, {3, 1, 1, "a", false}},
         {"1:a:1:1", "2:b:1:1", "3:a:1:1"}},
        {"places renumbered from 1", {{7, 1, 1, "a", false}, {9, 1, 1, "b", false}}, {"1:a:1:1", "2:b:1:1"}},
        {"unknown connect types count with the unconnected",
         {{1, 1, -1, "a", false}, {2, 1, 1, "b", false}},
         {"1:b:1:1", "2:a:1:-1"}},
        {"no seats", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SortSeqs works in place and the table is const, so it gets a copy.
        std::vector<VideoShowSeq> seats = c.seats;
        ChatRoomService::SortSeqs(seats);
        EXPECT_EQ(SeatTexts(seats), c.sorted);
    }
}

TEST(ChatRoomRecordsTest, ValueTextsOfTheRoomCommands) {
    EXPECT_EQ(ChatRoomService::ParseApplyType("anchorApply"), Type_AnchorApply);
    EXPECT_EQ(ChatRoomService::ParseApplyType("viewerApply"), Type_ViewerApply);
    EXPECT_EQ(ChatRoomService::ParseApplyType("viewerInvited"), Type_ViewerInvited);
    // The match is on the exact text, case included, and 0 is the answer for an unknown type.
    for (const char* other : {"", "AnchorApply", "viewer"}) EXPECT_EQ(ChatRoomService::ParseApplyType(other), 0);

    EXPECT_EQ(ChatRoomService::ParseConnectType("0"), 0);
    EXPECT_EQ(ChatRoomService::ParseConnectType("1"), 1);
    // -1 keeps an unknown text apart from a real "0". "01" shows that the text is compared and not
    // converted to a number.
    for (const char* other : {"", "2", "01", "true"}) EXPECT_EQ(ChatRoomService::ParseConnectType(other), -1);

    EXPECT_EQ(ChatRoomService::ParseVideoType("shareScreen"), AV_DEV_REMOTE_SHARE);
    // Whatever is not "shareScreen" counts as a camera, the empty text included, so this parser
    // has no failure value.
    for (const char* other : {"camera", "", "screen", "0"}) {
        EXPECT_EQ(ChatRoomService::ParseVideoType(other), AV_DEV_REMOTE_CAMERA);
    }

    // Several device types share one text, so the way back loses detail: 8 becomes "shareScreen",
    // which ParseVideoType reads as AV_DEV_REMOTE_SHARE. Types with no text of their own give an
    // empty one.
    const std::pair<int, const char*> texts[] = {{1, "camera"},
                                                 {2, "camera"},
                                                 {4096, "camera"},
                                                 {4, "shareScreen"},
                                                 {8, "shareScreen"},
                                                 {16, "shareScreen"},
                                                 {32, "shareScreen"},
                                                 {256, "shareScreen"},
                                                 {0, ""},
                                                 {64, ""},
                                                 {128, ""},
                                                 {1024, ""}};
    for (const auto& [type, text] : texts) {
        EXPECT_EQ(ChatRoomService::VideoTypeText(static_cast<AvDevType>(type)), text) << type;
    }
}

TEST(ChatRoomRecordsTest, MemberListLookupsMatchWholeIds) {
    // Opened before the service is created and, as a local, closed after the Release at the end of
    // the test.
    ModuleManager::TestScope scope;
    ChatRoomService* chat = ChatRoomService::Create();
    // The two entries for A are not neighbours, so a removal that stopped at the first match would
    // leave two users instead of one.
    std::vector<PreparePlayUser> users = {{"A", "first", ""}, {"B", "", ""}, {"A", "second", ""}};
    chat->RemoveFromVector(users, "A");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].userId, "B");
    EXPECT_EQ(chat->FindInVector(users, "B"), users.begin());
    // Ids are case-sensitive, and a miss is reported as end(), which a caller must test for before
    // dereferencing.
    EXPECT_EQ(chat->FindInVector(users, "b"), users.end());

    // "AB" begins with "A", so a prefix match would wrongly remove it below. The two A entries
    // differ in name to show that the lookup returns the first.
    std::list<PreparePlayUser> list = {{"A", "first", ""}, {"AB", "", ""}, {"A", "second", ""}};
    EXPECT_EQ(chat->FindInList(list, "A")->userName, "first");
    EXPECT_EQ(chat->FindInList(list, "C"), list.end());
    chat->RemoveFromList(list, "A");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().userId, "AB");
    chat->Release();
}

}  // namespace
