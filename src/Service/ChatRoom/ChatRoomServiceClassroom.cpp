// The chat-room service's classroom requests: sign-in (the switches, signing in, the signed-in list with avatars),
// hand raising (the switches, raising and lowering, the lists), the random roll call and the viewer search.
#include <json/value.h>

#include <memory>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/ChatRoom/MemberInfo.h"
#include "Service/ChatRoom/RaiseHandleUserInfo.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/ChatRoom/SApplyPlayMem.h"
#include "Service/ServerFile/IServerFile.h"
#include "base/Url.h"
#include "base/WhenAllTask.h"

namespace {

constexpr const char* kPathIsSignInOpen = "/learn/app/clientapi/live/signin/isOpen.do";
constexpr const char* kPathOpenSignIn = "/learn/app/clientapi/live/signin/open.do";
constexpr const char* kPathCloseSignIn = "/learn/app/clientapi/live/signin/close.do";
constexpr const char* kPathIsSigned = "/learn/app/clientapi/live/signin/isSigned.do";
constexpr const char* kPathSignIn = "/learn/app/clientapi/live/signin/signning.do";
constexpr const char* kPathSignedList = "/learn/app/clientapi/live/signin/signedlist.do";
constexpr const char* kPathOpenRaiseHand = "/learn/app/clientapi/live/raisehand/open.do";
constexpr const char* kPathCloseRaiseHand = "/learn/app/clientapi/live/raisehand/close.do";
constexpr const char* kPathRaiseHandUp = "/learn/app/clientapi/live/raisehand/up.do";
constexpr const char* kPathRaiseHandDown = "/learn/app/clientapi/live/raisehand/down.do";
constexpr const char* kPathPlayingViewers = "/learn/app/clientapi/live/viewer/playingList.do";
constexpr const char* kPathRaiseHandList = "/learn/app/clientapi/live/raisehand/list.do";
constexpr const char* kPathRollCall = "/learn/app/clientapi/live/rollcall/random.do";

constexpr const char* kKeyResult = "result";
constexpr const char* kKeySignedInCount = "signedInCount";
constexpr const char* kKeyTotalCount = "totalCount";
constexpr const char* kKeySignTiming = "signTiming";
constexpr const char* kKeySignedList = "signedlist";
constexpr const char* kKeyViewArr = "viewArr";
constexpr const char* kKeyUserId = "userId";
constexpr const char* kKeyUserName = "userName";
constexpr const char* kKeyUserPhoto = "userPhoto";
constexpr const char* kKeyOrgName = "orgName";
constexpr const char* kKeyStatus = "status";
constexpr const char* kKeySex = "sex";
constexpr const char* kTextSuccess = "success";
constexpr const char* kSexFemale = "F";
constexpr const char* kSexMale = "M";

constexpr int kFailed = 1;
constexpr int kListEmptyCode = 7;       // a list the platform has none of
constexpr int kSignInClosedCode = -33;  // the server's "sign-in is not open"
constexpr int kSignInClosedResult = 9;  // the same for the caller
constexpr int kSignedPageSize = 100;    // the signed-in members read at most
constexpr int kAvatar38 = 1;            // the 38 x 38 picture
constexpr int kStatusApplied = 0;       // hand raised
constexpr int kStatusChecking = 1;      // prepare check under way
constexpr int kStatusPrepared = 2;      // passed the check

using RoomReply::Body;
using RoomReply::Read;
using RoomReply::ReleaseAll;
using RoomReply::Text;

// The caller owns the returned entry, and GetRaiseHandUsers releases it after its callback. The
// status comes as an argument because it depends on which of the room's lists the user was found
// in, so nothing is taken from the user's own status field.
RaiseHandleUserInfo* RaiseHandEntry(const PreparePlayUser& user, int status) {
    auto* entry = new RaiseHandleUserInfo;
    entry->userId = user.userId;
    entry->userName = user.userName;
    entry->userPhoto = user.userPhoto;
    entry->orgName = user.orgName;
    entry->createTime = user.createTime;
    entry->status = status;
    return entry;
}

}  // namespace

