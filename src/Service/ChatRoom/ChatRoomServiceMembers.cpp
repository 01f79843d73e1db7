// The chat-room service's room and member requests: rating and the live agreement, the fraction table, the viewer
// and muted lists with avatars, viewer search, a person's card, following and muting, the window type, the auxiliary
// stream, the room's exam and questionnaire lists, and the member-list lookups.
#include <json/value.h>

#include <algorithm>
#include <memory>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/MemberInfo.h"
#include "Service/ChatRoom/PersonDetail.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/Exam/IExamService.h"
#include "Service/Im/IImService.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Que/IQueService.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/UserSession/IUserSession.h"
#include "base/Url.h"

namespace {

// Turns room and member operations into platform requests and IM messages, and hands the outcome
// to the caller's callback. Reply handlers read their JSON fields inside Read, and a code 0 whose
// fields cannot be read is turned into a failure. MemberList serves the viewer, search and muted
// lists, and WithAvatars can wrap its callback to add local picture paths before answering. Member
// and person records are reference-counted and released once the callback returns, so a callback
// keeps one only by taking its own reference. Exam and questionnaire refreshes hold the room until
// their list arrives and store it there before answering.
constexpr const char* kPathRatingStatus = "/learn/app/clientapi/live/rating/status.do";
constexpr const char* kPathRatingSave = "/learn/app/clientapi/live/rating/save.do";
constexpr const char* kPathCheckAgreement = "/learn/app/clientapi/live/agreement/checkAgreement.do";
constexpr const char* kPathAgree = "/learn/app/clientapi/live/agreement/agree.do";
constexpr const char* kPathFraction = "/learn/app/clientapi/live/getLiveRoomFractionByRoomId.do";
constexpr const char* kPathViewers = "/learn/app/clientapi/live/queryLiveRoomViewers.do";
constexpr const char* kPathSearch = "/learn/app/clientapi/live/viewer/search.do";
constexpr const char* kPathForbidList = "/learn/app/clientapi/live/forbidList.do";
constexpr const char* kPathPersonDetail = "/learn/app/personDetail.do";
constexpr const char* kPathFollow = "/learn/app/clientapi/live/liveFollow.do";
constexpr const char* kPathRoomMute = "/learn/app/clientapi/live/liveRoomMute.do";
constexpr const char* kPathRoomUnmute = "/learn/app/clientapi/live/liveRoomUnmute.do";
constexpr const char* kPathForbidSend = "/learn/app/clientapi/live/liveForbidSendMsg.do";
constexpr const char* kPathWindowType = "/learn/app/clientapi/live/setLiveWindowType.do";
constexpr const char* kPathStopAux = "/learn/app/clientapi/live/stopAuxStream.do";

constexpr const char* kKeyStatus = "status";
constexpr const char* kKeyResult = "result";
// Each list reply names its array differently, so the name has to match the path it is read from;
// MemberList takes it as a parameter.
constexpr const char* kKeyArr = "arr";
constexpr const char* kKeyViewArr = "viewArr";
constexpr const char* kKeyViewerArr = "viewerArr";
constexpr const char* kKeyList = "list";
constexpr const char* kKeyUserId = "userId";
constexpr const char* kKeyUserName = "userName";
constexpr const char* kKeyNickName = "nickName";
constexpr const char* kKeyUserPhoto = "userPhoto";
constexpr const char* kKeyUserImg = "userImg";
constexpr const char* kKeyOrgName = "orgName";
constexpr const char* kKeyIsFollow = "isFollow";
constexpr const char* kKeyIsForbid = "isForbid";
constexpr const char* kKeyCode = "code";
constexpr const char* kKeyName = "name";
constexpr const char* kKeyCount = "count";
constexpr const char* kKeyFraction = "fraction";

// The envelope of the mute messages.
constexpr const char* kKeyUserAction = "userAction";
// Differs from kKeyNickName only in the case of its first letter. JSON keys are case-sensitive, so
// the two cannot stand in for each other.
constexpr const char* kKeyNickNameEnvelope = "NickName";
constexpr const char* kKeyActionParam = "actionParam";
constexpr const char* kKeyRoomId = "RoomId";
constexpr const char* kKeyContent = "Content";
constexpr const char* kKeyMuteUserId = "MuteUserId";
constexpr const char* kActionChatLine = "7";
constexpr const char* kParamRoomMute = "13";
constexpr const char* kParamUserMute = "9";
// Same text as kParamRoomMute but used in another place: this one is the action of a window-type
// message, the other an actionParam inside a chat line.
constexpr const char* kActionWindowType = "13";

constexpr const char* kTextSuccess = "success";
constexpr const char* kTextNoIm = "no IM service";
constexpr const char* kOne = "1";
constexpr const char* kZero = "0";
// The follow request takes "1" and "2", not the "1" and "0" that Flag gives, so Flag must not be
// used for it.
constexpr const char* kFollowType = "1";
constexpr const char* kUnfollowType = "2";
constexpr int kListEmptyCode = 7;  // a list the platform has none of
constexpr int kFailed = 1;
constexpr int kAvatarSmall = 3;
// The one type with its own wire value; WindowTypeValue sends types such as 1 or 3 alike as "0".
constexpr int kWindowTypeWide = 2;

using RoomReply::Body;
using RoomReply::Read;
using RoomReply::Text;

std::string Flag(bool on) { return on ? kOne : kZero; }

// The window type's value on the wire: "1" for type 2, "0" for every other.
std::string WindowTypeValue(int type) { return type == kWindowTypeWide ? kOne : kZero; }

// A mute notice to the room as a chat line of the highest priority: "13" with the room switch, "9" with the member.
void SendMuteMsg(Im::IImService* im, const std::string& nickName, const std::string& roomId, const char* actionParam,
                 const std::string& muteUserId, const std::string& content, ResultCallback cb) {
    // Without an IM service the callback runs before this function returns, with code 1 and a
    // text, so a caller must be ready to be answered inside its own call.
    if (im == nullptr) {
        if (cb) cb(kFailed, kTextNoIm);
        return;
    }
    Im::MsgSendInfo to;
    to.SetChatRoom(roomId);
    to.SetPriority(Im::MsgSendInfo::kPriorityHigh);
    Json::Value message(Json::objectValue);
    message[kKeyUserAction] = kActionChatLine;
    message[kKeyNickNameEnvelope] = nickName;
    message[kKeyActionParam] = actionParam;
    message[kKeyRoomId] = roomId;
    message[kKeyContent] = content;
    // The field has two uses. For a member's mute it holds the member's id, while for a room mute
    // it holds the switch, so turning the room mute on sends actionParam "13" with "1" here.
    message[kKeyMuteUserId] = muteUserId;
    im->SendTxCustomMsg(to, message, std::move(cb));
}

// Gives back one reference per member and empties the vector, so a second call on the same vector
// releases nothing.
void ReleaseAll(std::vector<MemberInfo*>& members) {
    for (MemberInfo* member : members) member->Release();
    members.clear();
}

}  // namespace

