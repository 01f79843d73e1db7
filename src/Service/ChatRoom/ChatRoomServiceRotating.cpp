// The chat-room service's rotating play and stage control: the room switches, the anchors' turns (apply, approve,
// list, up, down, hold, the preparing anchor), the viewers' stage (invite, up, down, preparing viewers), joining the
// room, the anchors' presence in the current room and who is live.
#include <json/value.h>

#include <memory>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/ChatRoom/SApplyPlayMem.h"
#include "Service/ChatRoom/SSwitchCfg.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "win/Clock.h"

namespace {

constexpr const char* kPathMicrophone = "/learn/app/clientapi/live/rotatingplay/microphone/configuration.do";
constexpr const char* kPathPlayStatus = "/learn/app/clientapi/live/rotatingplay/status.do";
constexpr const char* kPathJoin = "/learn/app/clientapi/live/join.do";
constexpr const char* kPathAnchorUp = "/learn/app/clientapi/live/rotatingplay/anchor/up.do";
constexpr const char* kPathAssistantUp = "/learn/app/clientapi/live/rotatingplay/assistant/up.do";
constexpr const char* kPathAnchorDown = "/learn/app/clientapi/live/rotatingplay/anchor/down.do";
constexpr const char* kPathApply = "/learn/app/clientapi/live/rotatingplay/anchor/apply.do";
constexpr const char* kPathApprove = "/learn/app/clientapi/live/rotatingplay/anchor/approve.do";
constexpr const char* kPathApplyList = "/learn/app/clientapi/live/rotatingplay/anchor/applyList.do";
constexpr const char* kPathPreparingAnchors = "/learn/app/clientapi/live/rotatingplay/anchor/preparingList.do";
constexpr const char* kPathCleanPreparing = "/learn/app/clientapi/live/rotatingplay/anchor/cleanPreparingAnchor.do";
constexpr const char* kPathPreparingViewers = "/learn/app/clientapi/live/rotatingplay/viewer/preparingList.do";
constexpr const char* kPathHold = "/learn/app/clientapi/live/rotatingplay/anchor/hold.do";
constexpr const char* kPathInvite = "/learn/app/clientapi/live/viewer/invite.do";
constexpr const char* kPathViewerUp = "/learn/app/clientapi/live/viewer/up.do";
constexpr const char* kPathViewerDown = "/learn/app/clientapi/live/viewer/down.do";
constexpr const char* kPathStopAux = "/learn/app/clientapi/live/stopAuxStream.do";

constexpr const char* kKeyData = "data";
// The lists name the same facts differently. The apply list has anchorId, anchorName and avatar,
// the preparing anchor has anchorId, name and anchorPhoto, and the preparing viewers have userId,
// name and userPhoto.
constexpr const char* kKeyAnchorId = "anchorId";
constexpr const char* kKeyAnchorName = "anchorName";
constexpr const char* kKeyAnchorPhoto = "anchorPhoto";
constexpr const char* kKeyAvatar = "avatar";
constexpr const char* kKeyApplyTime = "applyTime";
constexpr const char* kKeyUserId = "userId";
constexpr const char* kKeyName = "name";
constexpr const char* kKeyUserPhoto = "userPhoto";
constexpr const char* kKeyMessage = "message";
constexpr const char* kKeySignStatus = "signStatus";
constexpr const char* kKeyRaiseHandStatus = "raiseHandStatus";
constexpr const char* kKeyMicrophoneStatus = "microphoneStatus";

constexpr const char* kTextOk = "ok";
constexpr const char* kTextSuccess = "success";
// These Chinese texts are kept as UTF-8 and go through base::Utf8ToAnsi before a callback gets
// them.
constexpr const char* kTextQueryPreparingFailed = "查询上麦中主播失败";
constexpr const char* kTextTooManyPreparing = "上麦中主播人数超过一个";
constexpr const char* kTextNotInRoom = "不在直播间中";
constexpr const char* kTextViewerWaiting = "已有学员等待上麦";
constexpr const char* kTextStageFull = "上麦学员达到最大值";
constexpr const char* kTextRaiseHandFailed = "访问举手服务器失败";
constexpr const char* kTextRollCallFailed = "访问点名服务器失败";
constexpr const char* kLogNotInRoom = "HQueryRoomAnchor not in room";
// Flags and operation sources travel as the texts "0" and "1", not as numbers or booleans.
constexpr const char* kZero = "0";
constexpr const char* kOne = "1";

constexpr int kFailed = 1;
constexpr int kListEmptyCode = 7;        // a list the platform has none of
constexpr int kDownAlreadyCode = -8;     // the anchor is already down: counts as success
constexpr int kViewerWaitingCode = -35;  // a viewer already waits to go on stage
constexpr int kStageFullCode = -36;      // the stage holds its most viewers
// Values of an anchor's status in the room's list. SyncRoomAnchorInfo and OnUserEnterLeave both
// write them and must agree on their meaning.
constexpr int kAnchorLive = 1;
constexpr int kAnchorInRoom = 2;
constexpr int kAnchorAbsent = 4;

using RoomReply::Body;
using RoomReply::Read;
using RoomReply::ReleaseAll;
using RoomReply::Text;

// The "source" of the viewer operations: "0" for a raised hand, "1" for an invitation, else none.
std::string SourceText(PlayType source) {
    if (source == Type_ViewerApply) return kZero;
    if (source == Type_ViewerInvited) return kOne;
    // Other play types still send the "source" parameter, with an empty text.
    return std::string();
}

}  // namespace