// Shared body of IsSignInOpen, OpenSignIn and CloseSignIn, which differ in the path and in whether
// a failure carries text. The callback gets a pointer to the reply's flag on success and nullptr
// on failure, so a caller can tell "answered false" from "no answer" and must test the pointer or
// the code before reading it.
void ChatRoomService::SignInSwitch(const char* path, std::string roomId, bool failureText, SignInStateCallback cb) {
    Request(path, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb), failureText](int code, const Json::Value& reply) {
                if (!cb) return;
                bool result = false;
                // A reply is parsed when the request succeeded. If its body cannot be read, the
                // success code is replaced by kBadJson, so the check below handles transport,
                // server and format failures alike.
                if (code == 0 && !Read([&] { result = RoomReply::Bool(Body(reply), kKeyResult); }))
                    code = RoomReply::kBadJson;
                if (code != 0) {
                    cb(code, failureText ? RoomReply::ErrorText(code, reply) : std::string(), nullptr);
                    return;
                }
                // The flag lives for the call.
                cb(0, std::string(), &result);
            });
}

// Passes false for failureText: a failed query reports its code with an empty string, while the
// two switching calls below also hand over the error text.
void ChatRoomService::IsSignInOpen(std::string roomId, SignInStateCallback cb) {
    SignInSwitch(kPathIsSignInOpen, std::move(roomId), false, std::move(cb));
}

void ChatRoomService::OpenSignIn(std::string roomId, SignInStateCallback cb) {
    SignInSwitch(kPathOpenSignIn, std::move(roomId), true, std::move(cb));
}

void ChatRoomService::CloseSignIn(std::string roomId, SignInStateCallback cb) {
    SignInSwitch(kPathCloseSignIn, std::move(roomId), true, std::move(cb));
}

// Unlike SignInSwitch this hands out a plain bool, which is false both for "not signed" and for a
// failure. The code has to be looked at first to tell the two apart.
void ChatRoomService::IsSigned(std::string roomId, FlagCallback cb) {
    Request(kPathIsSigned, {{"roomId", roomId}}, Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        bool result = false;
        if (code == 0 && !Read([&] { result = RoomReply::Bool(Body(reply), kKeyResult); })) code = RoomReply::kBadJson;
        cb(code, std::string(), code == 0 && result);
    });
}

// WithLocation works on the form fields before they are posted, which the other sign-in requests
// do not need: they send the room id and, for the list, the paging values.
void ChatRoomService::SignIn(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathSignIn, WithLocation({{"roomId", roomId}}), std::move(cb), false);
}

// Reads one page of the signed-in list together with its counters. The callback receives code,
// text, signed-in count, total, timing and the members, in that order. The member objects are
// released as soon as a successful callback returns, so a caller that needs them longer copies
// what it wants, as QuerySignedUsers does.
void ChatRoomService::QuerySignedList(std::string roomId, int curPage, int numPerPage,
                                      Callback<int, int, int, std::vector<SApplyPlayMem*>&> cb) {
    Request(kPathSignedList,
            {{"roomId", roomId}, {"curPage", std::to_string(curPage)}, {"numPerPage", std::to_string(numPerPage)}},
            Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::vector<SApplyPlayMem*> members;
                int signedIn = 0;
                int total = 0;
                int timing = 0;
                // The && chain sets the order: nothing is parsed on a failed request, and the
                // records are read after the three counters were readable. With code 0, a false
                // result therefore means a malformed reply, which becomes kBadJson below.
                const bool read = code == 0 && Read([&] {
                                      signedIn = RoomReply::Int(Body(reply), kKeySignedInCount);
                                      total = RoomReply::Int(Body(reply), kKeyTotalCount);
                                      timing = RoomReply::Int(Body(reply), kKeySignTiming);
                                  }) &&
                                  RoomReply::ReadRecords(reply, kKeySignedList, members,
                                                         [](const Json::Value& element, SApplyPlayMem& member) {
                                                             // SApplyPlayMem is reused as a carrier here: its
                                                             // anchor fields hold the id and name of a member who
                                                             // signed in, not of an anchor.
                                                             member.anchorId = Text(element, kKeyUserId);
                                                             member.anchorName = Text(element, kKeyUserName);
                                                             member.avatar = Text(element, kKeyUserPhoto);
                                                         });
                if (code == 0 && !read) code = RoomReply::kBadJson;
                if (code != 0) {
                    // The one server code translated for the caller: -33 arrives as 9, while other
                    // failures, kBadJson among them, pass through unchanged. The counters are sent
                    // as zeros, so values from a half-read reply do not get out.
                    if (code == kSignInClosedCode) code = kSignInClosedResult;
                    cb(code, std::string(), 0, 0, 0, members);
                    return;
                }
                cb(0, std::string(), signedIn, total, timing, members);
                ReleaseAll(members);
            });
}

