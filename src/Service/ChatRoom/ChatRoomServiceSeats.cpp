// The chat-room service's video seat orders: the anchor order the live anchor's client owns and stores on the
// platform, the user's own guest arrangement, and the order published to the main window.
#include <json/value.h>

#include <algorithm>
#include <cstdio>

#include "Module/InvokeResult.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Util/Log.h"

namespace {

constexpr const char* kTagRoom = "chatRoom";
constexpr const char* kTagSeq = "videoSeq";
constexpr const char* kLogPushFront = "Push Front Video Seq Anchor userid:%s; devtype:%d";
constexpr const char* kLogPushBack = "Push back Video Seq Anchor userid:%s; devtype:%d";
constexpr const char* kLogNotAnchor = "Not in room or not anchor";
constexpr const char* kLogNotInRoom = "Not in room";
constexpr const char* kLogSwitchError = "switch data error. index1:%d index2:%d \n%s";
constexpr const char* kLogHideNoRoom = "HideVideoSeqAnchor. LeaveRoom not in room curr room is null";
constexpr const char* kLogHide = "%s Video Seq Anchor index:%d";
constexpr const char* kLogParseNoRoom = "ParseSeqs: not in room";
constexpr const char* kLogGuestSize = "admin or guest seqs size = %d";
constexpr const char* kTextHide = "Hide";
constexpr const char* kTextRestore = "Restore";
constexpr const char* kPathWindowLayout = "/learn/app/clientapi/live/setLiveWindowLayout.do";
constexpr const char* kKeySeqs = "seqs";
constexpr const char* kKeyUserId = "userId";
constexpr const char* kKeyVideoType = "videoType";
constexpr const char* kKeyConnectType = "connectType";
constexpr const char* kKeyIndex = "index";
constexpr const char* kKeyHide = "hide";

// Compared with room_->liveMode. RemoveVideoSeqAnchor and AdjustSelfSeq force the live anchor's
// picture back into view in this mode alone.
constexpr int kLiveModeVideo = 0;

// A seat is identified by user, device and connection type. Index, hide and pinned are left out on
// purpose: AdjustSelfSeq must still recognise a seat the user has moved or hidden.
bool SameSeat(const VideoShowSeq& a, const VideoShowSeq& b) {
    return a.userId == b.userId && a.devType == b.devType && a.connectType == b.connectType;
}

}  // namespace

std::string ChatRoomService::DumpSeqs(const VideoSeqs& seats) {
    std::string text;
    for (const VideoShowSeq& seat : seats) {
        // Holds only the numeric part: two ints at their longest need 45 bytes with the
        // terminator. The user id is appended to the string afterwards, so a long id is not cut
        // off.
        char line[64];
        std::snprintf(line, sizeof line, "index:%d  type:%d  userId:", seat.index, seat.devType);
        text += line + seat.userId + "\n";
    }
    return text;
}

// Exchanges the index numbers of two seats, not the list elements, and then has SortSeqs order the
// list. With A1 B2 C3 and a switch of 1 and 3, A gets 3 and C gets 1. A false result means the
// list was left as it was, so callers neither store nor publish it.
bool ChatRoomService::SwitchSeq(VideoSeqs& seats, int index1, int index2) {
    VideoShowSeq* first = nullptr;
    VideoShowSeq* second = nullptr;
    for (VideoShowSeq& seat : seats) {
        // When index1 equals index2 this branch takes every match, second stays null and the
        // switch is refused below.
        if (seat.index == index1) {
            first = &seat;
        } else if (seat.index == index2) {
            second = &seat;
        }
    }
    if (first == nullptr || second == nullptr) {
        VKLOG_ERROR(kTagSeq, kLogSwitchError, index1, index2, DumpSeqs(seats).c_str());
        return false;
    }
    // An audio seat can't change places with any other. This is refused without a log entry,
    // unlike a missing index.
    if (first->connectType == Connect_Audio || second->connectType == Connect_Audio) return false;
    std::swap(first->index, second->index);
    SortSeqs(seats);
    return true;
}

// Picks the list the main window gets: the guest arrangement if it is preferred and has seats,
// otherwise the anchor order. The parameters are not const because ParseSeqs writes memberType and
// closable straight into the chosen member list; the list not chosen keeps its earlier values.
void ChatRoomService::PublishSeqs(VideoSeqs& anchorSeats, VideoSeqs& guestSeats, bool preferGuest) {
    if (room_ == nullptr) return;
    VideoSeqs& published = preferGuest && !guestSeats.empty() ? guestSeats : anchorSeats;
    ParseSeqs(published);
    OnVideoSeqsChanged(published);
}

