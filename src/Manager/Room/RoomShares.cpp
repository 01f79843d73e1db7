// The room's screen shares: the question before a new share replaces a running one, sharing the desktop, a window or
// a region of the screen (each announced to the platform as a web-file flow of the room before the capture opens),
// stopping them, a share whose push broke, and closing a flow again after a failure.
#include "Manager/Room/RoomShares.h"

#include <string>
#include <utility>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomCourseware.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Timer/ITimer.h"
#include "UI/CaptureRegionWnd.h"
#include "UI/CaptureWindowWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"

namespace {

// Starts, replaces and stops the room's screen shares while keeping the platform's flow and the
// local capture in step. A start passes through ConfirmStopShare, a picker for a window or region,
// OpenWebFileFlow and then OpenScreenshare; if the capture fails, the flow is closed again with
// retries. A stop closes the flow first and the capture after it. The host's busy flag is set
// before a flow is opened or stopped and cleared when that chain ends, which keeps two chains from
// overlapping. Replies that use the object test a token from alive_ first.
constexpr const char* kTag = "LiveRoom";

// The accompaniment's states.
constexpr int kAccompanyOpen = 64;
constexpr int kAccompanyBlocking = -1;
constexpr int kAccompanyNone = 0;

// Web-file flow types announced before a share starts.
constexpr int kFlowDesktop = 0;
constexpr int kFlowRegion = 1;
constexpr int kFlowWindow = 2;

// The platform's report of a started share.
constexpr int kReportShare = 1;
// The media library's answer for a window capture whose stream broke at once: the window is shared all the same.
constexpr int kStreamDisconnected = 8209;
constexpr int kToastMs = 1500;
// Box layouts: one button, or OK and cancel.
constexpr unsigned kInfoBox = 0;
constexpr unsigned kQuestionBox = 1;
constexpr int kOk = 1;

constexpr const wchar_t* kAskScreenAndMusic = L"正在分享屏幕和音乐，确定结束当前分享吗？";
constexpr const wchar_t* kAskDocAndMusic = L"正在分享课件和音乐，确定结束当前分享吗？";
constexpr const wchar_t* kAskBoardAndMusic = L"正在分享电子白板和音乐，确定结束当前分享吗？";
constexpr const wchar_t* kAskMusic = L"正在分享音乐，确定结束当前分享音乐吗？";
constexpr const wchar_t* kAskVideo = L"正在分享视频，确定结束当前分享视频吗？";
constexpr const wchar_t* kAskScreen = L"正在分享屏幕，确定结束当前分享屏幕吗？";
constexpr const wchar_t* kAskDoc = L"正在课件演示，确定结束当前课件演示吗？";
constexpr const wchar_t* kAskBoard = L"正在演示电子白板，确定结束当前电子白板吗？";
constexpr const wchar_t* kTextInProgress = L"正在处理中，请稍候再试";
constexpr const wchar_t* kTextShareFailed = L"分享失败";
constexpr const wchar_t* kTextWindowFailed = L"分享窗口失败";
constexpr const wchar_t* kTextDesktopOff = L"共享桌面未开启";
constexpr const wchar_t* kTextWindowOff = L"共享窗口未开启";
constexpr const wchar_t* kTextRegionOff = L"共享区域未开启";

constexpr const char* kLogReportFailed = "ReportPlayOrShare failed";
constexpr const char* kLogRegionFailed = "OpenScreenshare faild  code = %d";
constexpr const char* kLogDesktopFailed = "OpenScreenshare desktop failed code = %d";
constexpr const char* kLogShareOff = "ShareOff share state:%d";
constexpr const char* kLogFlowCloseRetry = "CloseWebFileFlow room:%s failed code:%d, retry %d of %d";
constexpr const char* kLogFlowCloseGaveUp = "CloseWebFileFlow room:%s failed %d times, last code:%d msg:%s";
constexpr const char* kLogFlowCloseRoomGone = "CloseWebFileFlow room:%s is no longer the current room";

constexpr const wchar_t* kTextScreenBroken = L"当前网络不稳定，屏幕分享中断";
constexpr const wchar_t* kTextMediaBroken = L"当前网络不稳定，多媒体分享中断";
constexpr const wchar_t* kTextDocBoardBroken = L"当前网络不稳定，课件白板分享中断";

void Complete(const IRoomShares::ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

// Covers the three shares that StopScreenShare ends. Media file, courseware and board give false,
// because they are stopped by other methods.
bool IsScreenShare(int state) {
    return state == AV_SHARE_FULL_SCREEN_OK || state == AV_SHARE_REGION_SCREEN_OK || state == AV_SHARE_WINDOW_SCREEN_OK;
}

}  // namespace

RoomShares::RoomShares(IRoomHost& host) : host_(host) {}

// ---- Small helpers of the share flows ----

void RoomShares::ShowShareBox(const wchar_t* text) {
    MyMsgBox::Show(host_.View() ? host_.View()->GetDialogOwner() : nullptr, text, L"", kInfoBox);
}

void RoomShares::ToastReply(const std::string& text) {
    PopupTip::Show(text, PopupTip::kWarning, kToastMs, host_.View() ? host_.View()->GetHwnd() : nullptr);
}

// Reporting has no effect on the share itself: a failure is only logged. The reply uses nothing of
// the object, so it needs no token.
void RoomShares::ReportShare(const std::string& roomId, const std::string& roomName) {
    if (!host_.Services().chatRoom) return;
    host_.Services().chatRoom->ReportWebFilePlayOrShare(roomId, roomName, kReportShare, "", [](int code, std::string) {
        if (code != 0) VKLOG_ERROR(kTag, "%s", kLogReportFailed);
    });
}

template <class W>
void RoomShares::ClosePicker() {
    if (W* picker = IWndManager::Find<W>(host_.Services().wndManager)) picker->Close();
}

// ---- The question before a share replaces another ----

void RoomShares::ConfirmStopShare(int kind, ResultCallback done) {
    // done gets 0 when the share `kind` may start now and 1 otherwise, even after the user agreed
    // to end the running share: that stop is begun but not waited for, so the new share has to be
    // requested again. For example, a window share requested while the desktop is shared asks
    // kAskScreen, OK runs ShareOff, and done still gets 1.
    thread_.Check();
    if (host_.CheckGroupDiscussBlocking()) return Complete(done, 1, "");
    // True reads the main share, false the accompaniment. Without the media service both count as
    // not running, so the request is let through.
    const int share = host_.Services().av ? host_.Services().av->GetShareState(true) : AV_SHARE_EXIT_OK;
    const int music = host_.Services().av ? host_.Services().av->GetShareState(false) : kAccompanyNone;
    base::WeakToken::Ref alive = alive_.Token();
    // Asks `text`; only OK runs `stop`, and only while the shares live.
    auto ask = [this, alive](const wchar_t* text, const std::function<void()>& stop) {
        const int answer =
            MyMsgBox::Show(host_.View() ? host_.View()->GetDialogOwner() : nullptr, text, L"", kQuestionBox);
        // The box returns only with the user's answer, and the object can be gone by then; the
        // token, taken beforehand, decides whether `stop` may run.
        if (answer == kOk && alive.IsValid()) stop();
    };
    // Ends the music once `first` has ended.
    auto thenMusicOff = [this, alive](int, const std::string&) {
        // The result of the first stop is not looked at, so the music is ended even when that stop
        // failed.
        if (alive.IsValid()) ShareMediaProcessOff(nullptr);
    };

    // A media file is not started beside open music, so music at 64 is handled first, together
    // with whatever main share is on. With the desktop shared, one question covers both: ShareOff
    // runs, and its completion ends the music.
    if (kind == AV_SHARE_MEDIA_FILE_OK && music == kAccompanyOpen) {
        if (IsScreenShare(share)) {
            ask(kAskScreenAndMusic, [this, thenMusicOff] { ShareOff(thenMusicOff); });
        } else if (share == AV_SHARE_DOC_OK) {
            ask(kAskDocAndMusic, [this, thenMusicOff] { host_.Courseware().ShareDocOff(thenMusicOff); });
        } else if (share == AV_SHARE_BOARD_OK) {
            ask(kAskBoardAndMusic, [this, thenMusicOff] { host_.Courseware().ShareWhiteBoardOff(thenMusicOff); });
        } else {
            ask(kAskMusic, [this] { ShareMediaProcessOff(nullptr); });
        }
        // After a question only the parameter may be used here, not a member, because the object
        // may no longer exist.
        return Complete(done, 1, "");
    }
    // Here `kind` is the accompaniment itself. It may run beside a screen, courseware or board
    // share, so only a media file leads to a question; with the desktop shared and music at 0,
    // done gets 0. Music that is already open ends with 1 and no message.
    if (kind == kAccompanyOpen) {
        if (share == AV_SHARE_MEDIA_FILE_OK) {
            ask(kAskVideo, [this] { ShareMediaFileOff(nullptr); });
        } else if (share == AV_SHARE_BLOCKING || music == kAccompanyBlocking) {
            ShowShareBox(kTextInProgress);
        } else if (music == kAccompanyNone) {
            return Complete(done, 0, "");
        }
        return Complete(done, 1, "");
    }
    // From here on the music no longer matters: `kind` is a main share and, if it is a media file,
    // no music is open.
    if (share == AV_SHARE_EXIT_OK) return Complete(done, 0, "");
    if (share == kind) return Complete(done, 1, "");
    if (share == AV_SHARE_BLOCKING) {
        ShowShareBox(kTextInProgress);
    } else if (IsScreenShare(share)) {
        ask(kAskScreen, [this] { ShareOff(nullptr); });
    } else if (share == AV_SHARE_MEDIA_FILE_OK) {
        ask(kAskVideo, [this] { ShareMediaFileOff(nullptr); });
    } else if (share == AV_SHARE_DOC_OK) {
        ask(kAskDoc, [this] { host_.Courseware().ShareDocOff(nullptr); });
    } else if (share == AV_SHARE_BOARD_OK) {
        ask(kAskBoard, [this] { host_.Courseware().ShareWhiteBoardOff(nullptr); });
    }
    Complete(done, 1, "");
}

// ---- Starting a screen share ----

void RoomShares::ShareDesktop() {
    thread_.Check();
    if (host_.IsBusy()) return;
    ConfirmStopShare(AV_SHARE_FULL_SCREEN_OK, [this, alive = alive_.Token()](int code, const std::string&) {
        if (!alive.IsValid() || code != 0) return;
        const ChatRoomDetail* room = host_.CurRoom();
        if (!room || !host_.Services().chatRoom) return;
        // Copied, because the replies come later and the current room may be a different one by
        // then.
        const std::string roomId = room->roomId;
        const std::string roomName = room->roomName;
        // Set before the request and held until the capture runs or the flow is closed again. Each
        // path below has to clear it, or later shares would be turned away as busy.
        host_.SetBusy(true);
        host_.Services().chatRoom->OpenWebFileFlow(
            roomId, "", kFlowDesktop, [this, alive, roomId, roomName](int opened, const std::string& text) {
                if (!alive.IsValid()) return;
                if (opened != 0) {
                    host_.SetBusy(false);
                    return ToastReply(text);
                }
                // Done only after the platform accepted the flow, so a refusal leaves the main
                // window as it was.
                if (host_.View()) host_.View()->Minimize();
                // The share counts, and is reported, only once the capture runs; a failed capture closes the flow.
                auto captured = [this, alive, roomId, roomName](int result, const std::string&) {
                    if (!alive.IsValid()) return;
                    if (result != 0) {
                        VKLOG_ERROR(kTag, kLogDesktopFailed, result);
                        // The box below does not wait for this, but the host stays busy until the
                        // flow is closed or the retries are given up. Clearing the flag earlier
                        // would let a new flow open while this one is still being closed.
                        CloseWebFileFlowRetry(roomId, [this, alive](int, const std::string&) {
                            if (alive.IsValid()) host_.SetBusy(false);
                        });
                        return ShowShareBox(kTextShareFailed);
                    }
                    host_.SetBusy(false);
                    if (host_.View()) host_.View()->Toolbar().SetShareScreenActive(true);
                    ReportShare(roomId, roomName);
                };
                // The flow is already open at this point, so a missing media service must take the
                // failure path too, which closes it.
                if (!host_.Services().av) return captured(-1, "");
                // The cast selects the overload that takes a rectangle instead of the one that
                // takes a window; a null rectangle is how the whole desktop is requested.
                host_.Services().av->OpenScreenshare(static_cast<const AVRect*>(nullptr), captured);
            });
    });
}

void RoomShares::ShareWnd() {
    thread_.Check();
    if (host_.IsBusy()) return;
    ConfirmStopShare(AV_SHARE_WINDOW_SCREEN_OK, [this, alive = alive_.Token()](int code, const std::string&) {
        if (!alive.IsValid() || code != 0) return;
        // Minimised while the user picks, and brought back on both ways out: when no picker could
        // be made and when the picker answers.
        if (host_.View()) host_.View()->Minimize();
        CaptureWindowWnd* picker = host_.Services().wndManager
                                       ? IWndManager::GetOrCreate<CaptureWindowWnd>(host_.Services().wndManager)
                                       : nullptr;
        if (!picker) {
            if (host_.View()) host_.View()->Restore();
            return;
        }
        picker->Show([this, alive](win::HWND window) {
            if (!alive.IsValid()) return;
            if (host_.View()) host_.View()->Restore();
            const ChatRoomDetail* room = host_.CurRoom();
            // The user may take any time to pick, and the busy flag is not set meanwhile, so busy
            // state and room are read anew. A null window means nothing was chosen and ends
            // without a message.
            if (!window || host_.IsBusy() || !room || !host_.Services().chatRoom) return;
            const std::string roomId = room->roomId;
            const std::string roomName = room->roomName;
            host_.SetBusy(true);
            host_.Services().chatRoom->OpenWebFileFlow(
                roomId, "", kFlowWindow, [this, alive, roomId, roomName, window](int opened, const std::string& text) {
                    if (!alive.IsValid()) return;
                    if (opened != 0) {
                        host_.SetBusy(false);
                        return ToastReply(text);
                    }
                    auto captured = [this, alive, roomId, roomName](int result, const std::string&) {
                        if (!alive.IsValid()) return;
                        // A result of 8209 is treated just like 0: the busy flag is cleared, the
                        // toolbar button lit and the share reported. Other results close the flow
                        // again.
                        if (result == 0 || result == kStreamDisconnected) {
                            host_.SetBusy(false);
                            if (host_.View()) host_.View()->Toolbar().SetShareScreenActive(true);
                            return ReportShare(roomId, roomName);
                        }
                        CloseWebFileFlowRetry(roomId, [this, alive](int, const std::string&) {
                            if (alive.IsValid()) host_.SetBusy(false);
                        });
                        ClosePicker<CaptureWindowWnd>();
                        ShowShareBox(kTextWindowFailed);
                    };
                    if (!host_.Services().av) return captured(-1, "");
                    host_.Services().av->OpenScreenshare(reinterpret_cast<AVWindow>(window), captured);
                });
        });
    });
}

void RoomShares::ShareRegion() {
    thread_.Check();
    if (host_.IsBusy()) return;
    ConfirmStopShare(AV_SHARE_REGION_SCREEN_OK, [this, alive = alive_.Token()](int code, const std::string&) {
        if (!alive.IsValid() || code != 0) return;
        CaptureRegionWnd* picker = host_.Services().wndManager
                                       ? IWndManager::GetOrCreate<CaptureRegionWnd>(host_.Services().wndManager)
                                       : nullptr;
        if (!picker) return;
        picker->Show([this, alive](const win::RECT* chosen) {
            if (!alive.IsValid()) return;
            const ChatRoomDetail* room = host_.CurRoom();
            if (!chosen || host_.IsBusy() || !room || !host_.Services().chatRoom) return;
            // The corners are copied into a value that the flow's reply carries along, so the
            // reply does not depend on `chosen` still being valid.
            AVRect region;
            region.left = static_cast<int>(chosen->left);
            region.top = static_cast<int>(chosen->top);
            region.right = static_cast<int>(chosen->right);
            region.bottom = static_cast<int>(chosen->bottom);
            const std::string roomId = room->roomId;
            const std::string roomName = room->roomName;
            host_.SetBusy(true);
            host_.Services().chatRoom->OpenWebFileFlow(
                roomId, "", kFlowRegion, [this, alive, roomId, roomName, region](int opened, const std::string& text) {
                    if (!alive.IsValid()) return;
                    if (opened != 0) {
                        // The region picker is closed when the flow is refused and when the
                        // capture fails; a capture that starts leaves it alone.
                        ClosePicker<CaptureRegionWnd>();
                        host_.SetBusy(false);
                        return ToastReply(text);
                    }
                    auto captured = [this, alive, roomId](int result, const std::string&) {
                        if (!alive.IsValid()) return;
                        if (result == 0) {
                            host_.SetBusy(false);
                            if (host_.View()) host_.View()->Toolbar().SetShareScreenActive(true);
                            return;
                        }
                        CloseWebFileFlowRetry(roomId, [this, alive](int, const std::string&) {
                            if (alive.IsValid()) host_.SetBusy(false);
                        });
                        VKLOG_INFO(kTag, kLogRegionFailed, result);
                        ShowShareBox(kTextShareFailed);
                        ClosePicker<CaptureRegionWnd>();
                    };
                    if (!host_.Services().av) {
                        captured(-1, "");
                    } else {
                        host_.Services().av->OpenScreenshare(&region, captured);
                    }
                    ReportShare(roomId, roomName);
                });
        });
    });
}

// ---- Stopping a share ----

void RoomShares::ShareDesktopOff(ResultCallback done) {
    // A busy host is refused without a message, while a share state that does not fit gets a box.
    // The window and region stops follow the same pattern with their own state and text, and all
    // three end in StopScreenShare.
    thread_.Check();
    if (host_.IsBusy()) return Complete(done, 1, "");
    if (GetShareState() != AV_SHARE_FULL_SCREEN_OK) {
        ShowShareBox(kTextDesktopOff);
        return Complete(done, 1, "");
    }
    if (!host_.CurRoom()) return Complete(done, 1, "");
    StopScreenShare(std::move(done));
}

void RoomShares::ShareWndOff(ResultCallback done) {
    thread_.Check();
    if (host_.IsBusy()) return Complete(done, 1, "");
    if (!host_.CurRoom() || GetShareState() != AV_SHARE_WINDOW_SCREEN_OK) {
        ShowShareBox(kTextWindowOff);
        return Complete(done, 1, "");
    }
    StopScreenShare(std::move(done));
}

void RoomShares::ShareRegionOff(ResultCallback done) {
    thread_.Check();
    if (host_.IsBusy() || !host_.CurRoom()) return Complete(done, 1, "");
    if (GetShareState() != AV_SHARE_REGION_SCREEN_OK) {
        ShowShareBox(kTextRegionOff);
        return Complete(done, 1, "");
    }
    StopScreenShare(std::move(done));
}

// The capture is closed only after the platform agreed to close the flow. A refusal therefore
// leaves the capture running and the toolbar button lit, and the user can try again. The busy flag
// is taken here and not tested, so callers have to test it first.
void RoomShares::StopScreenShare(ResultCallback done) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return Complete(done, 1, "");
    host_.SetBusy(true);
    host_.Services().chatRoom->CloseWebFileFlow(
        room->roomId, [this, alive = alive_.Token(), done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                host_.SetBusy(false);
                ToastReply(text);
                return Complete(done, code, text);
            }
            // The capture's own result is not looked at: the flow is closed by now, so done gets 0
            // even for the -1 passed below when there is no media service.
            auto closed = [this, alive, done](int, const std::string&) {
                if (!alive.IsValid()) return;
                host_.SetBusy(false);
                if (host_.View()) host_.View()->Toolbar().SetShareScreenActive(false);
                Complete(done, 0, "");
            };
            if (!host_.Services().av) return closed(-1, "");
            host_.Services().av->CloseScreenshare(closed);
        });
}

