// The chat-room service's room lottery: the anchor lists and publishes the room's lotteries, a viewer reads the
// room's lottery and joins it, anyone lists the winners.
#include <json/value.h>

#include <memory>

#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/LiveDetailEx.h"
#include "Service/ChatRoom/LiveRoomLottery.h"
#include "Service/ChatRoom/LotteryItem.h"
#include "Service/ChatRoom/LotteryWinnerItem.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "base/StrUtil.h"

namespace {

constexpr const char* kPathLotteryList = "/learn/app/clientapi/live/room/lottery/queryLotteryList.do";
constexpr const char* kPathLotteryPush = "/learn/app/clientapi/live/room/lottery/lotteryPush.do";
constexpr const char* kPathLotteryWinning = "/learn/app/clientapi/live/room/lottery/queryLotteryWinning.do";
constexpr const char* kPathDetailForViewer = "/learn/app/clientapi/live/room/queryDetailForViewer.do";
constexpr const char* kPathJoinLottery = "/learn/app/clientapi/live/room/lottery/liveRoomLottery.do";

constexpr const char* kKeyData = "data";
constexpr const char* kKeyRoomId = "roomId";
constexpr const char* kKeyLotteryId = "lotteryId";
constexpr const char* kKeyLotteryName = "lotteryName";
constexpr const char* kKeyRemainingTime = "remainingTime";
constexpr const char* kKeyLotteryStatus = "lotteryStatus";
constexpr const char* kKeyIsSuccess = "isSuccess";
constexpr const char* kKeyUserName = "userName";
constexpr const char* kKeyPhoto = "photo";
constexpr const char* kKeyOrgName = "orgName";
constexpr const char* kKeyPrizeName = "prizeName";
constexpr const char* kKeyIsCanLottery = "isCanLottery";
constexpr const char* kKeyWinningStatementId = "winningStatementId";
constexpr const char* kKeyPrizeId = "prizeId";
constexpr const char* kKeyPrizeType = "prizeType";
constexpr const char* kKeyPrizePicUrl = "prizePicUrl";
constexpr const char* kKeyPrizeRemark = "prizeRemark";
constexpr const char* kKeyIsBroadcast = "isBroadcast";
constexpr const char* kTextPushFailed = "发布失败";
// This code is set here, not taken from the reply: it marks a publish request that was answered
// properly but with isSuccess false.
constexpr int kPushFailed = 1;

using RoomReply::Body;
using RoomReply::Read;
using RoomReply::Text;

// The body of the publish request: the styled layout (members sorted, three-blank indent, a final line feed).
std::string PushBody(const std::string& roomId, const std::string& lotteryId, int remainingTime) {
    Json::Value body(Json::objectValue);
    body[kKeyRoomId] = roomId;
    body[kKeyLotteryId] = lotteryId;
    body[kKeyRemainingTime] = remainingTime;
    return Im::StyledJson(body) + "\n";
}

// Reads each element of body "data" into a new record with its place as `index`; the list holds one reference per
// record. `fill` reads the fields of one element.
template <class Record, class Fill>
int ReadList(int code, const Json::Value& reply, std::vector<Record*>& list, Fill fill) {
    if (code != 0) return code;
    const bool read = Read([&] {
        const Json::Value& data = Body(reply)[kKeyData];
        // A null or empty "data" has size 0, so the loop doesn't run and the result is an empty
        // list with code 0, not an error.
        for (unsigned i = 0; i < data.size(); ++i) {
            auto record = std::make_unique<Record>();
            // The place is counted from zero and kept as text: "0" for the first element, "1" for
            // the second.
            record->index = std::to_string(i);
            fill(RoomReply::At(data, i), *record);
            // The record enters the list only after fill has finished. If reading an element
            // breaks off, the unique_ptr still owns that record and frees it, and the list holds
            // just the complete ones.
            list.push_back(record.release());
        }
    });
    if (read) return 0;
    // The list is all or nothing. If the third of three elements can't be read, the two records
    // already stored are released and the caller gets an empty list with kBadJson.
    for (Record* record : list) record->Release();
    list.clear();
    return RoomReply::kBadJson;
}

// Answers a list operation: (0, "", list) or (code, failure text, empty list), then releases the list.
template <class Record>
void AnswerList(const std::function<void(int, std::string, std::vector<Record*>&)>& cb, int code,
                const Json::Value& reply, std::vector<Record*>& list) {
    cb(code, code == 0 ? std::string() : RoomReply::ErrorText(code, reply), list);
    for (Record* record : list) record->Release();
    list.clear();
}

// Answers a single-record operation: the record's one reference passes to cb, on failure as a new empty record.
template <class Record, class Fill>
void AnswerRecord(const std::function<void(int, std::string, Record*)>& cb, int code, const Json::Value& reply,
                  Fill fill) {
    auto record = std::make_unique<Record>();
    // With a failed request the body is not read at all, and the record stays as constructed.
    if (code == 0 && !Read([&] { fill(Body(reply), *record); })) {
        // A read that broke off may have filled some fields already. The new record replaces that
        // one, so cb never sees a partly filled record together with an error.
        record = std::make_unique<Record>();
        code = RoomReply::kBadJson;
    }
    // Built after code may have become kBadJson, so the text fits the code that cb gets. The
    // record is still owned here and is given up only in the call itself.
    const std::string text = code == 0 ? std::string() : RoomReply::ErrorText(code, reply);
    cb(code, text, record.release());
}

}  // namespace

