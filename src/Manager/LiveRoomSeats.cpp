// The room's picture: the seat controls (switch, close, hide), the remote camera and share streams pulled and
// dropped, the presenter's camera loss, the seats that follow the user's own shares, and the seat lookup of the frame
// path.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "UI/BitmapWnd.h"
#include "UI/CaptureRegionWnd.h"
#include "UI/CaptureWindowWnd.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "Util/Log.h"
#include "whiteboard/IDoc.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogAnchorStreamBreak = "anchor stream is break uId:%s sId:%s isJoin:%d";
constexpr const char* kLogStreamHeld = "remote %s stream %s held until the media room is entered";
constexpr const char* kLogHeldDropped = "held stream %s of room %s dropped: another room is current";
constexpr const char* kLogPostRefused = "%s: the UI thread took no task";
constexpr const wchar_t* kTextShareFailed = L"分享失败";
constexpr const wchar_t* kTextBoardFailed = L"演示白板失败";
constexpr int kSeatShare = AV_DEV_REMOTE_SHARE;    // the seat kind of every share
constexpr int kSeatCamera = AV_DEV_REMOTE_CAMERA;  // the seat kind of a camera

}  // namespace

// With no thread service the task runs at once on the calling thread; otherwise it is queued for
// the UI thread. The wrapping lambda just drops the void pointer that Post hands over. A refused
// post is logged under the given name and the task is lost, so a caller must not count on it
// having run.
void LiveRoomManager::PostFrom(ITrd* trd, std::function<void()> task, const char* name) {
    if (!trd) {
        task();
        return;
    }
    if (!trd->Post(
            ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr)) {
        VKLOG_ERROR(kTag, kLogPostRefused, name);
    }
}

template <class Wnd>
void LiveRoomManager::CloseOpenWnd() {
    // Find does not create a window, so closing one that is not open does nothing. Callers can
    // therefore close several kinds in a row without asking first which of them is showing.
    if (Wnd* wnd = IWndManager::Find<Wnd>(svc_.wndManager)) wnd->Close();
}

// ---- Seat controls ----

void LiveRoomManager::SwitchVideoSeq(int seat) {
    thread_.Check();
    if (m_bSeqLocked || !svc_.chatRoom) return;
    if (m_pMainWnd) {
        if (BitmapWnd* big = m_pMainWnd->GetBigView(); big && big->IsInputEnabled()) return;
    }
    const int share = svc_.av ? svc_.av->GetShareState(true) : 0;
    if (share == AV_SHARE_DOC_OK || share == AV_SHARE_BOARD_OK) return;
    const ChatRoomDetail* room = CurRoom();
    if (!room) return;
    const std::string self = SelfId();
    // The empty test comes first because two unknown ids would compare equal: with self "" and
    // presenter "" the user would otherwise be taken for the presenter.
    if (!self.empty() && self == LiveAnchorId(*room)) {
        svc_.chatRoom->SwitchVideoSeq(1, seat);
    } else {
        svc_.chatRoom->SwitchGuestVideoSeq(1, seat);
    }
}

// Turns a seat number into a user and ends that user's link: the own seat goes through
// StopPlaySelf, a foreign one through StopLinkMic. An unknown seat number, or no seats at all,
// ends the call quietly.
void LiveRoomManager::CloseVideoSeq(int seat) {
    thread_.Check();
    if (!CurRoom() || !svc_.chatRoom) return;
    IChatRoom::VideoSeqs* seats = svc_.chatRoom->GetVideoSeqs(false);
    // The list asked for with true is the fallback when the first one is missing or empty.
    // FindSeatForFrame picks its list in the same way, so a change here belongs there too.
    if (!seats || seats->empty()) seats = svc_.chatRoom->GetVideoSeqs(true);
    if (!seats) return;
    auto it = svc_.chatRoom->FindVideoSeqByRecord(*seats, seat);
    if (it == seats->end()) return;
    // Copied: stopping a play rebuilds the seat lists.
    const std::string userId = it->userId;
    if (userId == SelfId()) {
        StopPlaySelf(true, nullptr);
    } else {
        StopLinkMic(userId, nullptr);
    }
}