std::vector<base::UrlParam> ChatRoomService::LocationParams() const {
    // Without a session the two path parameters are still sent, as empty texts, so the request has
    // the same set of parameters either way.
    const PersonInfo* person = session_ ? &session_->GetPersonInfo() : nullptr;
    return {{"province", region_.province},
            {"provinceCN", region_.provinceCN},
            {"city", region_.city},
            {"cityCN", region_.cityCN},
            {"district", region_.district},
            {"districtCN", region_.districtCN},
            {"fullPath", person ? person->allFullPath : std::string()},
            {"fullPathCN", person ? person->allFullPathCn : std::string()}};
}

std::vector<base::UrlParam> ChatRoomService::WithLocation(std::vector<base::UrlParam> params) const {
    // The list is a temporary that lives until the loop ends, so its elements can be moved out.
    // The location follows the caller's own parameters.
    for (base::UrlParam& param : LocationParams()) params.push_back(std::move(param));
    return params;
}

void ChatRoomService::MessageOnServerError(const char* path, std::vector<base::UrlParam> params, ResultCallback cb) {
    Request(path, std::move(params), Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        std::string text;
        // Only a server error carries a message for the caller; for other codes the text is empty.
        // If the message cannot be read, the text stays empty and the code is passed on unchanged.
        if (code == RoomReply::kServerError) Read([&] { text = Text(reply, kKeyMessage); });
        cb(code, std::move(text));
    });
}

void ChatRoomService::SetMicrophoneConfiguration(std::string roomId, bool open, ResultCallback cb) {
    MessageOnServerError(kPathMicrophone, {{"roomId", roomId}, {"status", open ? kOne : kZero}}, std::move(cb));
}

void ChatRoomService::QueryRotatingPlayStatus(std::string roomId, Callback<SSwitchCfg&> cb) {
    Request(kPathPlayStatus, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                // Created before the code is looked at, because the callback takes a reference and
                // needs an object on failure too. It then gets the default switches.
                auto switches = std::make_unique<SSwitchCfg>();
                if (code == 0) {
                    // A flag is off only for the text "0"; an empty or missing member leaves it on.
                    const bool read = Read([&] {
                        const Json::Value& body = Body(reply);
                        switches->signStatus = Text(body, kKeySignStatus) != kZero;
                        switches->raiseHandStatus = Text(body, kKeyRaiseHandStatus) != kZero;
                        switches->microphoneStatus = Text(body, kKeyMicrophoneStatus) != kZero;
                    });
                    if (!read) {
                        // A read that breaks off may have set some of the flags already, so a new
                        // object brings back the defaults before the error is reported.
                        switches = std::make_unique<SSwitchCfg>();
                        code = RoomReply::kBadJson;
                    }
                }
                cb(code, std::string(), *switches);
                // The switches are lent to the callback for the length of the call. The unique_ptr
                // lets go first, so that the object ends through its own Release and is not
                // deleted as well.
                switches.release()->Release();
            });
}