// Builds the sign-in grid in two stages. QuerySignedList delivers the first page of up to 100
// members, then the own signed state and one avatar per member are fetched side by side. The
// callback runs once those have answered. Failure of the list ends the call with its code; failure
// of a later part leaves that part at its default and the result still has code 0.
void ChatRoomService::QuerySignedUsers(std::string roomId,
                                       Callback<int, int, int, bool, std::vector<MemAskData*>&> cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    QuerySignedList(roomId, 1, kSignedPageSize,
                    [this, roomId, cb = std::move(cb)](int code, std::string text, int signedIn, int total, int timing,
                                                       std::vector<SApplyPlayMem*>& list) {
                        if (!cb) return;
                        // The callback takes the list by non-const reference, so the failure path
                        // needs a named empty vector rather than a temporary.
                        std::vector<MemAskData*> none;
                        if (code != 0) {
                            cb(code, std::move(text), 0, 0, 0, false, none);
                            return;
                        }
                        // The members are held until IsSigned and every avatar have answered, in any order; a join
                        // whose answers never all come (the service went meanwhile) releases them when it goes.
                        struct Join {
                            std::vector<MemAskData*> members;
                            bool isSigned = false;
                            Join() = default;
                            Join(const Join&) = delete;
                            Join& operator=(const Join&) = delete;
                            ~Join() { ReleaseAll(members); }
                        };
                        // Shared ownership ties the members to the callbacks still waiting for
                        // answers, since this function returns before those answers need to have
                        // come.
                        auto join = std::make_shared<Join>();
                        // The entries are copied into objects of our own because QuerySignedList
                        // releases its list when this callback returns, while the avatars may
                        // answer later.
                        for (const SApplyPlayMem* entry : list) {
                            auto* member = new MemAskData;
                            member->userId = entry->anchorId;
                            member->userName = entry->anchorName;
                            member->photoUrl = entry->avatar;
                            join->members.push_back(member);
                        }
                        // One result is expected per member plus one for IsSigned: 3 members make
                        // 4. The extra one also keeps the count at 1 for an empty list, so the
                        // callback still runs. Each path below has to add exactly one result; a
                        // missing one would leave the callback waiting for good.
                        auto all = WhenAllTask::Create(static_cast<int>(join->members.size()) + 1,
                                                       [join, cb, signedIn, total, timing](int, std::string) {
                                                           // The isSigned flag is read here, when the last
                                                           // result is in, and not when the lambda is made. The
                                                           // counters are captured by value because they were
                                                           // known from the list reply.
                                                           cb(0, std::string(), signedIn, total, timing, join->isSigned,
                                                              join->members);
                                                           ReleaseAll(join->members);
                                                       });
                        IsSigned(roomId, [join, all](int signedCode, std::string, bool isSigned) {
                            // A failed query leaves the flag false. The result is added either
                            // way, so the grid is still shown when the own state could not be
                            // learned.
                            if (signedCode == 0) join->isSigned = isSigned;
                            all->AddResult(0);
                        });
                        IServerFile* files = userFiles_;
                        for (MemAskData* member : join->members) {
                            // Without a file service there will be no avatar answer, so the
                            // member's share of the count is added at once. The avatarUrl stays as
                            // constructed, and photoUrl still holds the address from the list.
                            if (files == nullptr) {
                                all->AddResult(0);
                                continue;
                            }
                            // The sign-in grid shows the avatar's local file.
                            files->GetAvatar(kAvatar38, base::Url(member->photoUrl),
                                             [all, member](int avatarCode, std::string, SvrFile* file) {
                                                 // The raw member pointer stays valid through the
                                                 // captured task: its completion lambda holds the
                                                 // join, which owns the members until the last result
                                                 // is added. A failed download or a null file leaves
                                                 // avatarUrl unset.
                                                 if (avatarCode == 0 && file != nullptr) {
                                                     member->avatarUrl = file->GetLocalPath();
                                                 }
                                                 // Added after the path is stored, because this may
                                                 // be the last result: it would then run the callback
                                                 // and release the members, and a later write through
                                                 // the pointer would hit a released object.
                                                 all->AddResult(0);
                                             });
                        }
                    });
}