// Takes the same presenter test as SwitchVideoSeq: the presenter's choice goes through
// HideVideoSeqAnchor, while other users set the flag through SetGuestVideoSeqFlag.
void LiveRoomManager::HideVideoSeq(int seat, bool hide) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    const std::string self = SelfId();
    if (!self.empty() && self == LiveAnchorId(*room)) {
        svc_.chatRoom->HideVideoSeqAnchor(seat, hide);
    } else {
        svc_.chatRoom->SetGuestVideoSeqFlag(seat, hide);
    }
}

// ---- Remote streams ----

void LiveRoomManager::OnRemoteCameraAdded(std::string streamId) {
    if (HoldRemoteStream(streamId, false)) return;
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.av) return;
    const std::string live = LiveAnchorId(*room);
    // The quality is picked once, while it is still 0, and just for a plain viewer. It then stays
    // for later cameras until OnCameraInStop sets it back to 0 on the presenter's loss. If the
    // presenter's id is unknown or no listed bit is set, it stays 0 and the next camera tries
    // again.
    if (!live.empty() && m_pullStreamQuality == 0 && IsPlainViewer()) {
        const int bits = svc_.av->GetRemoteStreamIndex(live);
        // TC_1 and TC_2 both lead to TC_2, and this test comes before TC_4. Bits holding TC_1 and
        // TC_4 thus give TC_2, and TC_4 is taken when it stands without the other two.
        if (bits & (NS_VelkanliveSdk::LIVE_STREAM_TC_1 | NS_VelkanliveSdk::LIVE_STREAM_TC_2)) {
            m_pullStreamQuality = NS_VelkanliveSdk::LIVE_STREAM_TC_2;
        } else if (bits & NS_VelkanliveSdk::LIVE_STREAM_TC_4) {
            m_pullStreamQuality = NS_VelkanliveSdk::LIVE_STREAM_TC_4;
        }
    }
    // Read before the pull starts, so nothing after OpenRemoteCamera has to go through the room
    // pointer.
    const int liveMode = room->liveMode;
    svc_.av->OpenRemoteCamera(streamId, static_cast<NS_VelkanliveSdk::ELiveStreamTC>(m_pullStreamQuality), nullptr);
    if (!m_pMainWnd) return;
    m_pMainWnd->ShowAnchorNotIn(false);
    if (liveMode == 1) m_pMainWnd->ShowAudioAnchorOnLive(true);
}

// Opens a share or holds it, like the camera path. The courseware window is closed when the open
// request answers, whatever its code, and the token keeps a late answer from touching a controller
// that is gone.
void LiveRoomManager::OnRemoteShareAdded(std::string streamId) {
    if (!svc_.av || HoldRemoteStream(streamId, true)) return;
    svc_.av->OpenRemoteShare(streamId, [this, alive = alive_.Token()](int, std::string, std::string) {
        if (alive.IsValid()) CloseOpenWnd<CoursewareMgrWnd>();
    });
}

// Returns true when the stream was put aside, in which case the caller must stop. False means the
// caller goes on, and that covers a missing media service too, so callers still need their own
// check for it.
bool LiveRoomManager::HoldRemoteStream(const std::string& streamId, bool share) {
    // The media service refuses pulls until its room is entered: the stream waits for the entry's success step.
    if (!svc_.av || svc_.av->GetRoomState() == AV_ROOM_ENTER_OK) return false;
    VKLOG_INFO(kTag, kLogStreamHeld, share ? "share" : "camera", streamId.c_str());
    const ChatRoomDetail* room = CurRoom();
    std::string roomId = room ? room->roomId : std::string();
    // A stream announced twice while waiting must be opened once: the older entry goes and the new
    // one carries the latest room and kind. Adding "s1" as a camera and then again leaves a single
    // "s1". The room id is empty if no room is current yet.
    std::erase_if(m_heldStreams, [&](const HeldStream& h) { return h.streamId == streamId; });
    m_heldStreams.push_back({std::move(roomId), streamId, share});
    return true;
}