// Serves the POST requests whose answer is just a code. The code is passed on unchanged, and the
// text is empty on success; on failure it is filled from the reply only when failureText is set,
// as ForbidUserSendMsg asks.
void ChatRoomService::CodeRequest(const char* path, std::vector<base::UrlParam> params, ResultCallback cb,
                                  bool failureText) {
    Request(path, std::move(params), Form::kPost,
            [cb = std::move(cb), failureText](int code, const Json::Value& reply) {
                if (!cb) return;
                cb(code, failureText && code != 0 ? RoomReply::ErrorText(code, reply) : std::string());
            });
}

// Folds the reply into three outcomes. A readable status gives code 0 with that status, code 7
// gives code 0, "success" and true, and everything else, an unreadable body included, gives code 1
// and false. A delivered code 500 therefore reaches the caller as 1.
void ChatRoomService::QueryRatingStatus(std::string roomId, FlagCallback cb) {
    Request(kPathRatingStatus, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                bool status = false;
                if (code == 0 && Read([&] { status = RoomReply::Bool(Body(reply), kKeyStatus); })) {
                    cb(0, std::string(), status);
                } else if (code == kListEmptyCode) {
                    cb(0, kTextSuccess, true);
                } else {
                    cb(kFailed, std::string(), false);
                }
            });
}