// Works in two passes, since closable depends on the memberType set in the first one. Both are
// derived from the current room each time an order is published, so they need not be kept up to
// date in between.
void ChatRoomService::ParseSeqs(VideoSeqs& seats) {
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagRoom, "%s", kLogParseNoRoom);
        return;
    }
    for (VideoShowSeq& seat : seats) {
        // The anchors list is asked first, so a user who is in both lists counts as an anchor.
        // Someone in neither is taken as a viewer.
        if (FindInList(room_->anchors, seat.userId) != room_->anchors.end()) {
            seat.memberType = Member_Anchor;
        } else if (FindInVector(room_->assistants, seat.userId) != room_->assistants.end()) {
            seat.memberType = Member_RoomAdmin;
        } else {
            seat.memberType = Member_Viewer;
        }
    }
    const std::string self = OwnUserId();
    // The test for an empty id matters: without it, an unknown own id would equal a live anchor id
    // that is still empty and make this user a manager.
    const bool manager = (!self.empty() && self == room_->liveAnchor.userId) || room_->identity == Member_RoomAdmin;
    for (VideoShowSeq& seat : seats) {
        // A manager may close viewers' seats but not those of anchors or assistants, his own
        // included. Everyone else may close just their own seat.
        seat.closable = manager ? seat.memberType == Member_Viewer : seat.userId == self;
    }
}

// Puts a seat of the live anchor first in both orders. cb is used only when a seat is really
// added: it goes with the layout request if sync is set, otherwise it is answered at once with
// code 0.
void ChatRoomService::PushFrontVideoSeqAnchor(std::string userId, AvDevType devType, ConnectType connectType, bool hide,
                                              bool pinned, bool sync, ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagRoom, kLogPushFront, userId.c_str(), static_cast<int>(devType));
    if (room_ == nullptr || userId != room_->liveAnchor.userId) {
        VKLOG_ERROR(kTagRoom, "%s", kLogNotAnchor);
        return;
    }
    // One seat per user and device: a repeated call leaves the existing seat alone, even if its
    // connection type, hide or pinned flag differs.
    if (FindVideoSeq(anchorSeqs_, userId, devType) != anchorSeqs_.end()) return;
    auto pushFront = [&](VideoSeqs& seats) {
        // Every seat moves up by one to free index 1: A1 B2 becomes new1 A2 B3.
        for (VideoShowSeq& seat : seats) ++seat.index;
        seats.insert(seats.begin(), VideoShowSeq(1, devType, connectType, userId, hide, pinned));
        SortSeqs(seats);
    };
    pushFront(anchorSeqs_);
    // An empty guest list means the user has no arrangement of his own. Adding a seat to it would
    // make PublishSeqs prefer a list holding that single seat over the whole anchor order.
    if (!guestSeqs_.empty()) pushFront(guestSeqs_);
    if (sync) {
        SetLiveWindowLayout(room_->roomId, anchorSeqs_, std::move(cb));
    } else {
        InvokeResult(cb, 0, std::string());
    }
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
}

// Adds a seat at the end of the anchor order for any user, not just the live anchor. The guest
// arrangement is not extended here.
void ChatRoomService::PushBackVideoSeqAnchor(std::string userId, AvDevType devType, ConnectType connectType, bool hide,
                                             bool sync) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagRoom, kLogPushBack, userId.c_str(), static_cast<int>(devType));
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagRoom, "%s", kLogNotInRoom);
        return;
    }
    if (FindVideoSeq(anchorSeqs_, userId, devType) != anchorSeqs_.end()) return;
    // Relies on the last seat having the highest index: after A1 B2 the new seat gets 3, and in an
    // empty order it gets 1.
    const int index = anchorSeqs_.empty() ? 1 : anchorSeqs_.back().index + 1;
    anchorSeqs_.emplace_back(index, devType, connectType, userId, hide);
    SortSeqs(anchorSeqs_);
    if (sync) SetLiveWindowLayout(room_->roomId, anchorSeqs_, nullptr);
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
}

