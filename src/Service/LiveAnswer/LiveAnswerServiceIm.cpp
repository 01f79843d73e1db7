// The live quiz's IM steps: the six senders, the handler of the steps the room's staff send, and the merge of a
// question with its statistics.
#include <algorithm>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RoomSenders.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImSender.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/LiveAnswer/LiveAnswerJson.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Util/Log.h"

namespace {

// Carries the quiz steps over IM in both directions and joins a question with its statistics. The
// senders check their input, build a JSON payload and pass it to SendStep, addressed to one peer
// or to the room. Handle takes the opposite way: it tests the action, the room, the quiz type and
// the sender in that order, then updates the room and fires the matching event. The sponsor's
// steps pass only once the room has a recorded sponsor, set by a start handled here or by a
// request. The cached description supplies the question count, so senders that need it send
// nothing before it arrives.
constexpr char kTag[] = "LiveAnswer";
constexpr char kLogNoInfo[] = "get live info error";
constexpr char kLogRefused[] = "quiz step %s from %s refused: the sender may not send it";
constexpr char kLogOrderDiffers[] = "question and answerResult order is diffrent";

constexpr char kActionStart[] = "5000";
constexpr char kActionPushQue[] = "5001";
constexpr char kActionQueAnswer[] = "5002";
constexpr char kActionRank[] = "5003";
constexpr char kActionNextQue[] = "5004";
constexpr char kActionCompeteRank[] = "5005";

constexpr char kKeyRoomId[] = "RoomId";
constexpr char kKeyContent[] = "Content";
constexpr char kKeyNickName[] = "NickName";
constexpr char kKeyHeadUrl[] = "HeadUrl";
constexpr char kKeyCompany[] = "Company";
constexpr char kKeyActivityName[] = "activityName";
constexpr char kKeyPriceType[] = "priceType";
constexpr char kKeyPriceContent[] = "priceContent";
constexpr char kKeySponsor[] = "sponsorAnswerUser";
constexpr char kPriceTypeRice[] = "1";

constexpr int kFirstSort = 1;

// Decides what Handle consumes: an action outside this list is answered with false and has no
// effect here.
bool IsQuizAction(const std::string& action) {
    for (const char* known :
         {kActionStart, kActionPushQue, kActionQueAnswer, kActionRank, kActionNextQue, kActionCompeteRank}) {
        if (action == known) return true;
    }
    return false;
}

// A payload that is a text, a number or an array is replaced by an empty object, so the readers
// find missing members and use their defaults. The static object keeps the returned reference
// valid.
const Json::Value& ObjectOrEmpty(const Json::Value& value) {
    static const Json::Value kEmpty(Json::objectValue);
    return value.isObject() ? value : kEmpty;
}

// Whether `member` is an assistant of `room`: listed among its assistants, or the user itself as one.
bool IsAssistant(const ChatRoomDetail& room, const std::string& member, const std::string& ownUserId) {
    // Without this test an empty sender would equal the user's own id when there is no session,
    // since OwnUserId is then empty too.
    if (member.empty()) return false;
    if (std::any_of(room.assistants.begin(), room.assistants.end(),
                    [&member](const PreparePlayUser& user) { return user.userId == member; })) {
        return true;
    }
    // Covers the user's own steps when the assistants' list does not contain the user.
    return member == ownUserId && room.identity == Member_RoomAdmin;
}

}  // namespace

// ----- senders

void LiveAnswerService::SendStep(Im::MsgSendInfo& to, const std::string& roomId, const char* userAction,
                                 const Json::Value& payload) {
    if (im_ == nullptr) return;
    Json::Value header(Json::objectValue);
    // The receiving side's Handle compares this id with its current room and ignores the step when
    // they differ.
    header[kKeyRoomId] = roomId;
    header[kKeyContent] = "";
    header[kKeyNickName] = "";
    header[kKeyHeadUrl] = "";
    header[kKeyCompany] = "";
    // The payload travels as one line of JSON text, not as a nested object.
    im_->SendCustomMsg(to, header, userAction, Im::CompactJson(payload) + "\n", nullptr);
}