// The rating travels as the caller's own text, while source "0" and isSupportTenPoint "1" are the
// same in each request.
void ChatRoomService::SaveRating(std::string roomId, std::string rating, std::string content, bool anonymous,
                                 ResultCallback cb) {
    CodeRequest(kPathRatingSave,
                {{"roomId", roomId},
                 {"rating", rating},
                 {"content", content},
                 {"source", kZero},
                 {"isAnonymous", Flag(anonymous)},
                 {"isSupportTenPoint", kOne}},
                std::move(cb), false);
}

void ChatRoomService::CheckAgreement(FlagCallback cb) {
    Request(kPathCheckAgreement, {}, Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        int result = 0;
        // An unreadable body is given a failure code here so that it takes the same path as a
        // refused request, with an error text and false.
        if (code == 0 && !Read([&] { result = RoomReply::Int(Body(reply), kKeyResult); })) code = RoomReply::kBadJson;
        if (code != 0) {
            cb(code, RoomReply::ErrorText(code, reply), false);
            return;
        }
        // The reply's result is a number, and any value but 0 counts as true.
        cb(0, std::string(), result != 0);
    });
}

// Reduces every failure to code 1 without a text, so a caller learns that the request failed but
// not why.
void ChatRoomService::Agree(ResultCallback cb) {
    Request(kPathAgree, {}, Form::kPost, [cb = std::move(cb)](int code, const Json::Value&) {
        if (!cb) return;
        cb(code == 0 ? 0 : kFailed, std::string());
    });
}

void ChatRoomService::QueryRoomFraction(std::string roomId, Callback<std::vector<RoomFractionItem>> cb) {
    Request(kPathFraction, {{"roomId", roomId}}, Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        std::vector<RoomFractionItem> items;
        const bool read = code == 0 && Read([&] {
                              // When the body has no "arr", JsonCpp yields a null value of size 0,
                              // the loop does not run and the caller gets code 0 with an empty
                              // table.
                              const Json::Value& arr = Body(reply)[kKeyArr];
                              for (unsigned i = 0; i < arr.size(); ++i) {
                                  const Json::Value& element = RoomReply::At(arr, i);
                                  items.push_back({RoomReply::Int(element, kKeyCode), Text(element, kKeyName),
                                                   RoomReply::Int(element, kKeyCount), Text(element, kKeyFraction)});
                              }
                          });
        if (code == 0 && !read) code = RoomReply::kBadJson;
        if (code != 0) {
            // Answers with a fresh empty list instead of items, which may already hold rows read
            // before the one that failed.
            cb(code, RoomReply::ErrorText(code, reply), {});
            return;
        }
        cb(0, std::string(), items);
    });
}

// The common path of the member lists: sends the request, builds one MemberInfo per element of
// arrayKey and answers with the vector. The arrayKey pointer is kept until the reply comes, so it
// must point to text that lives that long, as the constants above do.
void ChatRoomService::MemberList(const char* path, std::vector<base::UrlParam> params, Form form, const char* arrayKey,
                                 bool readForbid, MemberListCallback cb) {
    Request(
        path, std::move(params), form, [cb = std::move(cb), arrayKey, readForbid](int code, const Json::Value& reply) {
            if (!cb) return;
            std::vector<MemberInfo*> members;
            if (code == 0 && !RoomReply::ReadRecords(reply, arrayKey, members,
                                                     [readForbid](const Json::Value& element, MemberInfo& member) {
                                                         member.userId = Text(element, kKeyUserId);
                                                         member.userName = Text(element, kKeyUserName);
                                                         member.userPhoto = Text(element, kKeyUserPhoto);
                                                         // The muted list is requested with readForbid off,
                                                         // so its members keep whatever isForbid a new
                                                         // MemberInfo starts with.
                                                         if (readForbid) {
                                                             member.isForbid = RoomReply::Bool(element, kKeyIsForbid);
                                                         }
                                                     })) {
                code = RoomReply::kBadJson;
            }
            // The member lists report failures without a text.
            cb(code, std::string(), members);
            // The references made while reading end here, on success and failure alike. A callback
            // that wants a member after it returns must call AddRef first, which is what
            // WithAvatars does.
            ReleaseAll(members);
        });
}

void ChatRoomService::QueryLiveRoomViewers(std::string roomId, int curPage, int numPerPage, MemberListCallback cb) {
    MemberList(kPathViewers,
               {{"roomId", roomId}, {"curPage", std::to_string(curPage)}, {"numPerPage", std::to_string(numPerPage)}},
               Form::kPost, kKeyViewArr, true, std::move(cb));
}

