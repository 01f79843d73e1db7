// The frame path that hands every video frame to the one window showing it.
#include <cinttypes>
#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/MainSettingWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/View/IRoomView.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/Log.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogMediaError = "LocalMediaShare play error, ShareMediaFileOff.";
constexpr const char* kLogMediaPlay = "LocalMediaShare play, startpush.Is push media:%d";
// The number is the file's total time, to be read against kShortestPushedMedia.
constexpr const char* kLogMediaShort = "LocalMediaShare play,no push stream, total times is too short:%d";
constexpr const char* kLogMediaPushEnd = "Local Media Share play, startpush end code:%d,message:%s";
constexpr const char* kLogMediaOver = "LocalMediaShare play over, ShareMediaFileOff.";
constexpr const char* kLogFrame = "OnVideoDataIncoming full:0x%p index:%d,userid:%s,type:%d,w:%d,h:%d,src_type:%d";

constexpr const wchar_t* kTextScreenBroken = L"当前网络不稳定，屏幕分享中断";
constexpr const wchar_t* kTextMediaBroken = L"当前网络不稳定，多媒体分享中断";
constexpr const wchar_t* kTextDocBoardBroken = L"当前网络不稳定，课件白板分享中断";
constexpr const wchar_t* kTextMediaPushFailed = L"媒体文件推流失败";

constexpr int kShortestPushedMedia = 6;  // seconds; a shorter file is played but not pushed
constexpr int kFrameKindCamera = 1;      // the seat kind of a camera frame; every other source is a share seat (4)
constexpr int kFrameKindShare = 4;
// Used to work out how many bytes a frame must hold before it is drawn.
constexpr int kBytesPerPixel = 4;

}  // namespace

// ---- Video frames ----

void LiveRoomManager::OnVideoDataIncoming(USR_FRAMEVIDEO* record) {
    // A missing record and a record without a frame are treated alike: nothing is drawn.
    const NS_VelkanliveSdk::VideoFrame* frame = record ? record->frame : nullptr;
    if (!frame) return;
    // An open settings window takes each frame, whoever sent it, and the room's views get none
    // until it is gone.
    if (m_pSettingWnd) {
        m_pSettingWnd->DrawPreviewFrame(*frame);
        return;
    }
    // The preview takes only the user's own frames; those of other members go on to the room's
    // views.
    if (m_pPreviewDlg && svc_.userSession && record->userId == svc_.userSession->GetUserInfo().userId) {
        m_pPreviewDlg->DrawPreviewFrame(*frame);
        return;
    }
    // The views draw 32-bit pixels of the frame's size; a frame that holds fewer goes nowhere.
    if (!frame->data || frame->width <= 0 || frame->height <= 0 ||
        int64_t{frame->size} < int64_t{frame->width} * frame->height * kBytesPerPixel)
        return;
    // At this point the buffer is known to hold the whole picture, for example 3686400 bytes for
    // 1280x720. The kind separates a member's camera from the same member's share, which have
    // different seats.
    const int kind = frame->sourceKind == NS_VelkanliveSdk::FRAME_SOURCE_CAMERA ? kFrameKindCamera : kFrameKindShare;
    bool hidden = false;
    const int index = picture_->FindSeatForFrame(record->userId, kind, frame->width, frame->height, hidden);
    // Looked up anew for each frame, so opening or closing the full-screen window moves the
    // picture with the next frame.
    FullScreenViewerWnd* full = IWndManager::Find<FullScreenViewerWnd>(svc_.wndManager);
    // Behind a switch, because a line per frame would flood the log.
    if (m_pMainWnd && m_pMainWnd->IsVideoFrameLogOn()) {
        VKLOG_INFO(kTag, kLogFrame, static_cast<void*>(full), index, record->userId.c_str(), kind, frame->width,
                   frame->height, frame->sourceKind);
    }
    // The full-screen window has priority: while it exists, the seats in the main window are not
    // drawn. Both receive the same seat index and pixels.
    if (full) {
        full->DrawFrame(index, frame->width, frame->height, frame->data);
    } else if (m_pMainWnd) {
        m_pMainWnd->Seats().DrawVideoFrame(index, frame->width, frame->height, frame->data);
    }
}
