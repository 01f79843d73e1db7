// The live quiz's steps inside the stream: the five senders, which the audio/video service puts into the user's own
// stream, and the reader of the steps received inside a played stream.
#include <exception>

#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RoomSenders.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/LiveAnswer/LiveAnswerJson.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

// Carries quiz steps as JSON objects that pair a numeric step code with a payload. Each sender
// builds its payload and passes it to SendStream, which wraps it and hands the text to av_. In the
// other direction OnLiveStreamNotify parses the text, drops it unless the room's quiz kind, the
// user's role and the stream's owner fit, and then branches on the code to update the room and
// notify listeners. Only the codes 1000 to 1003 are acted on there; the team and score codes are
// sent but have no branch in the reader.
constexpr char kTag[] = "LiveAnswer";
constexpr char kLogRecv[] = "LiveAnswer recv:%s";
constexpr char kLogRecvDecoded[] = "LiveAnswer recv decode:%s";
constexpr char kLogBadJson[] = "live Answer json format err";
constexpr char kLogSponsorRefused[] = "LiveAnswer: stream start names %s, who is no staff of the room: not recorded";
constexpr char kLogNotLiveStream[] = "LiveAnswer: step in stream '%s' of '%s', not the live anchor's: ignored";

constexpr char kKeyUserAction[] = "userAction";
constexpr char kKeyActionParam[] = "actionParam";
constexpr char kKeyActivityName[] = "activityName";
constexpr char kKeyPriceType[] = "priceType";
constexpr char kKeyPriceContent[] = "priceContent";
constexpr char kKeySponsor[] = "sponsorAnswerUser";

// Step codes by quiz kind.
constexpr int kCodeStart = 1000;
constexpr int kCodePushQue = 1001;
constexpr int kCodeQueAnswer = 1002;
constexpr int kCodeRank = 1003;
constexpr int kCodeTeamPushQue = 1010;
constexpr int kCodeTeamQueAnswer = 1011;
constexpr int kCodeTeamStop = 1012;
constexpr int kCodeScorePushQue = 1020;
constexpr int kCodeScoreQueAnswer = 1021;
constexpr int kCodeScoreStop = 1022;

constexpr int kFirstSort = 1;

// Every kind that is neither pass nor team falls to `other`. Starting a question thus sends 1001
// for a pass quiz, 1010 for a team quiz and 1020 for any remaining value.
int ByQuizKind(int answerType, int pass, int team, int other) {
    if (answerType == ILiveAnswer::kPassQuiz) return pass;
    return answerType == ILiveAnswer::kTeamQuiz ? team : other;
}

// `text` as a JSON object; false when it is no JSON object.
bool ParseObject(const std::string& text, Json::Value& out) {
    // Turns a throw from the parser into a plain false. False says nothing about `out`: text such
    // as [1] is valid JSON and still fails the object test.
    try {
        return Im::ParseJsonText(text, out) && out.isObject();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ----- senders

void LiveAnswerService::SendStream(int code, const Json::Value& param) {
    if (av_ == nullptr) return;
    Json::Value message(Json::objectValue);
    message[kKeyUserAction] = code;
    message[kKeyActionParam] = param;
    // The newline is added after the JSON text, so it ends the message and is no part of the
    // object.
    av_->SendLiveAnswerStream(Im::CompactJson(message) + "\n");
}

void LiveAnswerService::SendStartAnswerStream() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (info_ == nullptr) return;
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    Json::Value payload(Json::objectValue);
    payload[kKeyActivityName] = info_->activityName;
    payload[kKeyPriceType] = info_->priceType;
    payload[kKeyPriceContent] = info_->priceContent;
    // Without a current room the start step still goes out, with an empty sponsor.
    payload[kKeySponsor] = room ? room->sponsorAnswerUser : std::string();
    SendStream(kCodeStart, payload);
}

void LiveAnswerService::SendPushQueStream(QueUnit* question, int answerType) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (info_ == nullptr || question == nullptr) return;
    SendStream(ByQuizKind(answerType, kCodePushQue, kCodeTeamPushQue, kCodeScorePushQue),
               LiveAnswerJson::WriteQuestionStream(*question, info_->questionCount));
}