// Has no paging parameters, unlike the other two member lists: the reply is taken as the whole
// result.
void ChatRoomService::SearchViewer(std::string roomId, std::string search, MemberListCallback cb) {
    MemberList(kPathSearch, {{"roomId", roomId}, {"search", search}}, Form::kPost, kKeyViewerArr, true, std::move(cb));
}

// Differs from the viewer list in more than its path: it is a GET, its paging keys are pageNo and
// pageSize, and isForbid is not read.
void ChatRoomService::QueryForbidList(std::string roomId, int pageNo, int pageSize, MemberListCallback cb) {
    MemberList(kPathForbidList,
               {{"roomId", roomId}, {"pageNo", std::to_string(pageNo)}, {"pageSize", std::to_string(pageSize)}},
               Form::kGet, kKeyList, false, std::move(cb));
}

// The viewer list with pictures: the same request as QueryLiveRoomViewers, but the caller hears
// nothing until the avatar of each member on the page has been answered.
void ChatRoomService::QueryViewers(std::string roomId, int curPage, int numPerPage, MemberListCallback cb) {
    QueryLiveRoomViewers(std::move(roomId), curPage, numPerPage, WithAvatars(std::move(cb)));
}

void ChatRoomService::QueryForbidUsers(std::string roomId, int pageNo, int pageSize, MemberListCallback cb) {
    QueryForbidList(std::move(roomId), pageNo, pageSize, WithAvatars(std::move(cb)));
}

// Wraps a member-list callback in one that fetches the avatars first. The wrapper keeps the file
// service as a plain pointer and not the chat-room service itself, so the file service must
// outlive the reply.
IChatRoom::MemberListCallback ChatRoomService::WithAvatars(MemberListCallback cb) {
    // An empty callback is returned as it is. MemberList tests for that and stops, whereas a
    // wrapper around it would look callable and fail when called.
    if (!cb) return cb;
    IServerFile* files = userFiles_;
    return [files, cb = std::move(cb)](int code, std::string text, std::vector<MemberInfo*> members) {
        // With nothing to fetch the list is passed straight on. An empty list has to leave here,
        // since the join below answers only from an avatar's reply and would never answer without
        // one.
        if (code != 0 || members.empty() || files == nullptr) {
            cb(code, std::move(text), members);
            return;
        }
        // Each member is held until every avatar has answered, in whatever order they answer.
        struct Join {
            size_t answered = 0;
            std::vector<MemberInfo*> members;
            IChatRoom::MemberListCallback cb;
        };
        auto join = std::make_shared<Join>();
        join->members = members;
        join->cb = cb;
        // MemberList releases its own references as soon as this callback returns, while avatars
        // may answer later; these extra ones keep the members alive until then.
        for (MemberInfo* member : members) member->AddRef();
        // Walks the callback's own vector, not join->members, because the last avatar may answer
        // within GetAvatar itself and empty the joined one.
        for (MemberInfo* member : members) {
            files->GetAvatar(kAvatarSmall, base::Url(member->userPhoto),
                             [join, member](int avatarCode, std::string, SvrFile* file) {
                                 // A failed avatar leaves avatarPath untouched and still counts as
                                 // answered, so one missing picture neither fails nor stalls the
                                 // list.
                                 if (avatarCode == 0 && file != nullptr) member->avatarPath = file->GetLocalPath();
                                 // Only the last answer gets past this line. With three members
                                 // the count goes 1, 2, 3; the first two return and the third
                                 // delivers the list once. The count has no lock, so the answers
                                 // must not run at the same time.
                                 if (++join->answered < join->members.size()) return;
                                 join->cb(0, std::string(), join->members);
                                 ReleaseAll(join->members);
                             });
        }
    };
}