void ChatRoomService::JoinRoom(std::string roomId, std::string userId, std::string userName, std::string userPhoto,
                               ResultCallback cb) {
    CodeRequest(kPathJoin, {{"roomId", roomId}, {"userId", userId}, {"userName", userName}, {"userPhoto", userPhoto}},
                std::move(cb), false);
}

void ChatRoomService::RotatingAnchorUp(std::string roomId, std::string anchorId, std::string assistantId,
                                       bool notifyLocal, ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // A non-empty assistant id means that an assistant puts the anchor up. It selects the other
    // path, adds the "assistantId" parameter and leaves the name and photo out of the local
    // notification.
    const bool byAssistant = !assistantId.empty();
    std::vector<base::UrlParam> params;
    if (byAssistant) params.push_back({"assistantId", assistantId});
    params.push_back({"roomId", roomId});
    params.push_back({"anchorId", anchorId});
    // Taken now and carried into the posted task, which runs on a later turn when the service may
    // already have been destroyed.
    base::WeakToken::Ref alive = alive_.Token();
    Request(byAssistant ? kPathAssistantUp : kPathAnchorUp, WithLocation(std::move(params)), Form::kPost,
            [this, alive, cb = std::move(cb), roomId, anchorId, byAssistant, notifyLocal](int code,
                                                                                          const Json::Value& reply) {
                if (code != 0) {
                    // A failure ends here: no local notification is posted, and the caller gets
                    // the code with the text drawn from the reply.
                    if (cb) cb(code, RoomReply::ErrorText(code, reply));
                    return;
                }
                // Loaded once into a local, so that the null test and the call below use the same
                // pointer even if trd_ changes in between.
                ITrd* trd = trd_.load();
                if (notifyLocal && trd != nullptr) {
                    // The start notification runs on a later turn, after this reply and its callback.
                    trd->Post(
                        ITrd::kUiThread,
                        [this, alive, roomId, anchorId, byAssistant](void*) {
                            // Must come before any use of a member, since nothing else in this
                            // task shows that the service still exists.
                            if (!alive.IsValid()) return;
                            std::string name;
                            std::string photo;
                            // The session's person is the anchor only when no assistant acts.
                            // Otherwise the name and photo stay empty, so that the assistant's
                            // details are not shown as the anchor's.
                            if (!byAssistant && session_ != nullptr) {
                                name = session_->GetPersonInfo().userName;
                                photo = session_->GetPersonInfo().userImg;
                            }
                            OnStartPlayNotify(roomId, anchorId, name, photo, std::string(), Type_AnchorApply,
                                              Connect_Unknown, false);
                        },
                        nullptr);
                }
                // Runs before the notification posted above, so the caller hears of the success
                // first.
                if (cb) cb(0, kTextOk);
            });
}

void ChatRoomService::RotatingAnchorDown(std::string roomId, std::string anchorId, std::string operatorId,
                                         PlayType type, MemberIdentity identity, bool notifyLocal, ResultCallback cb) {
    Request(
        kPathAnchorDown, WithLocation({{"roomId", roomId}, {"anchorId", anchorId}, {"operator", operatorId}}),
        Form::kPost,
        [this, cb = std::move(cb), roomId, anchorId, type, identity, notifyLocal](int code, const Json::Value& reply) {
            if (!cb) return;
            std::string text;
            // The message is read for each code, not just for server errors, and stays empty if it
            // cannot be read.
            Read([&] { text = Text(reply, kKeyMessage); });
            // Tests the platform's own code, so an anchor who was already down causes no second
            // stop notification although the caller is told of success below. The notification
            // comes before the callback.
            if (notifyLocal && code == 0) OnStopPlayNotify(roomId, anchorId, type, identity, false);
            if (code == kDownAlreadyCode) {
                // Reported as 0 with an empty text, so callers need no special case for taking
                // down an anchor twice.
                cb(0, std::string());
                return;
            }
            cb(code, std::move(text));
        });
}

