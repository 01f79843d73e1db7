// The room's picture: the seat controls (switch, close, hide), the remote camera and share streams pulled and
// dropped, the presenter's camera loss, the seats that follow the user's own shares, the media share's progress
// timer, and the seat lookup of the frame path.
#include "Manager/Room/RoomPicture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Timer/ITimer.h"
#include "UI/BitmapWnd.h"
#include "UI/CaptureRegionWnd.h"
#include "UI/CaptureWindowWnd.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "UI/MyMsgBox.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "whiteboard/IDoc.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogAnchorStreamBreak = "anchor stream is break uId:%s sId:%s isJoin:%d";
constexpr const char* kLogStreamHeld = "remote %s stream %s held until the media room is entered";
constexpr const char* kLogHeldDropped = "held stream %s of room %s dropped: another room is current";
constexpr const wchar_t* kTextShareFailed = L"分享失败";
constexpr const wchar_t* kTextBoardFailed = L"演示白板失败";
constexpr int kSeatShare = AV_DEV_REMOTE_SHARE;    // the seat kind of every share
constexpr int kSeatCamera = AV_DEV_REMOTE_CAMERA;  // the seat kind of a camera

}  // namespace

RoomPicture::RoomPicture(IRoomHost& host) : host_(host) {}

RoomPicture::~RoomPicture() = default;

// Kills only the timer in m_reportEndTimer. The id is zeroed even when there is no timer service,
// and zero means no timer is set, so a second call does nothing.
void RoomPicture::UnLoad() {
    thread_.Check();
    if (m_reportEndTimer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(m_reportEndTimer);
    m_reportEndTimer = 0;
}

// Looks the window up by its type and closes it only when one is found, so callers need not know
// whether it is open.
template <class Wnd>
void RoomPicture::CloseOpenWnd() {
    if (Wnd* wnd = IWndManager::Find<Wnd>(host_.Services().wndManager)) wnd->Close();
}

// ---- Seat controls ----

void RoomPicture::SwitchVideoSeq(int seat) {
    thread_.Check();
    // m_bSeqLocked is set from the opening of a media file share until its close, and seats cannot
    // be switched in between.
    if (m_bSeqLocked || !host_.Services().chatRoom) return;
    if (host_.View()) {
        // A big view that is taking input also blocks the switch.
        if (BitmapWnd* big = host_.View()->Seats().GetBigView(); big && big->IsInputEnabled()) return;
    }
    // Without the media service the state counts as 0, so the document and whiteboard test below
    // is made against 0 and not skipped.
    const int share = host_.Services().av ? host_.Services().av->GetShareState(true) : 0;
    if (share == AV_SHARE_DOC_OK || share == AV_SHARE_BOARD_OK) return;
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    const std::string self = host_.SelfId();
    // An empty own id never counts as the presenter. Without this test, two empty ids would
    // compare equal and a user with no id would take the presenter's branch.
    if (!self.empty() && self == host_.LiveAnchorId(*room)) {
        host_.Services().chatRoom->SwitchVideoSeq(1, seat);
    } else {
        host_.Services().chatRoom->SwitchGuestVideoSeq(1, seat);
    }
}

// Turns the seat number into its user and ends that user's play: the own seat stops the own play,
// another's seat stops that user's link. No seat is removed here directly. A seat number found in
// neither list does nothing.
void RoomPicture::CloseVideoSeq(int seat) {
    thread_.Check();
    if (!host_.CurRoom() || !host_.Services().chatRoom) return;
    IChatRoom::VideoSeqs* seats = host_.Services().chatRoom->GetVideoSeqs(false);
    // The list asked for with true is only a fallback, used when the first one is missing or
    // empty. FindSeatForFrame picks its list in the same way, so both work on the same seats.
    if (!seats || seats->empty()) seats = host_.Services().chatRoom->GetVideoSeqs(true);
    if (!seats) return;
    auto it = host_.Services().chatRoom->FindVideoSeqByRecord(*seats, seat);
    if (it == seats->end()) return;
    // Copied: stopping a play rebuilds the seat lists.
    const std::string userId = it->userId;
    if (userId == host_.SelfId()) {
        host_.StopPlaySelf(true, nullptr);
    } else {
        host_.StopLinkMic(userId, nullptr);
    }
}

void RoomPicture::HideVideoSeq(int seat, bool hide) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    const std::string self = host_.SelfId();
    // The same presenter test as in SwitchVideoSeq: the presenter hides a seat through
    // HideVideoSeqAnchor, everyone else only sets a flag through SetGuestVideoSeqFlag.
    if (!self.empty() && self == host_.LiveAnchorId(*room)) {
        host_.Services().chatRoom->HideVideoSeqAnchor(seat, hide);
    } else {
        host_.Services().chatRoom->SetGuestVideoSeqFlag(seat, hide);
    }
}