// Picks the stop that fits the running share, so callers need not know which one it is. done gets
// 1 when no state matches, as with no share or AV_SHARE_BLOCKING, and also when a screen stop is
// refused because the host is busy.
void RoomShares::ShareOff(ResultCallback done) {
    thread_.Check();
    if (!host_.CurRoom()) return Complete(done, 1, "");
    VKLOG_INFO(kTag, kLogShareOff, GetShareState());
    if (GetShareState() == AV_SHARE_FULL_SCREEN_OK) return ShareDesktopOff(std::move(done));
    if (GetShareState() == AV_SHARE_WINDOW_SCREEN_OK) return ShareWndOff(std::move(done));
    if (GetShareState() == AV_SHARE_REGION_SCREEN_OK) return ShareRegionOff(std::move(done));
    if (GetShareState() == AV_SHARE_MEDIA_FILE_OK) return ShareMediaFileOff(std::move(done));
    const int share = GetShareState();
    if (share == AV_SHARE_DOC_OK || share == AV_SHARE_BOARD_OK)
        return host_.Courseware().ShareDocBoardOff(std::move(done));
    Complete(done, 1, "");
}

// ---- Closing a flow again ----

void RoomShares::CloseWebFileFlowRetry(const std::string& roomId, ResultCallback done) {
    // The share flows keep the host busy until done runs, and done comes after the last try, not
    // the first. With a limit of 3 and a delay of 2000 ms, the waits alone can hold the flag for 6
    // seconds.
    thread_.Check();
    CloseWebFileFlowAttempt(roomId, std::move(done), 0);
}