namespace {

Im::MsgSendInfo ToPeer(const std::string& peerId, const std::string& roomId) {
    Im::MsgSendInfo to;
    auto* peer = new Im::ConvSingle(peerId, roomId);
    // The reference from `new` is given back only after `to` has the conversation; releasing it
    // earlier could destroy the conversation before it is set.
    to.SetConversation(peer);
    peer->Release();
    return to;
}

}  // namespace

void LiveAnswerService::SendStartAnswerMsg(std::string roomId, std::string peerId) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (info_ == nullptr) {
        VKLOG_INFO(kTag, kLogNoInfo);
        return;
    }
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    Json::Value payload(Json::objectValue);
    payload[kKeyActivityName] = info_->activityName;
    payload[kKeyPriceType] = kPriceTypeRice;
    payload[kKeyPriceContent] = info_->priceContent;
    // Without a current room the sponsor goes out as an empty text. A receiver running Handle does
    // not depend on it, because it records the sender as sponsor.
    payload[kKeySponsor] = room ? room->sponsorAnswerUser : std::string();
    Im::MsgSendInfo to = ToPeer(peerId, roomId);
    SendStep(to, roomId, kActionStart, payload);
}

void LiveAnswerService::SendPushQueMsg(std::string roomId, std::string peerId, QueUnit* question) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The description is needed as well as the question, because the payload carries the quiz's
    // question count.
    if (info_ == nullptr || question == nullptr) {
        VKLOG_INFO(kTag, kLogNoInfo);
        return;
    }
    Im::MsgSendInfo to = ToPeer(peerId, roomId);
    SendStep(to, roomId, kActionPushQue, LiveAnswerJson::WriteQuestionIm(*question, info_->questionCount));
}

void LiveAnswerService::SendNextQueMsg(std::string roomId, QueUnit* question) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (info_ == nullptr || question == nullptr) {
        VKLOG_INFO(kTag, kLogNoInfo);
        return;
    }
    // Addressed to the room instead of one peer; the payload has the same form as in
    // SendPushQueMsg.
    Im::MsgSendInfo to(roomId);
    SendStep(to, roomId, kActionNextQue, LiveAnswerJson::WriteQuestionIm(*question, info_->questionCount));
}

void LiveAnswerService::SendQueAnswerMsg(std::string roomId, std::string peerId, AnswerResultEx* result) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (info_ == nullptr || result == nullptr) {
        VKLOG_INFO(kTag, kLogNoInfo);
        return;
    }
    Im::MsgSendInfo to = ToPeer(peerId, roomId);
    SendStep(to, roomId, kActionQueAnswer, LiveAnswerJson::WriteAnswerIm(*result, info_->questionCount));
}

void LiveAnswerService::SendRankMsg(std::string roomId, std::string peerId, RankInfo* rank) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The description is not required here, as the payload is built from the list alone.
    if (rank == nullptr) return;
    Im::MsgSendInfo to = ToPeer(peerId, roomId);
    SendStep(to, roomId, kActionRank, LiveAnswerJson::WriteRank(*rank));
}

void LiveAnswerService::SendCompeteRankMsg(std::string roomId, RankInfo* rank) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (rank == nullptr) return;
    Im::MsgSendInfo to(roomId);
    SendStep(to, roomId, kActionCompeteRank, LiveAnswerJson::WriteRank(*rank));
}

// ----- received steps

bool LiveAnswerService::StepAllowed(const std::string& action, const ChatRoomDetail& room,
                                    const std::string& member) const {
    // An empty sender must fail first: while no sponsor is recorded, it would equal the empty
    // sponsorAnswerUser in the comparison below.
    if (member.empty()) return false;
    // The quiz's start names its sponsor: an assistant, while the quiz has none or it is that assistant.
    if (action == kActionStart) {
        // Once assistant A is the sponsor, a repeated start from A passes and a start from
        // assistant B is refused, so a later start cannot take the quiz over.
        return IsAssistant(room, member, OwnUserId()) &&
               (room.sponsorAnswerUser.empty() || room.sponsorAnswerUser == member);
    }
    // The steps for the live anchor come from the sponsor alone.
    if (action == kActionPushQue || action == kActionQueAnswer || action == kActionRank) {
        return member == room.sponsorAnswerUser;
    }
    // Handle has already dropped other actions, so only the room-wide steps 5004 and 5005 get
    // here.
    return IsRoomStaff(room, member, OwnUserId());
}