void ChatRoomService::RotatingAnchorApply(std::string roomId, std::string anchorId, std::string anchorName,
                                          ResultCallback cb) {
    CodeRequest(kPathApply, {{"roomId", roomId}, {"anchorId", anchorId}, {"anchorName", anchorName}}, std::move(cb),
                false);
}

void ChatRoomService::RotatingAnchorApprove(std::string roomId, std::string anchorId, int type, ResultCallback cb) {
    // One character: the digit "0" plus the type.
    const std::string typeText(1, static_cast<char>('0' + type));
    MessageOnServerError(kPathApprove, {{"roomId", roomId}, {"anchorId", anchorId}, {"type", typeText}}, std::move(cb));
}

void ChatRoomService::ApplyList(const char* path, std::string roomId, bool emptyOnSeven, bool viewers,
                                ApplyListCallback cb) {
    Request(path, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb), emptyOnSeven, viewers](int code, const Json::Value& reply) {
                if (!cb) return;
                // Raw pointers that this method owns. They are valid while the callback runs and
                // are released right after it, so the callback must not simply keep them.
                std::vector<SApplyPlayMem*> members;
                // Only the apply list asks for this reading of the code. For the preparing viewers
                // the same code goes on to the caller as it came, with an empty list.
                if (code == kListEmptyCode && emptyOnSeven) {
                    cb(0, kTextSuccess, members);
                    return;
                }
                // The records are read only after a success. With any other code the condition
                // stops at its first half, and the callback gets that code with no members.
                if (code == 0 &&
                    !RoomReply::ReadRecords(reply, kKeyData, members,
                                            [viewers](const Json::Value& element, SApplyPlayMem& member) {
                                                // Viewers and anchors share one record type, so a
                                                // viewer's user id, name and photo land in the
                                                // anchor fields.
                                                member.anchorId = Text(element, viewers ? kKeyUserId : kKeyAnchorId);
                                                member.anchorName = Text(element, viewers ? kKeyName : kKeyAnchorName);
                                                member.avatar = Text(element, viewers ? kKeyUserPhoto : kKeyAvatar);
                                                // Only the anchors' apply list has this value read;
                                                // for viewers the member keeps its initial value.
                                                if (!viewers) member.applyTime = Text(element, kKeyApplyTime);
                                            })) {
                    code = RoomReply::kBadJson;
                }
                cb(code, std::string(), members);
                ReleaseAll(members);
            });
}

void ChatRoomService::QueryRotatingApplyList(std::string roomId, ApplyListCallback cb) {
    // The flags say that the "none" code counts as an empty list and that the elements use the
    // anchor names.
    ApplyList(kPathApplyList, std::move(roomId), true, false, std::move(cb));
}

void ChatRoomService::QueryPreparingViewers(std::string roomId, ApplyListCallback cb) {
    // Here the "none" code is not turned into success, and the elements use the viewer names.
    ApplyList(kPathPreparingViewers, std::move(roomId), false, true, std::move(cb));
}