void ChatRoomService::QueryLotteryList(std::string roomId, Callback<std::vector<LotteryItem*>&> cb) {
    Request(kPathLotteryList, {{"roomId", roomId}}, Form::kGet,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::vector<LotteryItem*> list;
                // The result overwrites the request's code, so that AnswerList reports an
                // unreadable list as a failure instead of as an empty success.
                code = ReadList(code, reply, list, [](const Json::Value& element, LotteryItem& item) {
                    item.lotteryId = Text(element, kKeyLotteryId);
                    item.lotteryName = Text(element, kKeyLotteryName);
                    item.remainingTime = RoomReply::Int(element, kKeyRemainingTime);
                    item.lotteryStatus = RoomReply::Int(element, kKeyLotteryStatus);
                });
                AnswerList(cb, code, reply, list);
            });
}

// Publishes a lottery and answers in one of three ways: the failure code with its text, 0 with an
// empty text, or kPushFailed with a fixed text. The time arrives as text and is turned into a
// number before the request is made.
void ChatRoomService::PushLottery(std::string roomId, std::string lotteryId, std::string remainingTime,
                                  ResultCallback cb) {
    const std::string body = PushBody(roomId, lotteryId, base::TextToInt(remainingTime, 10));
    Request(
        kPathLotteryPush, {}, Form::kJsonBody,
        [cb = std::move(cb)](int code, const Json::Value& reply) {
            if (!cb) return;
            // Stays false unless the reply says otherwise, so success is reported only after
            // isSuccess was read as true.
            bool success = false;
            if (code == 0 && !Read([&] { success = RoomReply::Bool(Body(reply), kKeyIsSuccess); })) {
                code = RoomReply::kBadJson;
            }
            // The code has to be checked before the flag: after a failed request or read, success
            // is false as well, and the caller would get the general publish text in place of the
            // real error.
            if (code != 0) {
                cb(code, RoomReply::ErrorText(code, reply));
            } else if (success) {
                cb(0, std::string());
            } else {
                cb(kPushFailed, kTextPushFailed);
            }
        },
        body);
}

// Takes the same path as QueryLotteryList: ReadList fills the records, AnswerList lends them to cb
// and releases them. Winners are told apart by their index only, as no id is read.
void ChatRoomService::QueryLotteryWinning(std::string roomId, std::string lotteryId,
                                          Callback<std::vector<LotteryWinnerItem*>&> cb) {
    Request(kPathLotteryWinning, {{"roomId", roomId}, {"lotteryId", lotteryId}}, Form::kGet,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::vector<LotteryWinnerItem*> list;
                code = ReadList(code, reply, list, [](const Json::Value& element, LotteryWinnerItem& item) {
                    item.userName = Text(element, kKeyUserName);
                    item.photo = Text(element, kKeyPhoto);
                    item.orgName = Text(element, kKeyOrgName);
                    item.prizeName = Text(element, kKeyPrizeName);
                });
                AnswerList(cb, code, reply, list);
            });
}

void ChatRoomService::QueryRoomDetailForViewer(std::string roomId, LotteryDetailCallback cb) {
    Request(kPathDetailForViewer, {{"roomId", roomId}}, Form::kGet,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                // The record type is deduced from the callback's pointer parameter, so the type
                // that fill takes must match it. The three fields are read in one go: if one can't
                // be read, cb gets a new LiveDetailEx with none of them set.
                AnswerRecord(cb, code, reply, [](const Json::Value& body, LiveDetailEx& detail) {
                    detail.lotteryId = Text(body, kKeyLotteryId);
                    detail.isCanLottery = RoomReply::Int(body, kKeyIsCanLottery);
                    // A null or missing time counts 0.
                    detail.remainingTime = RoomReply::Int(body, kKeyRemainingTime);
                });
            });
}

// Sends the join request and reads the prize from its reply. On failure cb still gets a
// LiveRoomLottery, newly made and unfilled, so only the code tells whether the prize fields mean
// anything.
void ChatRoomService::JoinRoomLottery(std::string roomId, std::string lotteryId, Callback<LiveRoomLottery*> cb) {
    Request(kPathJoinLottery, {{"roomId", roomId}, {"lotteryId", lotteryId}}, Form::kGet,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                // Without a callback the reply is ignored and no record is created, but the join
                // request has already been sent.
                if (!cb) return;
                AnswerRecord(cb, code, reply, [](const Json::Value& body, LiveRoomLottery& prize) {
                    prize.winningStatementId = Text(body, kKeyWinningStatementId);
                    prize.prizeId = Text(body, kKeyPrizeId);
                    prize.prizeName = Text(body, kKeyPrizeName);
                    prize.prizeType = RoomReply::Int(body, kKeyPrizeType);
                    prize.prizePicUrl = Text(body, kKeyPrizePicUrl);
                    prize.prizeRemark = Text(body, kKeyPrizeRemark);
                    prize.isBroadcast = RoomReply::Int(body, kKeyIsBroadcast);
                });
            });
}