// True means the step is consumed, also when it was refused or did not read; false is returned
// only for actions that are not quiz steps.
bool LiveAnswerService::Handle(const Json::Value&, const Im::TxCustomMsg& msg, bool outgoing) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const std::string& action = msg.userAction;
    if (!IsQuizAction(action)) return false;
    // Steps of another room, outside a room or in a competition room are consumed without effect.
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (room == nullptr || room->roomId != msg.RoomId || room->answerType != kPassQuiz) return true;
    const std::string member = Im::MemberOf(msg, outgoing);
    if (!StepAllowed(action, *room, member)) {
        VKLOG_WARN(kTag, kLogRefused, action.c_str(),
                   msg.rawSender.empty() ? msg.sender.c_str() : msg.rawSender.c_str());
        return true;
    }
    const Json::Value& payload = ObjectOrEmpty(msg.actionParamValue);
    if (action == kActionStart) {
        // The sponsor is the one who sent the start, whatever the message says.
        room->sponsorAnswerUser = member;
        // Fired after the sponsor is recorded, so subscribers that read the room see the new one.
        // Missing texts arrive empty.
        OnStartAnswer(LiveAnswerJson::Text(payload, kKeyActivityName), LiveAnswerJson::Text(payload, kKeyPriceContent));
    } else if (action == kActionPushQue || action == kActionNextQue) {
        QueUnitEx* question = LiveAnswerJson::ReadQueUnitEx(payload);
        // A record that does not read, for example one with a negative count, ends here before the
        // room's status is touched.
        if (question == nullptr) return true;
        // Only the sponsor's push with sort 1 starts the quiz; sort 2 or a next-question step
        // leaves the status alone. This has to come before the event, since FireRecord releases
        // the question.
        if (action == kActionPushQue && question->sort == kFirstSort) room->answerStatus = kRoomQuizRunning;
        FireRecord(action == kActionPushQue ? OnPushQue : OnNextQue, question);
    } else if (action == kActionQueAnswer) {
        FireRecord(OnQueAnswer, LiveAnswerJson::ReadAnswerResultEx(payload));
    } else {
        // Only the two list steps are left here. They share one payload form and differ just in
        // the event they fire.
        FireRecord(action == kActionRank ? OnRank : OnCompeteRank, LiveAnswerJson::ReadRankInfo(payload));
    }
    return true;
}

// ----- merge

AnswerResultEx* LiveAnswerService::MergeAnswerResultInfo(AnswerResult* result) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Null is the answer when there is nothing to merge or the cached description does not know
    // the question; nothing has been allocated by then.
    if (result == nullptr || info_ == nullptr) return nullptr;
    const QueUnit* question = info_->FindQuestion(result->questionId);
    if (question == nullptr) return nullptr;
    auto* merged = new AnswerResultEx;
    merged->questionId = result->questionId;
    merged->correctCount = result->correctCount;
    merged->errorCount = result->errorCount;
    merged->questionName = question->questionName;
    merged->questionType = question->questionType;
    merged->sort = question->sort;
    merged->answerTimes = question->answerTimes;
    merged->questionScore = question->questionScore;
    merged->total = info_->questionCount;
    // Options pair by position; an option the statistics lack counts 0.
    for (size_t i = 0; i < question->options.size(); ++i) {
        // The question's list sets the length: with three options and two statistics the third
        // keeps 0, and statistics beyond the question's options are left out.
        const QueOption& option = question->options[i];
        AnswerOptionEx paired;
        paired.optionId = option.optionId;
        paired.optionContent = option.optionContent;
        paired.isCorrect = option.isCorrect;
        if (i < result->options.size()) {
            paired.answerNum = result->options[i].answerNum;
            // A differing id is only logged; the count stays with the option at the same position.
            if (result->options[i].optionId != option.optionId) VKLOG_ERROR(kTag, kLogOrderDiffers);
        }
        merged->options.push_back(std::move(paired));
    }
    // The new record belongs to the caller, who must release it; the service keeps no reference.
    return merged;
}