// ---- Remote streams ----

void RoomPicture::OnRemoteCameraAdded(std::string streamId) {
    // Comes before the other checks so that a stream arriving early is kept even when there is no
    // current room yet. A held stream passes through this method again from OpenHeldRemoteStreams.
    if (HoldRemoteStream(streamId, false)) return;
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().av) return;
    const std::string live = host_.LiveAnchorId(*room);
    // The quality is chosen once and then kept: a value other than 0 skips this block until
    // OnCameraInStop resets it on the presenter's loss. Only a plain viewer chooses; for others
    // the value stays as it is.
    if (!live.empty() && m_pullStreamQuality == 0 && host_.IsPlainViewer()) {
        const int bits = host_.Services().av->GetRemoteStreamIndex(live);
        // Either of the first two bits selects LIVE_STREAM_TC_2, and LIVE_STREAM_TC_4 is looked at
        // only when both are absent. With none of the three the quality stays 0, and the next
        // camera added tries again.
        if (bits & (NS_VelkanliveSdk::LIVE_STREAM_TC_1 | NS_VelkanliveSdk::LIVE_STREAM_TC_2)) {
            m_pullStreamQuality = NS_VelkanliveSdk::LIVE_STREAM_TC_2;
        } else if (bits & NS_VelkanliveSdk::LIVE_STREAM_TC_4) {
            m_pullStreamQuality = NS_VelkanliveSdk::LIVE_STREAM_TC_4;
        }
    }
    // Read before the open call, so that the room pointer is not used after it.
    const int liveMode = room->liveMode;
    host_.Services().av->OpenRemoteCamera(streamId, static_cast<NS_VelkanliveSdk::ELiveStreamTC>(m_pullStreamQuality),
                                          nullptr);
    if (!host_.View()) return;
    host_.View()->Seats().ShowAnchorNotIn(false);
    if (liveMode == 1) host_.View()->Toolbar().ShowAudioAnchorOnLive(true);
}

void RoomPicture::OnRemoteShareAdded(std::string streamId) {
    // The service is tested first because HoldRemoteStream also returns false when there is none,
    // and that must not lead on to the pull below.
    if (!host_.Services().av || HoldRemoteStream(streamId, true)) return;
    // The answer may come after this object is gone, so the token is tested before any member is
    // touched.
    host_.Services().av->OpenRemoteShare(streamId, [this, alive = alive_.Token()](int, std::string, std::string) {
        if (alive.IsValid()) CloseOpenWnd<CoursewareMgrWnd>();
    });
}

bool RoomPicture::HoldRemoteStream(const std::string& streamId, bool share) {
    // The media service refuses pulls until its room is entered: the stream waits for the entry's success step.
    if (!host_.Services().av || host_.Services().av->GetRoomState() == AV_ROOM_ENTER_OK) return false;
    VKLOG_INFO(kTag, kLogStreamHeld, share ? "share" : "camera", streamId.c_str());
    const ChatRoomDetail* room = host_.CurRoom();
    // With no current room the id stays empty, and OpenHeldRemoteStreams later accepts such an
    // entry for whichever room is current.
    std::string roomId = room ? room->roomId : std::string();
    // A stream announced twice keeps one entry, with the latest room and kind, so it is not pulled
    // twice later.
    std::erase_if(m_heldStreams, [&](const HeldStream& h) { return h.streamId == streamId; });
    m_heldStreams.push_back({std::move(roomId), streamId, share});
    return true;
}

