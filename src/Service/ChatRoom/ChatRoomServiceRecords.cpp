// The chat-room service's readers of the room replies (the room detail and the anchor's live list), the value texts
// of the room commands and the seat order's normalisation.
#include <json/value.h>

#include <algorithm>
#include <memory>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomDetailByAnchor.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"
#include "base/JsonRead.h"
#include "base/WhenAllTask.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTagRoom = "chatRoom";
constexpr const char* kLogLayoutUnreadable = "room window layout unreadable: %s";

// The apply texts as they stand in the room commands; the comparison is exact, including upper and
// lower case.
constexpr const char* kApplyAnchor = "anchorApply";
constexpr const char* kApplyViewer = "viewerApply";
constexpr const char* kApplyInvited = "viewerInvited";
constexpr const char* kConnectAudio = "0";
constexpr const char* kConnectVideo = "1";
constexpr const char* kVideoCamera = "camera";
constexpr const char* kVideoShareScreen = "shareScreen";
// A camera kind the seat texts name beside the two camera bits.
constexpr int kCameraKind4096 = 4096;

constexpr const char* kKeyAnchors = "anchors";
constexpr const char* kKeyAnchorId = "anchorId";
constexpr const char* kKeyAnchorName = "anchorName";
constexpr const char* kKeyAnchorOrgName = "anchorOrgName";
constexpr const char* kKeyAnchorPhoto = "anchorPhoto";
constexpr const char* kKeyIsCurrentLiveAnchor = "isCurrentLiveAnchor";
constexpr const char* kKeyIsInRoom = "isInRoom";
constexpr const char* kKeyAssistants = "assistants";
constexpr const char* kKeyWindowLayout = "windowLayout";
constexpr const char* kKeySeqs = "seqs";
constexpr const char* kKeyRoomArr = "roomArr";
constexpr const char* kKeyPlatform = "platform";
constexpr const char* kFalseText = "0";
constexpr const char* kTrueText = "1";

// Report intervals in seconds, used when the reply gives 0.
constexpr int kDefaultViewReportSec = 300;
constexpr int kDefaultAnchorReportSec = 60;
constexpr int kMsPerMinute = 60'000;
// The presence states written by ReadAnchor. ResetLiveState later turns 1 into 2 and leaves 4, so
// these numbers must agree with the constants used there.
constexpr int kStatusLive = 1;
constexpr int kStatusInRoom = 2;
constexpr int kStatusAway = 4;
constexpr int kDefaultPlatform = 1;

using RoomReply::Bool;
using RoomReply::Int;
using RoomReply::Text;
using RoomReply::TextInt;

// A mute flag: set by any text but "0"; a flag the platform leaves out is off.
bool MuteFlag(const Json::Value& body, const char* key) {
    const std::string text = Text(body, key);
    return !text.empty() && text != kFalseText;
}

// The discussion status; a room detail without one has no discussion.
int DiscussStatusOf(const Json::Value& body, const char* key) {
    return Text(body, key).empty() ? Discuss_None : TextInt(body, key);
}

// One anchor element into `user`: id, name, organisation, photo and the presence state.
void ReadAnchor(const Json::Value& element, PreparePlayUser& user) {
    user.userId = Text(element, kKeyAnchorId);
    user.userName = Text(element, kKeyAnchorName);
    user.orgName = Text(element, kKeyAnchorOrgName);
    user.userPhoto = Text(element, kKeyAnchorPhoto);
    // Being live is tested first, so an anchor marked both live and in the room counts as live.
    if (Bool(element, kKeyIsCurrentLiveAnchor)) {
        user.status = kStatusLive;
    } else if (Bool(element, kKeyIsInRoom)) {
        user.status = kStatusInRoom;
    } else {
        user.status = kStatusAway;
    }
}