void ChatRoomService::QueryPreparingAnchors(std::string roomId, Callback<SApplyPlayMem*> cb) {
    Request(kPathPreparingAnchors, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::unique_ptr<SApplyPlayMem> anchor;
                // Kept outside the reading step, because "none", "one" and "too many" have
                // different outcomes after it.
                unsigned count = 0;
                const bool read = code == 0 && Read([&] {
                                      const Json::Value& data = Body(reply)[kKeyData];
                                      count = data.size();
                                      // Only a list of exactly one is turned into a record. With
                                      // none the anchor stays null and the read still counts as
                                      // good; with more the count alone decides below.
                                      if (count != 1) return;
                                      const Json::Value& element = RoomReply::At(data, 0);
                                      anchor = std::make_unique<SApplyPlayMem>();
                                      anchor->anchorId = Text(element, kKeyAnchorId);
                                      anchor->anchorName = Text(element, kKeyName);
                                      anchor->avatar = Text(element, kKeyAnchorPhoto);
                                  });
                if (code != 0 || !read) {
                    // A failed request keeps its own code. A successful one whose body could not
                    // be read becomes kBadJson, so the caller never sees 0 together with the error
                    // text.
                    cb(code != 0 ? code : RoomReply::kBadJson, base::Utf8ToAnsi(kTextQueryPreparingFailed), nullptr);
                    return;
                }
                if (count > 1) {
                    cb(kFailed, base::Utf8ToAnsi(kTextTooManyPreparing), nullptr);
                    return;
                }
                // Code 0 with a null pointer means that no anchor is preparing, so callers must
                // test the pointer as well as the code.
                cb(0, std::string(), anchor.get());
                // Lent for the call only, like the switches above: ownership is given up first,
                // then the object is released by its own method.
                if (anchor) anchor.release()->Release();
            });
}

void ChatRoomService::CleanPreparingAnchor(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathCleanPreparing, {{"roomId", roomId}}, std::move(cb), false);
}

void ChatRoomService::HoldAnchor(std::string roomId, std::string anchorId, std::string assistantId, ResultCallback cb) {
    CodeRequest(kPathHold, {{"roomId", roomId}, {"anchorId", anchorId}, {"assistantId", assistantId}}, std::move(cb),
                false);
}

void ChatRoomService::InviteViewer(std::string roomId, std::string userId, PlayType source, ResultCallback cb) {
    Request(kPathInvite, {{"roomId", roomId}, {"userId", userId}, {"source", SourceText(source)}}, Form::kPost,
            [cb = std::move(cb), source](int code, const Json::Value& reply) {
                if (!cb) return;
                // Every text of this answer is in the ANSI code page.
                if (code == 0) {
                    cb(0, std::string());
                } else if (code == kViewerWaitingCode) {
                    // The two stage refusals get fixed texts, and the original code is passed on
                    // so that callers can tell them apart.
                    cb(code, base::Utf8ToAnsi(kTextViewerWaiting));
                } else if (code == kStageFullCode) {
                    cb(code, base::Utf8ToAnsi(kTextStageFull));
                } else {
                    std::string text = RoomReply::ErrorText(code, reply);
                    // Used when the reply gives no text of its own. A raised hand and an
                    // invitation go through the same request, so the source decides which of the
                    // two failures is named.
                    if (text.empty()) text = source == Type_ViewerApply ? kTextRaiseHandFailed : kTextRollCallFailed;
                    cb(code, base::Utf8ToAnsi(text));
                }
            });
}

void ChatRoomService::ViewerUp(std::string roomId, std::string userId, PlayType source, ConnectType connectType,
                               ResultCallback cb) {
    // "0" stands for audio and "1" for video. Any other connect type leaves the parameter empty,
    // but it is still sent.
    std::string type;
    if (connectType == Connect_Audio) type = kZero;
    if (connectType == Connect_Video) type = kOne;
    CodeRequest(kPathViewerUp,
                WithLocation({{"roomId", roomId}, {"userId", userId}, {"source", SourceText(source)}, {"type", type}}),
                std::move(cb), false);
}

void ChatRoomService::ViewerDown(std::string roomId, std::string userId, PlayType source, ResultCallback cb) {
    Request(kPathViewerDown, WithLocation({{"roomId", roomId}, {"userId", userId}, {"source", SourceText(source)}}),
            Form::kPost, [this, cb = std::move(cb), roomId, userId, source](int code, const Json::Value&) {
                // The viewer leaves the stage whether or not the caller waits for the answer.
                if (code == 0) OnStopPlayNotify(roomId, userId, source, Member_Anchor, false);
                // Comes after the stop notification, so a caller that looks at the stage here does
                // so once that has run.
                if (cb) cb(code, std::string());
            });
}