void ChatRoomService::QueryPersonDetail(std::string searchedUserId, Callback<PersonDetail*> cb) {
    // Without a session the request still goes out, with an empty umId.
    const std::string userId = session_ ? session_->GetUserInfo().userId : std::string();
    Request(kPathPersonDetail, {{"umId", userId}, {"searchedUserId", searchedUserId}}, Form::kPost,
            [cb = std::move(cb), searchedUserId](int code, const Json::Value& reply) {
                if (!cb) return;
                auto person = std::make_unique<PersonDetail>();
                // The id comes from the request, not from the reply, so it is set whatever the
                // body holds.
                person->userId = searchedUserId;
                const bool read = code == 0 && Read([&] {
                                      const Json::Value& body = Body(reply);
                                      person->userName = Text(body, kKeyUserName);
                                      // The nickname stands in only when the reply's user name is
                                      // empty.
                                      if (person->userName.empty()) person->userName = Text(body, kKeyNickName);
                                      person->userImg = Text(body, kKeyUserImg);
                                      person->orgName = Text(body, kKeyOrgName);
                                      person->isFollow = Text(body, kKeyIsFollow) != kZero;
                                  });
                if (code == 0 && !read) code = RoomReply::kBadJson;
                if (code != 0) {
                    cb(code, std::string(), nullptr);
                    return;
                }
                cb(0, std::string(), person.get());
                // The unique_ptr covers the failure path; here it lets go of the record so that
                // Release can drop the reference, and a callback that took its own reference keeps
                // the person.
                person.release()->Release();
            });
}

void ChatRoomService::FollowUser(bool follow, std::string beFollowedId, ResultCallback cb) {
    CodeRequest(kPathFollow, {{"beFollowedId", beFollowedId}, {"type", follow ? kFollowType : kUnfollowType}},
                std::move(cb), false);
}

// The direction is carried by the path, so the request holds nothing but the room id. The IM
// pointer is copied so that the reply handler does not need this object.
void ChatRoomService::SetRoomMute(std::string roomId, bool mute, ResultCallback cb) {
    Im::IImService* im = im_;
    Request(mute ? kPathRoomMute : kPathRoomUnmute, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb), im, roomId, mute](int code, const Json::Value&) {
                if (!cb) return;
                // The local windows change at once, as when the room's own mute message arrives.
                if (code == 0 && im != nullptr) im->OnRoomMuted(roomId, mute);
                cb(code, std::string());
            });
}

void ChatRoomService::ForbidUserSendMsg(std::string roomId, std::string userId, bool, ResultCallback cb) {
    CodeRequest(kPathForbidSend, {{"roomId", roomId}, {"userId", userId}}, std::move(cb), true);
}

// Only tells the room about the mute; the request that changes it on the platform is SetRoomMute.
// The switch goes in the place of the member id, as "1" or "0".
void ChatRoomService::SendRoomMuteMsg(std::string nickName, std::string roomId, std::string content, bool mute,
                                      ResultCallback cb) {
    SendMuteMsg(im_, nickName, roomId, kParamRoomMute, Flag(mute), content, std::move(cb));
}

// The notice that goes with ForbidUserSendMsg, which makes the request itself; neither of the two
// calls the other.
void ChatRoomService::SendUserMuteMsg(std::string nickName, std::string roomId, std::string muteUserId,
                                      std::string content, bool, ResultCallback cb) {
    SendMuteMsg(im_, nickName, roomId, kParamUserMute, muteUserId, content, std::move(cb));
}

// Does two things for the current room: tells its members over IM, then records the type on the
// platform. Neither step waits for the other or reports back, as both get an empty callback.
// Without a current room nothing is sent, and without an IM service the platform is still told.
// Must run on the owner thread.
void ChatRoomService::ChangeLiveWindowType(int type) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) return;
    const std::string roomId = room_->roomId;
    if (im_ != nullptr) {
        Im::MsgSendInfo to;
        to.SetChatRoom(roomId);
        Json::Value message(Json::objectValue);
        // The room id lets the members' clients take the message as their room's.
        message[kKeyRoomId] = roomId;
        im_->SendCustomMsg(to, message, kActionWindowType, WindowTypeValue(type), nullptr);
    }
    SetLiveWindowType(roomId, type, nullptr);
}

// Takes the room id from the caller, so unlike ChangeLiveWindowType it needs no current room and
// sends nothing to the members.
void ChatRoomService::SetLiveWindowType(std::string roomId, int type, ResultCallback cb) {
    CodeRequest(kPathWindowType, {{"roomId", roomId}, {"type", WindowTypeValue(type)}}, std::move(cb), false);
}

void ChatRoomService::StopAuxStream(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathStopAux, {{"roomId", roomId}}, std::move(cb), false);
}