// The seats of the "windowLayout" text: a JSON array, or an object whose "seqs" is one. Text that is not JSON, or a
// layout of another shape, gives no seats.
void ReadWindowLayout(const std::string& layout, int liveMode, std::vector<VideoShowSeq>& seats) {
    if (layout.empty()) return;
    Json::Value parsed;
    std::string unreadable;
    if (!base::ReadJson(layout, &parsed, &unreadable)) {
        VKLOG_WARN(kTagRoom, kLogLayoutUnreadable, unreadable.c_str());
        return;
    }
    // Looking up a missing "seqs" gives a null value, which the array test below turns away like
    // any other wrong shape.
    const Json::Value& list = parsed.isArray() ? parsed : parsed.isObject() ? parsed[kKeySeqs] : parsed;
    if (!list.isArray()) return;
    for (unsigned i = 0; i < list.size(); ++i) {
        const Json::Value& element = list[i];
        const std::string userId = Text(element, "userId");
        const std::string videoType = Text(element, "videoType");
        const std::string connectType = Text(element, "connectType");
        const int index = Int(element, "index");
        // A seat without "hide" is shown.
        const bool hide = element.isMember("hide") && Bool(element, "hide");
        int connect = ChatRoomService::ParseConnectType(connectType);
        // A seat with no known connection follows the room's live mode: 0 gives video, anything
        // else audio.
        if (connect == Connect_Unknown) connect = liveMode == 0 ? Connect_Video : Connect_Audio;
        const AvDevType devType = ChatRoomService::ParseVideoType(videoType);
        if (devType == 0) continue;
        seats.emplace_back(index, devType, connect, userId, hide);
    }
    ChatRoomService::SortSeqs(seats);
}

}  // namespace

// A text that is none of the three gives Type_Invalid, which OnPrepareReady answers with code 1.
PlayType ChatRoomService::ParseApplyType(const std::string& text) {
    if (text == kApplyAnchor) return Type_AnchorApply;
    if (text == kApplyViewer) return Type_ViewerApply;
    if (text == kApplyInvited) return Type_ViewerInvited;
    return Type_Invalid;
}

// Unknown is a normal result, not an error. ReadWindowLayout replaces it by the live mode's
// default, while OnPrepareReady passes it on to the initiator.
int ChatRoomService::ParseConnectType(const std::string& text) {
    if (text == kConnectAudio) return Connect_Audio;
    if (text == kConnectVideo) return Connect_Video;
    return Connect_Unknown;
}

// Any text but "shareScreen", an empty one included, counts as a camera. The result is a remote
// kind, also for the own user's seat.
AvDevType ChatRoomService::ParseVideoType(const std::string& text) {
    return text == kVideoShareScreen ? AV_DEV_REMOTE_SHARE : AV_DEV_REMOTE_CAMERA;
}

// Several device kinds fold into two texts, so the way back loses detail: a local camera becomes
// "camera", which ParseVideoType reads as a remote camera. A kind not listed gives an empty text.
std::string ChatRoomService::VideoTypeText(AvDevType devType) {
    // The cast to int lets the plain number 4096 stand among the enumerators.
    switch (static_cast<int>(devType)) {
        case AV_DEV_REMOTE_CAMERA:
        case AV_DEV_LOCAL_CAMERA:
        case kCameraKind4096:
            return kVideoCamera;
        case AV_DEV_REMOTE_SHARE:
        case AV_DEV_FULL_SCREEN:
        case AV_DEV_WINDOW_SHARE:
        case AV_DEV_REGION_SHARE:
        case AV_DEV_MEDIA_FILE:
            return kVideoShareScreen;
        default:
            return std::string();
    }
}