// Nothing here touches room_. The viewerApplyOpen flag and the list of applicants change in
// ApplySwitchReceived, when the room's switch command arrives.
void ChatRoomService::OpenRaiseHand(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathOpenRaiseHand, {{"roomId", roomId}}, std::move(cb), true);
}

void ChatRoomService::CloseRaiseHand(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathCloseRaiseHand, {{"roomId", roomId}}, std::move(cb), true);
}

// As with the switches, the local list is left alone here: a raised hand enters viewerApplies
// through ApplyReceived and leaves it through CancelApplyReceived, both driven by room commands.
void ChatRoomService::RaiseHandUp(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathRaiseHandUp, {{"roomId", roomId}}, std::move(cb), false);
}

void ChatRoomService::RaiseHandDown(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathRaiseHandDown, {{"roomId", roomId}}, std::move(cb), false);
}

// The MemberInfo objects live for the length of the callback and are released right after it, on
// success and on failure.
void ChatRoomService::QueryPlayingViewers(std::string roomId, MemberListCallback cb) {
    Request(kPathPlayingViewers, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::vector<MemberInfo*> members;
                // Code 7 means there is nothing to list, which callers should not see as an error.
                // It becomes code 0 with an empty list and the text "success", and the reply body
                // is not parsed.
                if (code == kListEmptyCode) {
                    cb(0, kTextSuccess, members);
                    return;
                }
                if (code == 0 && !RoomReply::ReadRecords(reply, kKeyViewArr, members,
                                                         [](const Json::Value& element, MemberInfo& member) {
                                                             member.userId = Text(element, kKeyUserId);
                                                             member.userName = Text(element, kKeyUserName);
                                                             member.orgName = Text(element, kKeyOrgName);
                                                             member.userPhoto = Text(element, kKeyUserPhoto);
                                                         })) {
                    code = RoomReply::kBadJson;
                }
                // Both outcomes leave through this call: a good reply with code 0, and a failed or
                // unreadable one with its code and an empty text. A caller therefore checks the
                // code before using the list.
                cb(code, std::string(), members);
                ReleaseAll(members);
            });
}

// Asks the server for one page of raised hands, with paging values passed on unchecked.
// GetRaiseHandUsers answers a similar question from the local room state without a request. As in
// QueryPlayingViewers, code 7 counts as an empty success and the entries are released after the
// callback.
void ChatRoomService::QueryRaiseHandList(std::string roomId, int curPage, int numPerPage, RaiseHandListCallback cb) {
    Request(kPathRaiseHandList,
            {{"roomId", roomId}, {"curPage", std::to_string(curPage)}, {"numPerPage", std::to_string(numPerPage)}},
            Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::vector<RaiseHandleUserInfo*> entries;
                if (code == kListEmptyCode) {
                    cb(0, kTextSuccess, entries);
                    return;
                }
                if (code == 0 && !RoomReply::ReadRecords(reply, kKeyViewArr, entries,
                                                         [](const Json::Value& element, RaiseHandleUserInfo& entry) {
                                                             entry.userId = Text(element, kKeyUserId);
                                                             entry.userName = Text(element, kKeyUserName);
                                                             entry.userPhoto = Text(element, kKeyUserPhoto);
                                                             // Status is read through TextInt, unlike the
                                                             // counters of the signed list, which use Int. The
                                                             // fields orgName and createTime are not filled from
                                                             // this reply; RaiseHandEntry does set them for the
                                                             // local list.
                                                             entry.status = RoomReply::TextInt(element, kKeyStatus);
                                                         })) {
                    code = RoomReply::kBadJson;
                }
                cb(code, std::string(), entries);
                ReleaseAll(entries);
            });
}