// Removes the seat of one stream from both orders. For the live anchor's own stream the layout and
// the order go out without checking that a seat existed; for other members a seat must be found in
// one of the lists first.
void ChatRoomService::RemoveVideoSeqAnchor(std::string userId, AvDevType devType, bool sync) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (anchorSeqs_.empty() || room_ == nullptr || userId.empty()) return;
    const std::string& live = room_->liveAnchor.userId;
    if (userId == live) {
        // In a video room the anchor's own picture cannot stay hidden.
        DropSeats(userId, devType, room_->liveMode == kLiveModeVideo);
        if (sync) SetLiveWindowLayout(room_->roomId, anchorSeqs_, nullptr);
        PublishSeqs(anchorSeqs_, guestSeqs_, true);
        return;
    }
    // Another member's seat goes with the stream it showed, on every client; the order is the live anchor's, so only
    // his client stores it.
    const bool seated = FindVideoSeq(anchorSeqs_, userId, devType) != anchorSeqs_.end() ||
                        FindVideoSeq(guestSeqs_, userId, devType) != guestSeqs_.end();
    // Stops a repeated removal of the same stream from storing and publishing an unchanged order.
    if (!seated) return;
    DropSeats(userId, devType, false);
    // The empty check keeps a client whose own id is empty from passing as the live anchor while
    // none is known.
    if (sync && !live.empty() && OwnUserId() == live) SetLiveWindowLayout(room_->roomId, anchorSeqs_, nullptr);
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
}

// Erases the matching seats from the anchor order and the guest arrangement alike, so the two
// don't disagree about a stream that has ended. The caller stores and publishes the result.
void ChatRoomService::DropSeats(const std::string& userId, int devType, bool showAnchor) {
    const std::string anchor = room_ ? room_->liveAnchor.userId : std::string();
    for (VideoSeqs* seats : {&anchorSeqs_, &guestSeqs_}) {
        seats->erase(
            std::remove_if(seats->begin(), seats->end(),
                           [&](const VideoShowSeq& seat) { return seat.userId == userId && seat.devType == devType; }),
            seats->end());
        // Acts on the anchor's remaining seats: if his camera was hidden while another device of
        // his was shown, removing that other seat brings the camera back.
        if (showAnchor) {
            for (VideoShowSeq& seat : *seats) {
                if (seat.userId == anchor) seat.hide = false;
            }
        }
        SortSeqs(*seats);
    }
}

// Changes the shared anchor order, so the new layout is always sent when there is a room.
// SwitchGuestVideoSeq is the counterpart that stays on this client.
bool ChatRoomService::SwitchVideoSeq(int index1, int index2) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!SwitchSeq(anchorSeqs_, index1, index2)) return false;
    if (room_ != nullptr) SetLiveWindowLayout(room_->roomId, anchorSeqs_, nullptr);
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
    return true;
}

void ChatRoomService::HideVideoSeqAnchor(int index, bool hide) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagRoom, kLogHide, hide ? kTextHide : kTextRestore, index);
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagRoom, "%s", kLogHideNoRoom);
        return;
    }
    // An index without a seat changes no flag; the layout is sent and the order published either
    // way.
    auto seat = FindVideoSeqByRecord(anchorSeqs_, index);
    if (seat != anchorSeqs_.end()) seat->hide = hide;
    SetLiveWindowLayout(room_->roomId, anchorSeqs_, nullptr);
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
}

bool ChatRoomService::SwitchGuestVideoSeq(int index1, int index2) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The first change of his own starts from a copy of the anchor order. From then on PublishSeqs
    // shows this copy, and nothing here sends it to the platform.
    if (guestSeqs_.empty()) guestSeqs_ = anchorSeqs_;
    if (!SwitchSeq(guestSeqs_, index1, index2)) return false;
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
    return true;
}

// Replaces the user's arrangement as a whole. Passing an empty list gives it up, and the anchor
// order is shown again.
void ChatRoomService::SetGuestVideoSeqs(const VideoSeqs& seats) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    guestSeqs_ = seats;
    SortSeqs(guestSeqs_);
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
}

// Hides or shows a seat for this user alone: the flag is set in guestSeqs_, while anchorSeqs_ and
// the stored layout stay untouched.
void ChatRoomService::SetGuestVideoSeqFlag(int index, bool hide) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (guestSeqs_.empty()) guestSeqs_ = anchorSeqs_;
    auto seat = FindVideoSeqByRecord(guestSeqs_, index);
    if (seat != guestSeqs_.end()) seat->hide = hide;
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
}

// Takes over a new anchor order. A pinned seat is carried across from the old one, because
// SetLiveWindowLayout leaves pinned seats out of what it stores. AdjustSelfSeq has to run after
// anchorSeqs_ is replaced and before publishing, or the guest arrangement would still follow the
// old seats.
void ChatRoomService::ApplyVideoSeqs(VideoSeqs& seats) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    auto pinned = std::find_if(anchorSeqs_.begin(), anchorSeqs_.end(), [](const VideoShowSeq& s) { return s.pinned; });
    VideoSeqs order;
    // The seat is copied before anchorSeqs_ is assigned, which invalidates the iterator.
    if (pinned != anchorSeqs_.end()) order.push_back(*pinned);
    order.insert(order.end(), seats.begin(), seats.end());
    anchorSeqs_ = std::move(order);
    SortSeqs(anchorSeqs_);
    AdjustSelfSeq();
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
}