void LiveAnswerService::SendQueAnswerStream(AnswerResultEx* result, int answerType) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (result == nullptr) return;
    SendStream(ByQuizKind(answerType, kCodeQueAnswer, kCodeTeamQueAnswer, kCodeScoreQueAnswer),
               LiveAnswerJson::WriteAnswerStream(*result));
}

void LiveAnswerService::SendRankStream(RankInfo* rank) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (rank == nullptr) return;
    SendStream(kCodeRank, LiveAnswerJson::WriteRank(*rank));
}

void LiveAnswerService::SendStopAnswerStream(int answerType) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Only two stop codes exist here: a team quiz sends 1012, any other kind 1022.
    SendStream(answerType == kTeamQuiz ? kCodeTeamStop : kCodeScoreStop, Json::Value(""));
}

// ----- received steps

void LiveAnswerService::OnLiveStreamNotify(std::string text, std::string streamId, std::string ownerId) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTag, kLogRecv, text.c_str());
    Json::Value message;
    // The text may arrive plain or percent-escaped. Plain is tried first, because unescaping valid
    // JSON could change its content: a name holding "50%25" would become "50%". Text such as
    // %7B%7D fails the first try and is read as {} on the second.
    if (!ParseObject(text, message)) {
        const std::string decoded = base::Url::Unescape(text);
        VKLOG_INFO(kTag, kLogRecvDecoded, decoded.c_str());
        // Drops whatever the failed first parse left behind.
        message = Json::Value();
        if (!ParseObject(decoded, message)) {
            VKLOG_INFO(kTag, kLogBadJson);
            return;
        }
    }
    // Only pass quizzes, and only on the clients of the room's anchors and assistants.
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (room == nullptr || room->answerType != kPassQuiz) return;
    if (room->identity != Member_Anchor && room->identity != Member_RoomAdmin) return;
    // Steps count only inside the live anchor's stream: the staff also play a guest's stream on the mic-link.
    if (ownerId.empty() || ownerId != room->liveAnchor.userId) {
        VKLOG_WARN(kTag, kLogNotLiveStream, streamId.c_str(), ownerId.c_str());
        return;
    }

    const std::string code = LiveAnswerJson::Text(message, kKeyUserAction);
    const Json::Value& found = message[kKeyActionParam];
    // A payload that is missing or no object, like the string a stop step carries, is replaced by
    // the shared null value, so the readers below get either an object or null. Both are
    // references, so nothing is copied.
    const Json::Value& payload = found.isObject() ? found : Json::Value::nullSingleton();
    if (code == std::to_string(kCodeStart)) {
        // The stream names no sender: a sponsor is recorded only when it is staff of the room.
        const std::string sponsor = LiveAnswerJson::Text(payload, kKeySponsor);
        if (IsRoomStaff(*room, sponsor, OwnUserId())) {
            room->sponsorAnswerUser = sponsor;
        } else if (!sponsor.empty()) {
            VKLOG_WARN(kTag, kLogSponsorRefused, sponsor.c_str());
        }
        // Runs whether or not the sponsor was recorded; a refused sponsor leaves the room's
        // earlier value in place.
        OnStartAnswerStream(LiveAnswerJson::Text(payload, kKeyActivityName),
                            LiveAnswerJson::Text(payload, kKeyPriceContent));
    } else if (code == std::to_string(kCodePushQue)) {
        QueUnitEx* question = LiveAnswerJson::ReadQueUnitEx(payload);
        if (question == nullptr) return;
        // Only the question with sort 1 marks the quiz as running; later questions leave the
        // status alone. It is set before the record is fired, so listeners already find the new
        // status.
        if (question->sort == kFirstSort) room->answerStatus = kRoomQuizRunning;
        FireRecord(OnPushQueStream, question);
    } else if (code == std::to_string(kCodeQueAnswer)) {
        FireRecord(OnQueAnswerStream, LiveAnswerJson::ReadAnswerResultEx(payload));
    } else if (code == std::to_string(kCodeRank)) {
        // Set before the payload is read, so the quiz counts as over whatever the rank list holds.
        room->answerStatus = kRoomQuizOver;
        FireRecord(OnRankStream, LiveAnswerJson::ReadRankInfo(payload));
    }
}