void RoomPicture::OpenHeldRemoteStreams() {
    thread_.Check();
    // The list is emptied before the loop because the handlers called below may hold a stream
    // again and append to m_heldStreams. Looping over the member itself would then break the
    // iteration; this way a stream that is still refused simply waits for the next call.
    std::vector<HeldStream> held = std::exchange(m_heldStreams, {});
    const ChatRoomDetail* room = host_.CurRoom();
    const std::string roomId = room ? room->roomId : std::string();
    for (HeldStream& h : held) {
        // For example, with room B current, an entry held in room A is dropped, while one held in
        // B or with an empty room id is opened. With no current room, every entry that names a
        // room is dropped.
        if (!h.roomId.empty() && h.roomId != roomId) {
            VKLOG_INFO(kTag, kLogHeldDropped, h.streamId.c_str(), h.roomId.c_str());
            continue;
        }
        if (h.share) {
            OnRemoteShareAdded(std::move(h.streamId));
        } else {
            OnRemoteCameraAdded(std::move(h.streamId));
        }
    }
}

// Works in three depths. With isJoin set, only the stream is closed. For a user other than the
// presenter, the seat goes too. For the presenter, the view is reset, the answer windows are
// closed and the own link is ended.
void RoomPicture::OnCameraInStop(std::string userId, std::string streamId, bool isJoin) {
    VKLOG_INFO(kTag, kLogAnchorStreamBreak, userId.c_str(), streamId.c_str(), isJoin);
    // A stream that stops while still waiting must leave the list, or OpenHeldRemoteStreams would
    // pull it after its end.
    std::erase_if(m_heldStreams, [&](const HeldStream& h) { return h.streamId == streamId; });
    if (host_.Services().av) host_.Services().av->CloseRemoteCamera(streamId, nullptr);
    if (isJoin) return;
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    const std::string live = host_.LiveAnchorId(*room);
    if (userId != live) {
        host_.Services().chatRoom->RemoveVideoSeqAnchor(userId, static_cast<AvDevType>(kSeatCamera), true);
        return;
    }
    if (host_.View()) host_.View()->Seats().ShowAnchorNotIn(true);
    if (host_.Services().av && host_.Services().av->GetShareState(true) == AV_SHARE_DOC_OK && host_.Services().doc)
        host_.Services().doc->Render();
    if (host_.View()) {
        host_.View()->Toolbar().ShowGuestMiscBar(false);
        host_.View()->Toolbar().ShowVolumeControl(false);
    }
    // Lets the next camera choose its quality afresh from the streams offered then.
    m_pullStreamQuality = 0;
    // The windows closed below may end flows that touch the room: read it afresh.
    const int liveMode = room->liveMode;
    const int answerType = room->answerType;
    if (liveMode == 1 && host_.View()) host_.View()->Toolbar().ShowAudioAnchorOnLive(false);
    if (answerType != 0) {
        CloseOpenWnd<LiveAnswerStartAnswer>();
        CloseOpenWnd<LiveAnswerDoingAnswer>();
        CloseOpenWnd<LiveAnswerRankinglist>();
    }
    room = host_.CurRoom();
    if (!room) return;
    const std::string self = host_.SelfId();
    // Being among the prepared viewers is enough to count as playing, and so is an own speech
    // entry whose requestState is 0. The list may contain null entries, which the loop skips.
    bool playing = host_.Services().chatRoom->FindInVector(room->preparedViewers, self) != room->preparedViewers.end();
    for (const ViewerSpeechInfo* speech : room->viewerSpeeches) {
        if (speech && speech->viewerId == self && speech->requestState == 0) playing = true;
    }
    // The own link ends with the presenter's.
    if (playing) host_.StopPlaySelfInner(nullptr, Pause_Normal);
}

void RoomPicture::OnShareStreamStopped(std::string userId, std::string streamId) {
    std::erase_if(m_heldStreams, [&](const HeldStream& h) { return h.streamId == streamId; });
    if (host_.Services().av) host_.Services().av->CloseRemoteShare(streamId, nullptr);
    const ChatRoomDetail* room = host_.CurRoom();
    // The stream has been closed by now in every case. Only the seat of a user other than the
    // presenter is removed here; the presenter's seat is left alone.
    if (!room || !host_.Services().chatRoom || userId == host_.LiveAnchorId(*room)) return;
    host_.Services().chatRoom->RemoveVideoSeqAnchor(userId, static_cast<AvDevType>(kSeatShare), true);
}

// ---- The user's own items ----