void RoomShares::CloseWebFileFlowAttempt(const std::string& roomId, ResultCallback done, int retries) {
    // Only the current room's flow is closed. The user may have left or changed rooms while the
    // retry timer ran, and then the chain ends with code 1. The reply below repeats the test,
    // because the room can also change during the request.
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId || !host_.Services().chatRoom) {
        VKLOG_INFO(kTag, kLogFlowCloseRoomGone, roomId.c_str());
        return Complete(done, 1, "");
    }
    host_.Services().chatRoom->CloseWebFileFlow(
        roomId, [this, alive = alive_.Token(), roomId, done, retries](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code == 0) return Complete(done, code, text);
            const ChatRoomDetail* current = host_.CurRoom();
            if (!current || current->roomId != roomId) {
                VKLOG_INFO(kTag, kLogFlowCloseRoomGone, roomId.c_str());
                return Complete(done, 1, "");
            }
            // Read at each failure, so a changed setting already applies to a running chain of
            // retries.
            ConfigStore* settings = host_.Services().config ? host_.Services().config->GlobalStore() : nullptr;
            const int limit = settings ? settings->GetInt(kFlowCloseRetryLimitKey, kDefaultFlowCloseRetryLimit)
                                       : kDefaultFlowCloseRetryLimit;
            int delayMs = settings ? settings->GetInt(kFlowCloseRetryDelayKey, kDefaultFlowCloseRetryDelayMs)
                                   : kDefaultFlowCloseRetryDelayMs;
            // A negative delay falls back to the default, while 0 is kept.
            if (delayMs < 0) delayMs = kDefaultFlowCloseRetryDelayMs;
            // `retries` counts the tries after the first. With a limit of 3 the calls run with 0,
            // 1, 2 and 3, so the fourth failure gives up and is logged as 4 times; a limit of 0 or
            // less allows one call and no retry. Without a timer service the first failure is
            // final.
            if (retries >= limit || !host_.Services().timer) {
                VKLOG_ERROR(kTag, kLogFlowCloseGaveUp, roomId.c_str(), retries + 1, code, text.c_str());
                return Complete(done, code, text);
            }
            VKLOG_INFO(kTag, kLogFlowCloseRetry, roomId.c_str(), code, retries + 1, limit);
            host_.Services().timer->SetOnceTimer(delayMs, [this, alive, roomId, done, retries](uint64_t) {
                if (alive.IsValid()) CloseWebFileFlowAttempt(roomId, done, retries + 1);
            });
        });
}