// Brings the seats into display order: shown before hidden, then video before other connections,
// then by old index. For example A (audio, 1), B (video, 3) and C (video, 2, hidden) are first
// sorted to C, B, A, then to B, A, C, and numbered 1, 2, 3.
void ChatRoomService::SortSeqs(VideoSeqs& seats) {
    auto same = [](const VideoShowSeq& a, const VideoShowSeq& b) {
        return a.userId == b.userId && a.devType == b.devType && a.connectType == b.connectType;
    };
    // Neighbouring seats with the same user, device and connection shrink to the first of them;
    // index and hide are not compared.
    seats.erase(std::unique(seats.begin(), seats.end(), same), seats.end());
    std::stable_sort(seats.begin(), seats.end(), [](const VideoShowSeq& a, const VideoShowSeq& b) {
        const bool aFirst = a.connectType == Connect_Video;
        const bool bFirst = b.connectType == Connect_Video;
        if (aFirst != bFirst) return aFirst;
        return a.index < b.index;
    });
    // This sort has to be stable and come second: it moves hidden seats to the end and keeps the
    // order just made within both groups.
    std::stable_sort(seats.begin(), seats.end(),
                     [](const VideoShowSeq& a, const VideoShowSeq& b) { return !a.hide && b.hide; });
    // Positions run from 1 without gaps, whatever the indexes were before.
    for (size_t i = 0; i < seats.size(); ++i) seats[i].index = static_cast<int>(i) + 1;
}