void RoomPicture::OnAvItemOpened(int kind) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (kind == AV_DEV_REMOTE_CAMERA) {
        // Only a listener gets the volume control, and only in live mode 1; the presenter does
        // not.
        if (room && room->liveMode == 1 && host_.SelfId() != host_.LiveAnchorId(*room) && host_.View())
            host_.View()->Toolbar().ShowVolumeControl(true);
        return;
    }
    // Accompaniment takes no seat and leaves the capture windows open, hence the early return.
    if (kind == AV_DEV_SYSTEM_ACCOMPANY) {
        if (host_.View()) host_.View()->Seats().ShowMediaControls(true, true);
        return;
    }
    const std::string self = host_.SelfId();
    const auto kShare = static_cast<AvDevType>(kSeatShare);
    // A seat that could not be taken undoes its share.
    auto undoOnFailure = [this, alive = alive_.Token()](void (IRoomHost::*off)(ResultCallback), const wchar_t* text) {
        // Builds the seat callback for one kind of share. For example, a whiteboard whose seat
        // fails with a nonzero code gets ShareWhiteBoardOff and then the box with
        // kTextBoardFailed. Code 0 does nothing, and neither does an answer that arrives after
        // this object is gone.
        return [this, alive, off, text](int code, const std::string&) {
            if (code == 0 || !alive.IsValid()) return;
            (host_.*off)(nullptr);
            host_.ShowShareBox(text);
        };
    };
    switch (kind) {
        case AV_DEV_FULL_SCREEN:
        case AV_DEV_WINDOW_SHARE:
        case AV_DEV_REGION_SHARE:
            if (host_.View()) host_.View()->Seats().ShowShareOffButton(true);
            if (host_.Services().chatRoom) {
                host_.Services().chatRoom->PushFrontVideoSeqAnchor(
                    self, kShare, Connect_Video, false, false, true,
                    undoOnFailure(&IRoomHost::ShareOff, kTextShareFailed));
            }
            break;
        case AV_DEV_DOC_SHARE:
            if (host_.View()) host_.View()->Seats().SetShareWndless(true, 0, host_.DocShareMode());
            if (room && host_.Services().chatRoom) {
                // In mode 1 the document sits under the presenter's id, otherwise under the user's
                // own. OnAvItemClosed makes the same choice from the mode at that time, so the
                // mode has to stay the same between the two for the right seat to be removed.
                if (host_.DocShareMode() == 1) {
                    host_.Services().chatRoom->PushFrontVideoSeqAnchor(host_.LiveAnchorId(*room), kShare, Connect_Video,
                                                                       false, true, false, nullptr);
                } else {
                    host_.Services().chatRoom->PushFrontVideoSeqAnchor(self, kShare, Connect_Video, false, false, true,
                                                                       nullptr);
                }
            }
            break;
        case AV_DEV_BOARD_SHARE:
            if (host_.View()) host_.View()->Seats().SetShareWndless(true, 1, 0);
            if (host_.Services().chatRoom) {
                host_.Services().chatRoom->PushFrontVideoSeqAnchor(
                    self, kShare, Connect_Video, false, false, true,
                    undoOnFailure(&IRoomHost::ShareWhiteBoardOff, kTextBoardFailed));
            }
            break;
        case AV_DEV_MEDIA_FILE:
            if (host_.View()) host_.View()->Seats().ShowMediaControls(true, false);
            if (host_.Services().chatRoom) {
                host_.Services().chatRoom->PushFrontVideoSeqAnchor(
                    self, kShare, Connect_Video, false, false, true,
                    undoOnFailure(&IRoomHost::ShareMediaFileOff, kTextShareFailed));
            }
            // Locks SwitchVideoSeq; the lock and the timer started next are both released in
            // OnAvItemClosed.
            m_bSeqLocked = true;
            host_.StartMediaTimer();
            break;
        default:
            return;  // 2 and 4 arrive too and mean nothing here
    }
    // A capture window stays open only for its own kind of share. A window share closes just the
    // region window, a region share just the other one, and a document share closes both.
    if (kind != AV_DEV_WINDOW_SHARE) CloseOpenWnd<CaptureWindowWnd>();
    if (kind != AV_DEV_REGION_SHARE) CloseOpenWnd<CaptureRegionWnd>();
}