// Brings the guest arrangement in line with the anchor order while keeping the user's own index
// and hide values. With guest B1 A2 C3 and anchor A1 B2 D3, A2 and B1 are kept, D3 is added from
// the anchor order, and C is dropped because the anchor order no longer has it.
void ChatRoomService::AdjustSelfSeq() {
    if (guestSeqs_.empty()) return;
    VideoSeqs kept;
    VideoSeqs added;
    for (const VideoShowSeq& anchorSeat : anchorSeqs_) {
        auto own = std::find_if(guestSeqs_.begin(), guestSeqs_.end(),
                                [&](const VideoShowSeq& guest) { return SameSeat(guest, anchorSeat); });
        if (own != guestSeqs_.end()) {
            kept.push_back(*own);
        } else {
            added.push_back(anchorSeat);
        }
    }
    kept.insert(kept.end(), added.begin(), added.end());
    const bool allHidden = std::all_of(kept.begin(), kept.end(), [](const VideoShowSeq& s) { return s.hide; });
    // If the user's arrangement would leave every seat hidden in a video room, the live anchor's
    // camera seat is shown again. His other devices stay hidden.
    if (room_ != nullptr && room_->liveMode == kLiveModeVideo && allHidden) {
        for (VideoShowSeq& seat : kept) {
            if (seat.userId == room_->liveAnchor.userId && seat.devType == AV_DEV_REMOTE_CAMERA) seat.hide = false;
        }
    }
    SortSeqs(kept);
    guestSeqs_ = std::move(kept);
    VKLOG_INFO(kTagRoom, kLogGuestSize, static_cast<int>(guestSeqs_.size()));
}

// Derives the anchor order from the room: the live anchor, then the prepared viewers, one camera
// seat each. Existing camera seats are copied with their flags; seats of other devices or of users
// no longer wanted fall away.
void ChatRoomService::RebuildVideoSeqs() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) return;
    std::vector<std::string> wanted;
    if (!room_->liveAnchor.userId.empty()) wanted.push_back(room_->liveAnchor.userId);
    for (const PreparePlayUser& viewer : room_->preparedViewers) wanted.push_back(viewer.userId);
    VideoSeqs kept;
    VideoSeqs added;
    for (const std::string& userId : wanted) {
        auto seat = FindVideoSeq(anchorSeqs_, userId, AV_DEV_REMOTE_CAMERA);
        if (seat != anchorSeqs_.end()) {
            kept.push_back(*seat);
        } else {
            added.emplace_back(0, AV_DEV_REMOTE_CAMERA, Connect_Video, userId, false);
        }
    }
    const bool stored = !added.empty();
    kept.insert(kept.end(), added.begin(), added.end());
    anchorSeqs_ = std::move(kept);
    SortSeqs(anchorSeqs_);
    // The layout is sent and the order published only if a seat was added. A pass that merely
    // drops seats updates anchorSeqs_ and ends here.
    if (!stored) return;
    SetLiveWindowLayout(room_->roomId, anchorSeqs_, nullptr);
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
}

void ChatRoomService::SetLiveWindowLayout(std::string roomId, const VideoSeqs& seats, ResultCallback cb) {
    Json::Value layout(Json::objectValue);
    // The reference points into layout, so the appends below fill it directly. Starting from an
    // array makes an order without seats travel as an empty list, not as null.
    Json::Value& list = layout[kKeySeqs] = Json::Value(Json::arrayValue);
    int index = 0;
    for (const VideoShowSeq& seat : seats) {
        if (seat.pinned) continue;
        Json::Value element(Json::objectValue);
        element[kKeyUserId] = seat.userId;
        element[kKeyVideoType] = VideoTypeText(static_cast<AvDevType>(seat.devType));
        element[kKeyConnectType] = ConnectTypeText(seat.connectType);
        // Numbers are given afresh, without gaps for pinned seats: a pinned P followed by A and B
        // is sent as A 1, B 2. The seat's own index is not sent, so list order is what counts.
        element[kKeyIndex] = ++index;
        element[kKeyHide] = seat.hide;
        list.append(element);
    }
    CodeRequest(kPathWindowLayout, {{"roomId", roomId}, {"layout", Im::CompactJson(layout) + "\n"}}, std::move(cb),
                false);
}