// Fills an existing record from the reply and returns false if the reading fails. By then the
// lists have been cleared and some fields may be new, so a record from a failed call must not be
// used as a whole.
bool ChatRoomService::ParseRoomDetail(const Json::Value& reply, ChatRoomDetail& room) {
    return RoomReply::Read([&] {
        room.parseTick = win::NowMs();
        // The loops below append, so a record that is filled again would otherwise keep its old
        // anchors, assistants and seats.
        room.anchors.clear();
        room.assistants.clear();
        room.seats.clear();
        const Json::Value& body = RoomReply::Body(reply);
        room.roomId = Text(body, "roomId");
        room.roomName = Text(body, "roomName");
        room.userRemark = Text(body, "userRemark");
        room.userTag = Text(body, "userTag");
        room.roomPic = Text(body, "roomPic");
        room.liveMode = TextInt(body, "liveMode");
        // The id is made here on each parse and does not come from the reply, so two parses of the
        // same room differ in it.
        room.guid = NewGuidString();
        room.viewReportInterval = Int(body, "viewReportInterval");
        // An interval of 0 is replaced by the default, here 300 seconds.
        if (room.viewReportInterval == 0) room.viewReportInterval = kDefaultViewReportSec;
        room.anchorReportInterval = Int(body, "anchorReportInterval");
        if (room.anchorReportInterval == 0) room.anchorReportInterval = kDefaultAnchorReportSec;
        room.anchor = Text(body, "anchor");
        room.anchorName = Text(body, "anchorName");
        room.anchorPhoto = Text(body, "anchorPhoto");
        room.askTitle = Text(body, "askTitle");
        room.askPrice = TextInt(body, "askPrice");
        room.askType = Int(body, "askType");
        room.playbName = Text(body, "playbName");
        room.globalMute = MuteFlag(body, "globalMute");
        // Only "0" means false here, so an empty text counts as true. autoOnWallStatus below works
        // the same way, whereas isForbidAsk and isIdentity need an explicit "1".
        room.anchorIn = Text(body, "anchorIn") != kFalseText;
        room.isSchoolLive = Bool(body, "isSchoolLive");
        room.autoOnWallStatus = Text(body, "autoOnWallStatus") != kFalseText;
        room.isForbidAsk = Text(body, "isForbidAsk") == kTrueText;
        room.isIdentity = Text(body, "isIdentity") == kTrueText;
        // The text "1" gives window type 2, and everything else gives 1.
        room.windowType = Text(body, "windowType") == kTrueText ? 2 : 1;
        room.status = TextInt(body, "status");
        room.startSec = TextInt(body, "startSec");
        room.surplusSec = RoomReply::SecondsOrNone(body, "surplusSec");
        room.isMute = MuteFlag(body, "isMute");
        room.statCode = TextInt(body, "statCode");
        room.identity = TextInt(body, "identity");
        room.giftCount = RoomReply::CountText(body, "giftCount");
        room.upCount = TextInt(body, "upCount");
        room.nowPerson = RoomReply::CountText(body, "nowPerson");
        room.maxCount = TextInt(body, "maxCount");
        room.giftAmount = TextInt(body, "giftAmount");
        room.popularity = TextInt(body, "popularity");
        room.needRating = false;
        room.platform = Text(body, "platform");
        room.isFree = Int(body, "feeType") == 0;
        // A paid room is stored as state 2, not 1; any other answer gives 0.
        room.payState = Int(body, "isPaid") == 1 ? 2 : 0;
        room.payFee = Int(body, "payFee");
        // The reply counts minutes and the record milliseconds: 5 becomes 300000.
        room.freeTime = Int(body, "freeTime") * kMsPerMinute;
        room.luckyPoint = Int(body, "luckyPoint");
        room.answerType = Int(body, "answerType");
        room.allowAnswer = Int(body, "allowAnswer") == 1;
        room.joinTeam = Int(body, "joinTeam") == 1;
        room.sponsorAnswerUser = Text(body, "sponsorAnswerUser");
        room.answerStatus = Int(body, "answerStatus");
        room.isPayAnswer = Int(body, "isPayAnswer") == 1;
        room.answerPayPrice = Int(body, "answerPayPrice");
        room.activityId = Text(body, "activityId");
        room.activityName = Text(body, "activityName");
        room.liveKind = TextInt(body, "liveKind");
        room.dataSource = TextInt(body, "dataSource");
        // These two are not read from the reply; each parse sets them back to their starting
        // values.
        room.authorizeStatus = -1;
        room.secretType = 0;
        room.fileId = Text(body, "fileId");
        room.filePageNo = TextInt(body, "filePageNo");

        room.discussStatus = DiscussStatusOf(body, "discussStatus");
        // The team data is reset whether or not there is a discussion, so a room whose discussion
        // has ended does not keep its old team.
        room.teamId.clear();
        room.teamSeq = -1;
        room.ClearTeams();
        if (room.discussStatus != Discuss_None) {
            room.remainTime = TextInt(body, "remainTime");
            room.teamId = Text(body, "teamId");
            room.teamSeq = TextInt(body, "teamSeq");
        }

        // A missing list is read as null with a size of 0, so the loop is simply skipped.
        const Json::Value& anchors = body[kKeyAnchors];
        PreparePlayUser scratch;
        for (unsigned i = 0; i < anchors.size(); ++i) {
            ReadAnchor(RoomReply::At(anchors, i), scratch);
            // If several anchors are marked live, the last one stays as the live anchor.
            if (scratch.status == kStatusLive) room.liveAnchor = scratch;
            room.anchors.push_back(scratch);
        }
        const Json::Value& assistants = body[kKeyAssistants];
        for (unsigned i = 0; i < assistants.size(); ++i) {
            const Json::Value& element = RoomReply::At(assistants, i);
            PreparePlayUser assistant;
            assistant.userId = Text(element, "userId");
            assistant.userName = Text(element, "userName");
            // The assistants' organisation comes under another key than the anchors' does.
            assistant.orgName = Text(element, "empName");
            room.assistants.push_back(assistant);
        }
        // This needs the live mode read above, because seats without a known connection take their
        // default from it.
        ReadWindowLayout(Text(body, kKeyWindowLayout), room.liveMode, room.seats);
    });
}

// Adds exactly one result to the join on each path: the request's own error with its text, a
// bad-reply error if the record is missing or cannot be read, or success.
void ChatRoomService::ReadRoomDetail(int code, const std::string& text, const Json::Value& reply, ChatRoomDetail* room,
                                     const std::shared_ptr<WhenAllTask>& join) {
    if (code != 0) {
        join->AddResult(code, text);
        return;
    }
    if (room == nullptr || !ParseRoomDetail(reply, *room)) {
        join->AddResult(RoomReply::kBadJson, RoomReply::ErrorText(RoomReply::kBadJson, reply));
        return;
    }
    join->AddResult(0);
}