// Takes back what OnAvItemOpened set up for the same kind: the controls, the seat and, for a media
// file, the lock and the timer.
void RoomPicture::OnAvItemClosed(int kind) {
    const std::string self = host_.SelfId();
    const auto kShare = static_cast<AvDevType>(kSeatShare);
    switch (kind) {
        case AV_DEV_FULL_SCREEN:
        case AV_DEV_WINDOW_SHARE:
        case AV_DEV_REGION_SHARE:
            if (host_.View()) {
                host_.View()->Seats().ShowShareOffButton(false);
                host_.View()->Toolbar().SetShareScreenActive(false);
            }
            if (host_.Services().chatRoom) host_.Services().chatRoom->RemoveVideoSeqAnchor(self, kShare, true);
            // On close it is the share's own capture window that goes, the one that OnAvItemOpened
            // left open.
            if (kind == AV_DEV_WINDOW_SHARE) CloseOpenWnd<CaptureWindowWnd>();
            if (kind == AV_DEV_REGION_SHARE) CloseOpenWnd<CaptureRegionWnd>();
            break;
        case AV_DEV_DOC_SHARE: {
            if (host_.View()) host_.View()->Seats().SetShareWndless(false, 0, 0);
            const ChatRoomDetail* room = host_.CurRoom();
            if (room && host_.Services().chatRoom) {
                if (host_.DocShareMode() == 1) {
                    host_.Services().chatRoom->RemoveVideoSeqAnchor(host_.LiveAnchorId(*room), kShare, false);
                } else {
                    host_.Services().chatRoom->RemoveVideoSeqAnchor(self, kShare, true);
                }
            }
            break;
        }
        case AV_DEV_BOARD_SHARE:
            if (host_.View()) host_.View()->Seats().SetShareWndless(false, 1, 0);
            if (host_.Services().chatRoom) host_.Services().chatRoom->RemoveVideoSeqAnchor(self, kShare, true);
            break;
        case AV_DEV_MEDIA_FILE:
            if (host_.View()) host_.View()->Seats().ShowMediaControls(false, false);
            m_bSeqLocked = false;
            if (host_.Services().chatRoom) host_.Services().chatRoom->RemoveVideoSeqAnchor(self, kShare, true);
            host_.StopMediaTimer();
            if (host_.View()) host_.View()->Toolbar().SetShareMediaActive(false);
            break;
        // Accompaniment took no seat, lock or timer when it opened, so only the controls are
        // reset.
        case AV_DEV_SYSTEM_ACCOMPANY:
            if (host_.View()) {
                host_.View()->Seats().ShowMediaControls(false, true);
                host_.View()->Toolbar().SetShareMediaActive(false);
            }
            break;
        default:
            break;
    }
}

void RoomPicture::OnVideoSeqsChanged(std::vector<VideoShowSeq>& seats) {
    // The full screen window is updated only while it exists; the room view gets the same list
    // after it.
    if (FullScreenViewerWnd* full = IWndManager::Find<FullScreenViewerWnd>(host_.Services().wndManager))
        full->UpdateVideoViews(seats);
    if (host_.View()) host_.View()->Seats().UpdateVideoViews(seats);
}

// Finds the seat a frame belongs to and returns its index, or 0 when there is none. hidden is
// cleared first, so it is defined on every return. The frame size is stored even for a hidden
// seat, which is still returned; the caller learns of the hiding only through the flag.
int RoomPicture::FindSeatForFrame(const std::string& userId, int kind, int width, int height, bool& hidden) {
    hidden = false;
    if (!host_.Services().chatRoom) return 0;
    IChatRoom::VideoSeqs* seats = host_.Services().chatRoom->GetVideoSeqs(false);
    if (!seats || seats->empty()) seats = host_.Services().chatRoom->GetVideoSeqs(true);
    if (!seats) return 0;
    for (VideoShowSeq& seat : *seats) {
        // All three must match, because one user can hold both a camera seat and a share seat. For
        // a 640 by 480 camera frame, that user's share seat is skipped, and the camera seat
        // receives 640 and 480 and gives its index. The first match ends the search.
        if (seat.userId != userId || seat.devType != kind || seat.connectType != Connect_Video) continue;
        // The seat's two spare integers carry the size of the frames it shows.
        seat.reservedA = width;
        seat.reservedB = height;
        hidden = seat.hide;
        return seat.index;
    }
    return 0;
}