void LiveRoomManager::OpenHeldRemoteStreams() {
    thread_.Check();
    // The list is taken out before the loop because the two handlers below may hold a stream
    // again, which changes m_heldStreams. Walking the member itself would then run over a vector
    // being modified.
    std::vector<HeldStream> held = std::exchange(m_heldStreams, {});
    const ChatRoomDetail* room = CurRoom();
    const std::string roomId = room ? room->roomId : std::string();
    for (HeldStream& h : held) {
        // An entry held for room "A" is dropped when "B" is current. An entry with an empty room
        // id was held before a room was known, so it is accepted for whichever room is current
        // now.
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

// Handles a camera stream that ended. With isJoin set, dropping the stream is all that happens.
// Otherwise another user's camera loses its seat, while the presenter's loss resets the main
// window, the pull quality and the answer windows, and ends the user's own link.
void LiveRoomManager::OnCameraInStop(std::string userId, std::string streamId, bool isJoin) {
    VKLOG_INFO(kTag, kLogAnchorStreamBreak, userId.c_str(), streamId.c_str(), isJoin);
    // A stream that ends while still waiting must leave the list, or OpenHeldRemoteStreams would
    // later pull a stream that no longer exists.
    std::erase_if(m_heldStreams, [&](const HeldStream& h) { return h.streamId == streamId; });
    if (svc_.av) svc_.av->CloseRemoteCamera(streamId, nullptr);
    if (isJoin) return;
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    const std::string live = LiveAnchorId(*room);
    if (userId != live) {
        svc_.chatRoom->RemoveVideoSeqAnchor(userId, static_cast<AvDevType>(kSeatCamera), true);
        return;
    }
    if (m_pMainWnd) m_pMainWnd->ShowAnchorNotIn(true);
    // With a document share up, the document is drawn again after the presenter's notice has been
    // put on.
    if (svc_.av && svc_.av->GetShareState(true) == AV_SHARE_DOC_OK && svc_.doc) svc_.doc->Render();
    if (m_pMainWnd) {
        m_pMainWnd->ShowGuestMiscBar(false);
        m_pMainWnd->ShowVolumeControl(false);
    }
    // Back to "not chosen", so the next camera in OnRemoteCameraAdded looks at the stream bits
    // afresh.
    m_pullStreamQuality = 0;
    // The windows closed below may end flows that touch the room: read it afresh.
    const int liveMode = room->liveMode;
    const int answerType = room->answerType;
    if (liveMode == 1 && m_pMainWnd) m_pMainWnd->ShowAudioAnchorOnLive(false);
    if (answerType != 0) {
        CloseOpenWnd<LiveAnswerStartAnswer>();
        CloseOpenWnd<LiveAnswerDoingAnswer>();
        CloseOpenWnd<LiveAnswerRankinglist>();
    }
    room = CurRoom();
    if (!room) return;
    const std::string self = SelfId();
    // The user counts as playing when listed among the prepared viewers or when one of the speech
    // entries carries their id with request state 0. The entries are pointers and may be null,
    // hence the test in the loop.
    bool playing = svc_.chatRoom->FindInVector(room->preparedViewers, self) != room->preparedViewers.end();
    for (const ViewerSpeechInfo* speech : room->viewerSpeeches) {
        if (speech && speech->viewerId == self && speech->requestState == 0) playing = true;
    }
    // The own link ends with the presenter's.
    if (playing) StopPlaySelfInner(nullptr, Pause_Normal);
}

// Drops the share whether it was open or still held, then frees the share seat of its user. The
// presenter's share seat is left alone here.
void LiveRoomManager::OnShareStreamStopped(std::string userId, std::string streamId) {
    std::erase_if(m_heldStreams, [&](const HeldStream& h) { return h.streamId == streamId; });
    if (svc_.av) svc_.av->CloseRemoteShare(streamId, nullptr);
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom || userId == LiveAnchorId(*room)) return;
    svc_.chatRoom->RemoveVideoSeqAnchor(userId, static_cast<AvDevType>(kSeatShare), true);
}

// ---- The user's own items ----

void LiveRoomManager::OnAvItemOpened(int kind) {
    const ChatRoomDetail* room = CurRoom();
    if (kind == AV_DEV_REMOTE_CAMERA) {
        if (room && room->liveMode == 1 && SelfId() != LiveAnchorId(*room) && m_pMainWnd)
            m_pMainWnd->ShowVolumeControl(true);
        return;
    }
    if (kind == AV_DEV_SYSTEM_ACCOMPANY) {
        if (m_pMainWnd) m_pMainWnd->ShowMediaControls(true, true);
        return;
    }
    const std::string self = SelfId();
    const auto kShare = static_cast<AvDevType>(kSeatShare);
    // A seat that could not be taken undoes its share.
    auto undoOnFailure = [this, alive = alive_.Token()](std::function<void()> off, const wchar_t* text) {
        return [this, alive, off, text](int code, const std::string&) {
            if (code == 0 || !alive.IsValid()) return;
            off();
            shares_->ShowShareBox(text);
        };
    };
    switch (kind) {
        case AV_DEV_FULL_SCREEN:
        case AV_DEV_WINDOW_SHARE:
        case AV_DEV_REGION_SHARE:
            if (m_pMainWnd) m_pMainWnd->ShowShareOffButton(true);
            if (svc_.chatRoom) {
                svc_.chatRoom->PushFrontVideoSeqAnchor(
                    self, kShare, Connect_Video, false, false, true,
                    undoOnFailure([this] { shares_->ShareOff(nullptr); }, kTextShareFailed));
            }
            break;
        case AV_DEV_DOC_SHARE:
            if (m_pMainWnd) m_pMainWnd->SetShareWndless(true, 0, courseware_->DocShareMode());
            if (room && svc_.chatRoom) {
                // In mode 1 the seat goes under the presenter's id, in other modes under the
                // user's own. The closing branch chooses by the same mode, so the mode must still
                // be the same then for the right seat to be removed.
                if (courseware_->DocShareMode() == 1) {
                    svc_.chatRoom->PushFrontVideoSeqAnchor(LiveAnchorId(*room), kShare, Connect_Video, false, true,
                                                           false, nullptr);
                } else {
                    svc_.chatRoom->PushFrontVideoSeqAnchor(self, kShare, Connect_Video, false, false, true, nullptr);
                }
            }
            break;
        case AV_DEV_BOARD_SHARE:
            if (m_pMainWnd) m_pMainWnd->SetShareWndless(true, 1, 0);
            if (svc_.chatRoom) {
                svc_.chatRoom->PushFrontVideoSeqAnchor(
                    self, kShare, Connect_Video, false, false, true,
                    undoOnFailure([this] { courseware_->ShareWhiteBoardOff(nullptr); }, kTextBoardFailed));
            }
            break;
        case AV_DEV_MEDIA_FILE:
            if (m_pMainWnd) m_pMainWnd->ShowMediaControls(true, false);
            if (svc_.chatRoom) {
                svc_.chatRoom->PushFrontVideoSeqAnchor(
                    self, kShare, Connect_Video, false, false, true,
                    undoOnFailure([this] { shares_->ShareMediaFileOff(nullptr); }, kTextShareFailed));
            }
            // Keeps SwitchVideoSeq from swapping seats while the file plays; OnAvItemClosed lifts
            // the lock for the same kind.
            m_bSeqLocked = true;
            shares_->StartMediaTimer();
            break;
        default:
            return;  // 2 and 4 arrive too and mean nothing here
    }
    // A share keeps its own capture window and closes the other: a window share leaves
    // CaptureWindowWnd and closes CaptureRegionWnd. A document share, being neither, closes both.
    if (kind != AV_DEV_WINDOW_SHARE) CloseOpenWnd<CaptureWindowWnd>();
    if (kind != AV_DEV_REGION_SHARE) CloseOpenWnd<CaptureRegionWnd>();
}

void LiveRoomManager::OnAvItemClosed(int kind) {
    const std::string self = SelfId();
    const auto kShare = static_cast<AvDevType>(kSeatShare);
    switch (kind) {
        case AV_DEV_FULL_SCREEN:
        case AV_DEV_WINDOW_SHARE:
        case AV_DEV_REGION_SHARE:
            if (m_pMainWnd) {
                m_pMainWnd->ShowShareOffButton(false);
                m_pMainWnd->SetShareScreenActive(false);
            }
            if (svc_.chatRoom) svc_.chatRoom->RemoveVideoSeqAnchor(self, kShare, true);
            // The capture window belongs to its share and goes with it. A full screen share has
            // none to close.
            if (kind == AV_DEV_WINDOW_SHARE) CloseOpenWnd<CaptureWindowWnd>();
            if (kind == AV_DEV_REGION_SHARE) CloseOpenWnd<CaptureRegionWnd>();
            break;
        case AV_DEV_DOC_SHARE: {
            if (m_pMainWnd) m_pMainWnd->SetShareWndless(false, 0, 0);
            const ChatRoomDetail* room = CurRoom();
            if (room && svc_.chatRoom) {
                // Must match the choice made on opening: mode 1 removes the presenter's share
                // seat, other modes the user's own.
                if (courseware_->DocShareMode() == 1) {
                    svc_.chatRoom->RemoveVideoSeqAnchor(LiveAnchorId(*room), kShare, false);
                } else {
                    svc_.chatRoom->RemoveVideoSeqAnchor(self, kShare, true);
                }
            }
            break;
        }
        case AV_DEV_BOARD_SHARE:
            if (m_pMainWnd) m_pMainWnd->SetShareWndless(false, 1, 0);
            if (svc_.chatRoom) svc_.chatRoom->RemoveVideoSeqAnchor(self, kShare, true);
            break;
        case AV_DEV_MEDIA_FILE:
            if (m_pMainWnd) m_pMainWnd->ShowMediaControls(false, false);
            // Unlocks seat switching before the seat is removed and the media timer stopped.
            m_bSeqLocked = false;
            if (svc_.chatRoom) svc_.chatRoom->RemoveVideoSeqAnchor(self, kShare, true);
            shares_->StopMediaTimer();
            if (m_pMainWnd) m_pMainWnd->SetShareMediaActive(false);
            break;
        case AV_DEV_SYSTEM_ACCOMPANY:
            if (m_pMainWnd) {
                m_pMainWnd->ShowMediaControls(false, true);
                m_pMainWnd->SetShareMediaActive(false);
            }
            break;
        default:
            break;
    }
}

// Hands the same seat list to the full screen viewer, if one is open, and then to the main window,
// so both show the same order.
void LiveRoomManager::OnVideoSeqsChanged(std::vector<VideoShowSeq>& seats) {
    if (FullScreenViewerWnd* full = IWndManager::Find<FullScreenViewerWnd>(svc_.wndManager))
        full->UpdateVideoViews(seats);
    if (m_pMainWnd) m_pMainWnd->UpdateVideoViews(seats);
}

// Finds the video seat for a user's frame by user, device kind and connection type, and records
// the frame size in it. The first match wins and its index is returned; 0 stands for no seat. A
// hidden seat still returns its index, with hidden set, so the caller has to look at both.
int LiveRoomManager::FindSeatForFrame(const std::string& userId, int kind, int width, int height, bool& hidden) {
    hidden = false;
    if (!svc_.chatRoom) return 0;
    IChatRoom::VideoSeqs* seats = svc_.chatRoom->GetVideoSeqs(false);
    if (!seats || seats->empty()) seats = svc_.chatRoom->GetVideoSeqs(true);
    if (!seats) return 0;
    for (VideoShowSeq& seat : *seats) {
        if (seat.userId != userId || seat.devType != kind || seat.connectType != Connect_Video) continue;
        // The seat's two spare integers carry the size of the frames it shows.
        seat.reservedA = width;
        seat.reservedB = height;
        hidden = seat.hide;
        return seat.index;
    }
    return 0;
}