// On success the caller takes over the room records in the list. On failure every record in the
// list is released and the list emptied, including any that were there before the call, so it
// should be passed in empty.
bool ChatRoomService::ParseLiveRoomList(const Json::Value& reply, std::vector<ChatRoomDetailByAnchor*>& rooms) {
    const bool read = RoomReply::Read([&] {
        const Json::Value& list = RoomReply::Body(reply)[kKeyRoomArr];
        for (unsigned i = 0; i < list.size(); ++i) {
            const Json::Value& element = RoomReply::At(list, i);
            // The record belongs to the unique pointer until it is complete, so a read that fails
            // halfway does not leak it.
            auto room = std::make_unique<ChatRoomDetailByAnchor>();
            room->roomId = Text(element, "roomId");
            room->roomName = Text(element, "roomName");
            room->appId = Text(element, "appId");
            room->roomPic = Text(element, "roomPic");
            room->startTime = RoomReply::TimeInt64(element, "startTime");
            room->playbName = Text(element, "playbName");
            room->status = TextInt(element, "status");
            room->liveMode = TextInt(element, "liveMode");
            room->isBankrupt = Int(element, "isBankrupt") == 1;
            room->orgFullPath = Text(element, "orgFullPath");
            room->orgFullPathCn = Text(element, "orgFullPathCn");
            const Json::Value& platform = element[kKeyPlatform];
            // Only a JSON integer is accepted: 2 stays 2, but the text "2" gives the default 1.
            room->platform = platform.isInt() ? platform.asInt() : kDefaultPlatform;
            const Json::Value& anchors = element[kKeyAnchors];
            // The first anchor in the reply's order, whether live or not; a room without anchors
            // keeps the record's initial value.
            if (anchors.size() > 0) room->firstAnchorId = Text(RoomReply::At(anchors, 0), kKeyAnchorId);
            PreparePlayUser scratch;
            for (unsigned a = 0; a < anchors.size(); ++a) {
                ReadAnchor(RoomReply::At(anchors, a), scratch);
                room->anchors.push_back(scratch);
            }
            rooms.push_back(room.release());
        }
    });
    // All or nothing: one unreadable element makes the whole list fail.
    if (read) return true;
    for (ChatRoomDetailByAnchor* room : rooms) room->Release();
    rooms.clear();
    return false;
}

// The pointer leads to the service's own list, so changes made through it take effect directly and
// are not published by themselves.
IChatRoom::VideoSeqs* ChatRoomService::GetVideoSeqs(bool anchor) { return anchor ? &anchorSeqs_ : &guestSeqs_; }

// User and device are both needed, because one user may have a camera seat and a shared screen.
// Without a match the list's end is returned, which callers must test before using the result.
IChatRoom::VideoSeqs::iterator ChatRoomService::FindVideoSeq(VideoSeqs& seats, std::string userId, AvDevType devType) {
    return std::find_if(seats.begin(), seats.end(),
                        [&](const VideoShowSeq& seat) { return seat.userId == userId && seat.devType == devType; });
}

// The index is the seat's stored position, which SortSeqs counts from 1, not the offset in the
// vector. The end is returned if no seat has it.
IChatRoom::VideoSeqs::iterator ChatRoomService::FindVideoSeqByRecord(VideoSeqs& seats, int index) {
    return std::find_if(seats.begin(), seats.end(), [&](const VideoShowSeq& seat) { return seat.index == index; });
}

// Raises no event; ResetLiveState publishes the empty lists itself afterwards. Iterators from the
// find functions are invalid after this.
void ChatRoomService::ClearVideoSeqs() {
    anchorSeqs_.clear();
    guestSeqs_.clear();
}