// Answers synchronously from the room's own state, so the callback runs before this method
// returns. A viewer who applied moves from viewerApplies to currentPrepareCheck and on to
// preparedViewers, and the three steps below turn those places into statuses 0, 1 and 2. The
// result lists prepared viewers first, then applicants, then the one under check.
void ChatRoomService::GetRaiseHandUsers(RaiseHandListCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!cb) return;
    std::vector<RaiseHandleUserInfo*> entries;
    // With no room the code is 1 and the list empty, which a caller can tell from a room where no
    // hand is raised (code 0, empty list).
    if (room_ == nullptr) {
        cb(kFailed, std::string(), entries);
        return;
    }
    for (const PreparePlayUser& viewer : room_->preparedViewers) {
        // Viewers who were invited also end up in preparedViewers. They did not raise a hand, so
        // the play type filters them out; the check further down is filtered for the same reason.
        if (viewer.playType == Type_ViewerApply) entries.push_back(RaiseHandEntry(viewer, kStatusPrepared));
    }
    for (const PreparePlayUser& viewer : room_->viewerApplies)
        entries.push_back(RaiseHandEntry(viewer, kStatusApplied));
    // There is at most one check at a time, held by a pointer that is null between checks.
    const PreparePlayUser* check = room_->currentPrepareCheck.get();
    if (check != nullptr && check->playType == Type_ViewerApply) {
        entries.push_back(RaiseHandEntry(*check, kStatusChecking));
    }
    cb(0, std::string(), entries);
    ReleaseAll(entries);
}

// Hands the candidates over by value type, so unlike the list queries there is nothing to release
// afterwards.
void ChatRoomService::RandomRollCall(std::string roomId, RollCallCallback cb) {
    Request(kPathRollCall, {{"roomId", roomId}}, Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        std::vector<RandomUserInfo> candidates;
        // A body without viewArr yields a null value of size 0, so the loop does not run and the
        // caller gets success with no candidates. An element that cannot be read makes the whole
        // reply kBadJson.
        const bool read = code == 0 && Read([&] {
                              const Json::Value& list = Body(reply)[kKeyViewArr];
                              for (unsigned i = 0; i < list.size(); ++i) {
                                  const Json::Value& element = RoomReply::At(list, i);
                                  const std::string sex = Text(element, kKeySex);
                                  // Maps "F" to 2, "M" to 1 and other text, including an empty or
                                  // lower-case value, to 0. GenderOf uses the same numbers for
                                  // room commands but matches more loosely.
                                  const int gender = sex == kSexFemale ? 2 : sex == kSexMale ? 1 : 0;
                                  candidates.emplace_back(Text(element, kKeyUserId), Text(element, kKeyUserName),
                                                          Text(element, kKeyUserPhoto), gender, std::string());
                              }
                          });
        if (code == 0 && !read) code = RoomReply::kBadJson;
        if (code != 0) {
            // An empty list is passed instead of candidates, which may already hold the entries
            // read before a bad one.
            cb(code, RoomReply::ErrorText(code, reply), {});
            return;
        }
        cb(0, kTextSuccess, candidates);
    });
}

// Only forwards to SearchViewer, moving the arguments along. Changes to the search itself belong
// there.
void ChatRoomService::SearchViewers(std::string roomId, std::string keyword, MemberListCallback cb) {
    SearchViewer(std::move(roomId), std::move(keyword), std::move(cb));
}