namespace {

// Stores a refreshed list in the room (code 7, no list, counts as an empty one) and answers (code, empty text).
template <class Entry, class Store>
auto RoomListCompletion(ChatRoomDetail* room, ResultCallback cb, Store store) {
    // The reference taken here is the one the shared_ptr's deleter gives back. Copies of the
    // completion share it, so the room stays alive until the last copy is gone and is released
    // once, even if the list never arrives.
    room->AddRef();
    std::shared_ptr<ChatRoomDetail> held(room, [](ChatRoomDetail* r) { r->Release(); });
    return [held, cb = std::move(cb), store](int code, std::string, const std::vector<Entry*>& list) {
        if (code == kListEmptyCode) code = 0;
        // Stored before the callback runs, so the callback can read the new list from the room. On
        // any other failure the room keeps the list it had.
        if (code == 0) store(*held, list);
        if (cb) cb(code, std::string());
    };
}

}  // namespace

// A missing room or questionnaire service is answered at once with code 1 and no text, before the
// function returns. The caller reads the result from the room, since the callback carries only the
// outcome.
void ChatRoomService::QueryAnchorQuestionnaires(ChatRoomDetail* room, ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room == nullptr || que_ == nullptr) {
        if (cb) cb(kFailed, std::string());
        return;
    }
    // The entry type has to be written out because it appears in none of the completion's
    // arguments and cannot be deduced.
    que_->GetAnchorQueList(
        room->roomId, RoomListCompletion<AnchorQue>(room, std::move(cb),
                                                    [](ChatRoomDetail& r, auto& l) { r.SetAnchorQuestionnaires(l); }));
}

// Works as the anchor's list does but fills a separate one in the room, so refreshing either
// leaves the other alone.
void ChatRoomService::QueryViewerQuestionnaires(ChatRoomDetail* room, ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room == nullptr || que_ == nullptr) {
        if (cb) cb(kFailed, std::string());
        return;
    }
    que_->GetViewerQueList(
        room->roomId, RoomListCompletion<ViewerQue>(room, std::move(cb),
                                                    [](ChatRoomDetail& r, auto& l) { r.SetViewerQuestionnaires(l); }));
}

void ChatRoomService::QueryAnchorExams(ChatRoomDetail* room, ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room == nullptr || exam_ == nullptr) {
        if (cb) cb(kFailed, std::string());
        return;
    }
    // Both exam lists come from this one call; the role chooses which, and it has to match the
    // setter in the completion or the list would land in the wrong place.
    exam_->GetExamList(
        room->roomId, IExamService::kRoleAnchor, room->dataSource,
        RoomListCompletion<BaseExam>(room, std::move(cb), [](ChatRoomDetail& r, auto& l) { r.SetAnchorExams(l); }));
}

void ChatRoomService::QueryViewerExams(ChatRoomDetail* room, ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room == nullptr || exam_ == nullptr) {
        if (cb) cb(kFailed, std::string());
        return;
    }
    exam_->GetExamList(
        room->roomId, IExamService::kRoleViewer, room->dataSource,
        RoomListCompletion<BaseExam>(room, std::move(cb), [](ChatRoomDetail& r, auto& l) { r.SetViewerExams(l); }));
}

// Returns the first match, or end() when there is none, so the result must be compared with end()
// before use. It points into the caller's vector and is void once that reallocates.
IChatRoom::PreparePlayUsers::iterator ChatRoomService::FindInVector(PreparePlayUsers& users, std::string id) {
    return std::find_if(users.begin(), users.end(), [&](const PreparePlayUser& u) { return u.userId == id; });
}

// Same contract as FindInVector, but a list iterator stays valid while other entries are added or
// removed.
IChatRoom::PreparePlayUserList::iterator ChatRoomService::FindInList(PreparePlayUserList& users, std::string id) {
    return std::find_if(users.begin(), users.end(), [&](const PreparePlayUser& u) { return u.userId == id; });
}

// Removes every entry with the id, not just the first, and does nothing when there is none.
void ChatRoomService::RemoveFromList(PreparePlayUserList& users, std::string id) {
    users.remove_if([&](const PreparePlayUser& u) { return u.userId == id; });
}

// Also removes all matches. Later entries move down to close the gaps, so iterators from
// FindInVector at or after the first removed entry must not be used again.
void ChatRoomService::RemoveFromVector(PreparePlayUsers& users, std::string id) {
    std::erase_if(users, [&](const PreparePlayUser& u) { return u.userId == id; });
}