int RoomShares::GetShareState() {
    thread_.Check();
    return host_.Services().av ? host_.Services().av->GetShareState(true) : 0;
}

// ---- A share whose push broke ----

void RoomShares::OnSharePushStopped() {
    IAVService* av = host_.Services().av;
    if (!av) return;
    // The state is read afresh before each test: the first share that matches is stopped.
    auto boxAfter = [this, alive = alive_.Token()](const wchar_t* text) {
        return [this, alive, text](int, const std::string&) {
            if (alive.IsValid()) ShowShareBox(text);
        };
    };
    // Full screen and region go through ShareOff, which finds out which of the two is running; the
    // other shares are sent straight to their own stop.
    if (av->GetShareState(true) & (AV_SHARE_FULL_SCREEN_OK | AV_SHARE_REGION_SCREEN_OK)) {
        ShareOff(boxAfter(kTextScreenBroken));
    } else if (av->GetShareState(true) & AV_SHARE_WINDOW_SCREEN_OK) {
        ShareWndOff(boxAfter(kTextScreenBroken));
    } else if (av->GetShareState(true) & AV_SHARE_MEDIA_FILE_OK) {
        ShareMediaFileOff(boxAfter(kTextMediaBroken));
    } else if (av->GetShareState(true) & (AV_SHARE_DOC_OK | AV_SHARE_BOARD_OK)) {
        host_.Courseware().ShareDocBoardOff(boxAfter(kTextDocBoardBroken));
    }
}