void ChatRoomService::RequestStopAuxStream(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathStopAux, {{"roomId", roomId}}, std::move(cb), false);
}

void ChatRoomService::SyncRoomAnchorInfo(ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) {
        if (cb) cb(kFailed, base::Utf8ToAnsi(kTextNotInRoom));
        return;
    }
    QueryRotatingAnchors(room_->roomId, [this, cb = std::move(cb)](int code, std::string text, std::string anchorId,
                                                                   int64_t onlineTime) {
        // Tested again because the room may have been left while the query was under way; the code
        // below uses room_ freely.
        if (room_ == nullptr) {
            VKLOG_INFO("", "%s", kLogNotInRoom);
            if (cb) cb(kFailed, base::Utf8ToAnsi(kTextNotInRoom));
            return;
        }
        if (code == 0) {
            auto& anchors = room_->anchors;
            // The end iterator stands for two cases, nobody live and a live anchor who is not in
            // the list. The empty id tells them apart below.
            auto live = anchorId.empty() ? anchors.end() : FindInList(anchors, anchorId);
            // With an id that is not in the list nothing is changed, so the earlier live anchor
            // keeps the status. Otherwise the statuses are first levelled: whoever was live
            // becomes merely present, and absent anchors stay absent.
            if (anchorId.empty() || live != anchors.end()) {
                for (PreparePlayUser& anchor : anchors) {
                    if (anchor.status != kAnchorAbsent) anchor.status = kAnchorInRoom;
                }
            }
            if (anchorId.empty()) {
                // Clearing the id matters for OnUserEnterLeave, which compares against it: an
                // anchor who comes back later would otherwise be marked live again.
                room_->liveAnchor.userId.clear();
            } else if (live != anchors.end()) {
                // The tick the anchor went live by the client's own monotonic clock.
                live->liveSinceTick = win::NowMs() - static_cast<uint64_t>(onlineTime);
                // Must follow the loop above, which has just set this anchor to present, and
                // precede the copy, so that room_->liveAnchor carries the live status too.
                live->status = kAnchorLive;
                room_->liveAnchor = *live;
                // The copy in liveAnchor is made first because erasing ends the element. It then
                // goes back in at the front: from A, B, C with B live the list becomes B, A, C.
                anchors.erase(live);
                anchors.push_front(room_->liveAnchor);
            }
        }
        // The code and text of the query are passed on as they came, also when the live anchor was
        // not found in the list.
        if (cb) cb(code, std::move(text));
    });
}

void ChatRoomService::OnUserEnterLeave(std::string roomId, std::string userId, MemberIdentity identity, bool isIn,
                                       void*) {
    // Events for another room are ignored, since the lists below belong to the current one.
    if (room_ == nullptr || roomId != room_->roomId) return;
    if (identity == Member_Anchor) {
        auto anchor = FindInList(room_->anchors, userId);
        // An anchor who is not in the list is not added here.
        if (anchor == room_->anchors.end()) return;
        if (!isIn) {
            anchor->status = kAnchorAbsent;
        } else {
            // An anchor who returns while still recorded as the live one becomes live again, not
            // just present. This relies on SyncRoomAnchorInfo keeping liveAnchor.userId up to
            // date.
            anchor->status = userId == room_->liveAnchor.userId ? kAnchorLive : kAnchorInRoom;
        }
        return;
    }
    if (identity != Member_Viewer) return;
    auto& speeches = room_->viewerSpeeches;
    for (auto it = speeches.begin(); it != speeches.end(); ++it) {
        // The direction is not looked at for viewers: entering as well as leaving drops the
        // viewer's speech entry.
        if ((*it)->viewerId != userId) continue;
        // The pointer is taken out before the erase, which ends the iterator. The list held the
        // object, so it is released here once it is off the list.
        ViewerSpeechInfo* speech = *it;
        speeches.erase(it);
        speech->Release();
        // Sent only when an entry was really removed, and after the list is in its new state.
        OnRoomDetailRefreshed();
        // The loop must end here, as its iterator is no longer valid. One event therefore removes
        // at most one entry.
        return;
    }
}
