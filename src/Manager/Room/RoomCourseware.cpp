// The room's courseware and whiteboard: the courseware window with the user's own and the room's lists, uploads
// and deletions through the whiteboard library's file service, presenting a document (push stream or picture sharing)
// or the blank board and stopping it, page turns, and a viewer's side of picture sharing through the room's web-file
// notices.
//
// The whiteboard library answers uploads, deletions and document opens on its own threads: those answers are posted to
// the UI thread before they touch anything, and an answer meant for a courseware window that has closed since is
// dropped. A presentation that fails after the platform was told closes the platform's web file or flow again before
// the controller is free for the next operation.
#include "Manager/Room/RoomCourseware.h"

#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomShares.h"
#include "Manager/Room/RoomServices.h"
#include "Manager/WbssShareWnd.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/EtsDocItem.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Thread/ITrd.h"
#include "UI/BitmapWnd.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "UI/View/WbssDocInfo.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "whiteboard/IDoc.h"
#include "whiteboard/IDocNetwork.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kTagShareDoc = "ShareDoc";

// The media library's answer for a window share whose stream broke at once: the window is shared all the same.
constexpr int kStreamDisconnected = 8209;

// Web-file flows announced before a presentation, and the platform's report of a played document.
constexpr int kFlowDoc = 3;
constexpr int kFlowBoard = 5;
constexpr int kReportDoc = 0;
// The courseware window's lists, and the room data source whose room list fills the second one.
constexpr int kTabOwn = 0;
// Equal to kRoomListSource by value only: this one is a tab of the window, the other a data source
// of the room.
constexpr int kTabRoom = 2;
constexpr int kRoomListSource = 2;
// The file service's upload reports: finished, progress, refused (already listed, or another upload running).
constexpr int kUploadDone = 0;
constexpr int kUploadProgress = 2;
constexpr int kUploadRefused = 3;
// Picture sharing puts the presenter's share seat first.
constexpr AvDevType kPresenterSeat = AV_DEV_REMOTE_SHARE;

constexpr int kToastMs = 1500;
constexpr int kUploadToastMs = 1000;
constexpr unsigned kQuestionBox = 1;
constexpr int kOk = 1;

constexpr const wchar_t* kTextInProgress = L"正在处理中，请稍候再试";
constexpr const wchar_t* kAskScreenForDoc = L"正在分享屏幕，是否关闭分享屏幕并开启课件演示？";
constexpr const wchar_t* kAskVideoForDoc = L"正在分享视频，是否关闭分享视频并开启课件演示？";
constexpr const wchar_t* kAskBoardForDoc = L"正在分享白板，是否关闭白板并开启课件演示？";
constexpr const wchar_t* kAskPicturesForPush = L"正在进行课件图片共享，是否关闭课件图片共享并开启课件推流演示？";
constexpr const wchar_t* kAskPushForPictures = L"正在进行课件推流演示，是否关闭课件推流演示并开启课件图片共享？";
constexpr const wchar_t* kTextBoardRunning = L"正在分享电子白板，请结束电子白板后再试";
constexpr const wchar_t* kTextDocRunning = L"正在演示课件，请结束课件演示后再试";
constexpr const char* kTextDeleteFailed = "删除课件失败";
constexpr const wchar_t* kTextDocOff = L"课件演示未开启";
constexpr const wchar_t* kTextBoardOff = L"白板演示未开启";
constexpr const wchar_t* kTextDocBoardOff = L"课件白板未开启";

constexpr const char* kLogUploadStart = "wbss UploadDoc StartUploadCourseware ";
constexpr const char* kLogUploadDone = "wbss UploadDoc success code:%d msg:%s";
constexpr const char* kLogUploadError = "wbss UploadDoc error code:%d msg:%s";
constexpr const char* kLogDelete = "wbss DeleteDoc  code:%d msg:%s";
constexpr const char* kLogOpenDoc = "wbss open doc id:%s code:%d msg:%s \n";
constexpr const char* kLogOpenBoard = "wbss OpenBoard code:%d msg:%s";
constexpr const char* kLogReportFailed = "ReportPlayOrShare failed";
constexpr const char* kLogWebFileCloseFailed = "CloseWebFile room:%s file:%s failed code:%d msg:%s";
constexpr const char* kLogNoWindow = "StartCoursewareDemo: the courseware window could not be made";
constexpr const char* kLogNoUiThread = "%s: no UI thread to hand the whiteboard's answer to, dropped";
constexpr const char* kLogPostRefused = "%s: the UI thread took no task";

// Full screen, region and window sharing are treated alike, since all three are stopped through
// ShareOff.
bool IsScreenShare(int state) {
    return state == AV_SHARE_FULL_SCREEN_OK || state == AV_SHARE_REGION_SCREEN_OK || state == AV_SHARE_WINDOW_SCREEN_OK;
}
// Whether the audio/video service shares the presentation's window after answering `code`.
bool IsShared(int code) { return code == 0 || code == kStreamDisconnected; }

// One row per document, each with one reference the caller releases (ReleaseRows).
std::vector<WbssDocInfo*> RowsOf(const std::vector<WbssDocData*>& docs) {
    // Null entries are skipped, so there can be fewer rows than documents: three entries with one
    // null give two rows.
    std::vector<WbssDocInfo*> rows;
    for (const WbssDocData* doc : docs) {
        if (!doc) continue;
        auto* row = new WbssDocInfo;
        row->docId = doc->id;
        row->name = doc->fileName;
        rows.push_back(row);
    }
    return rows;
}

std::vector<WbssDocInfo*> RowsOf(const std::vector<EtsDocItem*>& items) {
    std::vector<WbssDocInfo*> rows;
    for (const EtsDocItem* item : items) {
        if (!item) continue;
        auto* row = new WbssDocInfo;
        row->docId = item->id;
        row->name = item->filename;
        rows.push_back(row);
    }
    return rows;
}

// Called right after SetDocList has been given the rows. The row pointers still in the vector must
// not be used afterwards.
void ReleaseRows(const std::vector<WbssDocInfo*>& rows) {
    for (WbssDocInfo* row : rows) row->Release();
}

// Lets callers pass an empty completion, as OpenCoursewareMgr does.
void Complete(const IRoomCourseware::ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

}  // namespace

// ---- Helpers ----

void RoomCourseware::PostWbssResult(ITrd* trd, std::function<void()> task, const char* what) {
    // The task is dropped, not run on the spot, because this may be one of the library's threads
    // while the task touches windows and members.
    if (!trd) {
        VKLOG_ERROR(kTag, kLogNoUiThread, what);
        return;
    }
    if (!trd->Post(
            ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr)) {
        VKLOG_ERROR(kTag, kLogPostRefused, what);
    }
}

// Tells whether the window an answer was meant for is still open. An answer holding serial 3 is
// refused once the window was closed, and also when it was opened anew as serial 4. Serial 0
// stands for no window.
bool RoomCourseware::IsCoursewareWnd(uint64_t serial) const {
    return serial != 0 && m_pCoursewareWnd && m_coursewareWndSerial == serial;
}

// Gives 0 when there is no share window to capture.
AVWindow RoomCourseware::CaptureWndHandle() const {
    return m_pWbssShareWnd ? reinterpret_cast<AVWindow>(m_pWbssShareWnd->GetHwnd()) : 0;
}

// Looks the window up in the window manager, so it works without m_pCoursewareWnd being set.
void RoomCourseware::CloseCoursewareWnd() {
    if (auto* wnd = IWndManager::Find<CoursewareMgrWnd>(host_.Services().wndManager)) wnd->Close();
}

int RoomCourseware::AskCourseware(const wchar_t* text) {
    return MyMsgBox::Show(host_.View() ? host_.View()->GetDialogOwner() : nullptr, text, L"", kQuestionBox);
}

// ---- The courseware window ----

void RoomCourseware::EnableStartShow(bool enable) {
    thread_.Check();
    if (m_pCoursewareWnd) m_pCoursewareWnd->EnableStartShow(enable);
}

void RoomCourseware::CloseMgrWnd() {
    thread_.Check();
    if (m_pCoursewareWnd) m_pCoursewareWnd->Close();
}

// Refuses while a board or a document is presented. Other share states are left to
// StartCoursewareDemo, which asks the user before it stops a running share.
void RoomCourseware::OpenCoursewareMgr() {
    thread_.Check();
    const int share = host_.Shares().GetShareState();
    if (share == AV_SHARE_BOARD_OK) return host_.Shares().ShowShareBox(kTextBoardRunning);
    if (share == AV_SHARE_DOC_OK) return host_.Shares().ShowShareBox(kTextDocRunning);
    StartCoursewareDemo(0, nullptr);
}

// Opens the courseware window once nothing else is shared. A running share is stopped after a
// question, and the method then starts over from the top with the new share state. done gets 1
// when the window is shown and 0 when the start was declined or not possible.
void RoomCourseware::StartCoursewareDemo(int mode, ResultCallback done) {
    thread_.Check();
    const int share = host_.Shares().GetShareState();
    base::WeakToken::Ref alive = alive_.Token();
    // The start once the running share has stopped, whatever its stop answered.
    auto again = [this, alive, mode, done](int, const std::string&) {
        if (alive.IsValid()) StartCoursewareDemo(mode, done);
    };
    // The order matters: the token is tested after the box has returned, since this object may
    // have gone away while the user was deciding.
    auto agreed = [this, alive](const wchar_t* text) { return AskCourseware(text) == kOk && alive.IsValid(); };

    if (share == AV_SHARE_BLOCKING) {
        host_.Shares().ShowShareBox(kTextInProgress);
        return Complete(done, 0, "");
    }
    // A stop that answers late is harmless to the flow, because the restart reads the share state
    // afresh and does not rely on the value held in share.
    if (IsScreenShare(share)) {
        if (!agreed(kAskScreenForDoc)) return Complete(done, 0, "");
        return host_.Shares().ShareOff(again);
    }
    if (share == AV_SHARE_MEDIA_FILE_OK) {
        if (!agreed(kAskVideoForDoc)) return Complete(done, 0, "");
        return host_.Shares().ShareMediaFileOff(again);
    }
    if (share == AV_SHARE_BOARD_OK) {
        if (!agreed(kAskBoardForDoc)) return Complete(done, 0, "");
        return ShareWhiteBoardOff(again);
    }
    if (share == AV_SHARE_DOC_OK) {
        const ChatRoomDetail* room = host_.CurRoom();
        // An anchor watching another's presentation changes nothing.
        if (room && room->identity == Member_Anchor && host_.LiveAnchorId(*room) != host_.SelfId())
            return Complete(done, 0, "");
        // The same kind of presentation is already running, so there is nothing to switch and no
        // question to ask.
        if (m_docShareMode == mode) return Complete(done, 0, "");
        // The question names the kind that would be stopped: pictures when the current mode is 1,
        // push stream otherwise.
        if (!agreed(m_docShareMode == 1 ? kAskPicturesForPush : kAskPushForPictures)) return Complete(done, 0, "");
        // Unlike the other stops, this one restarts only on success. A failed stop is passed on to
        // done with its own code and text.
        return ShareDocOff([this, alive, mode, done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code == 0) return StartCoursewareDemo(mode, done);
            Complete(done, code, text);
        });
    }
    // By now the known shares are handled; a state that is neither one of them nor "nothing
    // shared" also ends the start.
    if (share != AV_SHARE_EXIT_OK) return Complete(done, 0, "");

    if (m_pCoursewareWnd) {
        m_pCoursewareWnd->ShowWindow(win::SW_SHOW);
        return Complete(done, 1, "");
    }
    CoursewareMgrWnd* wnd =
        host_.Services().wndManager ? IWndManager::GetOrCreate<CoursewareMgrWnd>(host_.Services().wndManager) : nullptr;
    if (!wnd) {
        VKLOG_ERROR(kTag, "%s", kLogNoWindow);
        return Complete(done, 0, "");
    }
    // Recorded when the window is made. ShareDoc, TurnDocPage and ShareDocOff later read it to
    // choose between push stream (0) and picture sharing (1).
    m_docShareMode = mode;
    m_pCoursewareWnd = wnd;
    // Each new window gets a higher number. Answers under way carry the number of the window they
    // were asked for, and IsCoursewareWnd compares it.
    const uint64_t serial = ++m_coursewareWndSerial;
    // The serial test keeps an earlier window's destruction from clearing the pointer to a newer
    // window.
    wnd->destroyHandlers += [this, alive, serial] {
        if (alive.IsValid() && m_coursewareWndSerial == serial) m_pCoursewareWnd = nullptr;
    };
    wnd->SetShareMode(mode == 0);
    const ChatRoomDetail* room = host_.CurRoom();
    bool mayShow = false;
    if (room) {
        const std::string live = host_.LiveAnchorId(*room);
        // With a live anchor, that anchor alone may start showing. With none, it is the room's
        // Member_RoomAdmin; everybody else gets the button disabled.
        mayShow = live.empty() ? room->identity == Member_RoomAdmin : live == host_.SelfId();
    }
    wnd->EnableStartShow(mayShow);
    if (room) wnd->SetListTab(room->dataSource);
    // Both lists are asked for after m_pCoursewareWnd and the serial are set, because their
    // answers use these to find the window.
    RefreshCoursewareList();
    QuerySecretCoursewareList();
    // Compared once more, since the list calls can run callbacks before they return and the window
    // may have been closed in one of them.
    if (m_pCoursewareWnd == wnd) wnd->ShowWindow(win::SW_SHOW);
    Complete(done, 1, "");
}

void RoomCourseware::RefreshCoursewareList() {
    thread_.Check();
    if (!host_.Services().doc) return;
    // The library answers at once, on this thread.
    host_.Services().doc->GetDocList(
        [this, alive = alive_.Token()](int code, std::string text, std::vector<WbssDocData*> docs) {
            if (!alive.IsValid()) return;
            if (code == 0) {
                // The rows belong to this callback. They are released after the hand-over, also
                // when no window is open to take them.
                const std::vector<WbssDocInfo*> rows = RowsOf(docs);
                if (m_pCoursewareWnd) m_pCoursewareWnd->SetDocList(rows, kTabOwn);
                ReleaseRows(rows);
                return;
            }
            // A library not set up yet answers so until it is: it is set up now, and the user is not bothered.
            if (!host_.Services().docNetwork || !host_.Services().docNetwork->IsInitialized()) return InitializeWbss();
            if (!text.empty()) host_.Shares().ToastReply(text);
        });
}

void RoomCourseware::QuerySecretCoursewareList() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // Rooms with another data source have no room list in the window, so the second tab is left
    // alone.
    if (!room || room->dataSource != kRoomListSource || !host_.Services().chatRoom) return;
    // Taken at the time of asking, so that a slow answer cannot fill a window opened after this
    // one.
    const uint64_t serial = m_pCoursewareWnd ? m_coursewareWndSerial : 0;
    host_.Services().chatRoom->QuerySecretWebFileList(
        room->roomId, false,
        [this, alive = alive_.Token(), serial](int code, std::string text, std::vector<EtsDocItem*> items) {
            if (!alive.IsValid()) return;
            // An error text is shown whether or not the window is still open; the window check
            // below guards the list alone.
            if (code != 0) {
                if (!text.empty()) host_.Shares().ToastReply(text);
                return;
            }
            if (!IsCoursewareWnd(serial)) return;
            const std::vector<WbssDocInfo*> rows = RowsOf(items);
            m_pCoursewareWnd->SetDocList(rows, kTabRoom);
            ReleaseRows(rows);
        });
}

// Delivers the list on success only. On an error the text is shown as a tip and done is not
// called, so a caller must not wait for it.
void RoomCourseware::QuerySecretWebFileList(FileListCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    // The room's media files, for the media share's picker.
    host_.Services().chatRoom->QuerySecretWebFileList(
        room->roomId, true,
        [alive = alive_.Token(), done = std::move(done)](int code, std::string text, std::vector<EtsDocItem*> items) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kNormal, kToastMs, nullptr);
                return;
            }
            if (done) done(0, "", items);
        });
}

void RoomCourseware::UpdateCoursewareButton() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.View()) return;
    // Courseware is available only while the room's answerType is 0.
    host_.View()->Toolbar().EnableCoursewareButton(room->answerType == 0);
}

// ---- Uploads and deletions ----

void RoomCourseware::StartUploadCourseware(const std::wstring& path) {
    thread_.Check();
    VKLOG_INFO(kTag, "%s", kLogUploadStart);
    if (!host_.Services().docNetwork) return;
    // Without a courseware window the serial is 0: the upload is still started, but its reports
    // are ignored.
    const uint64_t serial = m_pCoursewareWnd ? m_coursewareWndSerial : 0;
    // Fetched here and captured, so that the report callback does not have to go through host_ on
    // the file service's thread.
    ITrd* trd = host_.Services().trd;
    // Reports come on the file service's threads (refusals at once, on this one).
    host_.Services().docNetwork->Upload(
        base::WideToUtf8(path), nullptr,
        [this, alive = alive_.Token(), trd, serial](int code, std::string text, int percent, void*) {
            if (serial == 0) return;
            // The token and the window are tested inside the posted task, not here. Testing them
            // on the library's thread could race with the UI thread closing the window or ending
            // this object.
            PostWbssResult(
                trd,
                [this, alive, serial, code, text = std::move(text), percent] {
                    if (alive.IsValid() && IsCoursewareWnd(serial)) OnUploadReport(code, text, percent);
                },
                "StartUploadCourseware");
        });
}

// Expects an open courseware window: the posted task has checked IsCoursewareWnd just before, and
// m_pCoursewareWnd is used here without a test.
void RoomCourseware::OnUploadReport(int code, const std::string& text, int percent) {
    if (code == kUploadDone) {
        VKLOG_INFO(kTag, kLogUploadDone, code, text.c_str());
        m_pCoursewareWnd->SetUploadProgress(100, true);
        return RefreshCoursewareList();
    }
    // Progress changes nothing but the bar. At 40 percent the window gets 40 and the method
    // returns, before the error handling below.
    if (code == kUploadProgress) return m_pCoursewareWnd->SetUploadProgress(percent, true);
    VKLOG_ERROR(kTag, kLogUploadError, code, text.c_str());
    // A refusal sets the bar differently from a real failure: 100 with false against -1 with true.
    // In both cases the service's text follows, if it sent one.
    if (code == kUploadRefused) {
        m_pCoursewareWnd->SetUploadProgress(100, false);
    } else {
        m_pCoursewareWnd->SetUploadProgress(-1, true);
    }
    if (!text.empty()) PopupTip::Show(text, PopupTip::kWarning, kUploadToastMs, nullptr);
}

// Works like the upload: the serial is taken now, the answer is posted to the UI thread, and it is
// dropped if the window has closed since.
void RoomCourseware::DeleteCoursewareFromList(const std::string& docId) {
    thread_.Check();
    if (!host_.Services().docNetwork) return;
    const uint64_t serial = m_pCoursewareWnd ? m_coursewareWndSerial : 0;
    ITrd* trd = host_.Services().trd;
    host_.Services().docNetwork->DeleteFile(
        docId, [this, alive = alive_.Token(), trd, serial](int code, std::string text) {
            if (serial == 0) return;
            PostWbssResult(
                trd,
                [this, alive, serial, code, text = std::move(text)] {
                    if (!alive.IsValid() || !IsCoursewareWnd(serial)) return;
                    VKLOG_INFO(kTag, kLogDelete, code, text.c_str());
                    // After a deletion the list is fetched again as a whole instead of removing
                    // one row, so the window shows what the library holds.
                    if (code == 0) return RefreshCoursewareList();
                    m_pCoursewareWnd->SetCurrentDoc(nullptr);
                    PopupTip::Show(text.empty() ? std::string(kTextDeleteFailed) : text, PopupTip::kWarning, kToastMs,
                                   nullptr);
                },
                "DeleteCoursewareFromList");
        });
}

// ---- Presenting a document ----

void RoomCourseware::ShareDoc(const std::string& docId) {
    // Presents in this order: stop another share, announce the document to the platform, open it
    // in the library, then share the window. Busy is set along the way and freed at the end of
    // each outcome, so a second presentation cannot start in between.
    thread_.Check();
    if (host_.IsBusy()) return;
    CloseCoursewareWnd();
    base::WeakToken::Ref alive = alive_.Token();
    host_.Shares().ConfirmStopShare(AV_SHARE_DOC_OK, [this, alive, docId](int code, const std::string&) {
        if (!alive.IsValid() || code != 0) return;
        const ChatRoomDetail* room = host_.CurRoom();
        if (!room || !host_.Services().chatRoom) return;
        const std::string roomId = room->roomId;
        const std::string roomName = room->roomName;
        // The mode is fixed for this presentation. m_docShareMode may change while answers are
        // under way, and opening and undoing must use the same kind.
        const bool picture = m_docShareMode == 1;
        // Set after the last early return of this step, so that a start that goes no further does
        // not leave the controller busy.
        host_.SetBusy(true);
        if (host_.Services().doc) host_.Services().doc->Close();
        auto announced = [this, alive, roomId, roomName, docId, picture](int result, const std::string& text) {
            if (!alive.IsValid()) return;
            // The platform took nothing, so there is nothing to close there: busy is freed and its
            // text is shown.
            if (result != 0) {
                host_.SetBusy(false);
                return host_.Shares().ToastReply(text);
            }
            OpenPresentedDoc(roomId, docId, picture);
            if (!host_.Services().chatRoom) return;
            // The report runs beside the presentation. Its failure is logged and does not stop or
            // undo anything.
            host_.Services().chatRoom->ReportWebFilePlayOrShare(
                roomId, roomName, kReportDoc, docId, [](int reported, std::string) {
                    if (reported != 0) VKLOG_ERROR(kTagShareDoc, "%s", kLogReportFailed);
                });
        };
        // A picture share is announced as a web file, a push stream as a flow.
        // EndFailedPresentation and ShareDocOff close by the same distinction, so a change here
        // needs one there.
        if (picture) {
            host_.Services().chatRoom->OpenWebFile(roomId, docId, announced);
        } else {
            host_.Services().chatRoom->OpenWebFileFlow(roomId, docId, kFlowDoc, announced);
        }
    });
}

void RoomCourseware::OpenPresentedDoc(const std::string& roomId, const std::string& docId, bool picture) {
    // A missing library is treated as a failed open with code 1, so the platform's side, already
    // announced, is closed again.
    if (!host_.Services().doc) return OnPresentedDocOpened(roomId, docId, picture, 1, "");
    ITrd* trd = host_.Services().trd;
    // The second argument is true for a push stream and false for picture sharing; OnWebFilePage
    // passes false for the same reason.
    host_.Services().doc->OpenDocById(
        docId, !picture, [this, alive = alive_.Token(), trd, roomId, docId, picture](int code, std::string text) {
            VKLOG_INFO(kTag, kLogOpenDoc, docId.c_str(), code, text.c_str());
            PostWbssResult(
                trd,
                [this, alive, roomId, docId, picture, code, text = std::move(text)] {
                    if (alive.IsValid()) OnPresentedDocOpened(roomId, docId, picture, code, text);
                },
                "ShareDoc");
        });
}

void RoomCourseware::OnPresentedDocOpened(const std::string& roomId, const std::string& docId, bool picture, int code,
                                          const std::string& text) {
    thread_.Check();
    if (code != 0) {
        host_.Shares().ToastReply(text);
        // The platform was told before the document was opened, so a failure here has to be undone
        // there as well. Busy stays set until that is answered.
        return EndFailedPresentation(roomId, docId, picture);
    }
    const int share = host_.Shares().GetShareState();
    if (share == AV_SHARE_DOC_OK) {
        // A document share runs already: it shows this document from now on.
        host_.SetBusy(false);
        // Pages count from 1 and indexes from 0: at index 4 a picture share passes page 5. A push
        // stream has no separately presented page and passes -1.
        return ShowDocPage(picture && host_.Services().doc ? host_.Services().doc->CurrentIndex() + 1 : -1);
    }
    // Another kind of share has started meanwhile, or there is no audio/video service: the
    // announcement is withdrawn.
    if (share != AV_SHARE_EXIT_OK || !host_.Services().av) return EndFailedPresentation(roomId, docId, picture);
    host_.Services().av->OpenShareDoc(
        CaptureWndHandle(), picture ? 1 : 0,
        [this, alive = alive_.Token(), roomId, docId, picture](int shared, const std::string&) {
            if (!alive.IsValid()) return;
            // Code 8209 counts as shared here, just like 0, so a stream that broke at once does
            // not undo the presentation.
            if (!IsShared(shared)) {
                if (host_.Services().doc) host_.Services().doc->Close();
                return EndFailedPresentation(roomId, docId, picture);
            }
            host_.SetBusy(false);
            ShowDocPage(picture && host_.Services().doc ? host_.Services().doc->CurrentIndex() + 1 : -1);
        });
}

// Withdraws the announcement at the platform and frees the controller only once that is answered,
// so the next operation does not overlap with the closing.
void RoomCourseware::EndFailedPresentation(const std::string& roomId, const std::string& docId, bool picture) {
    base::WeakToken::Ref alive = alive_.Token();
    // The code is ignored on purpose of the flow: busy is freed even when the closing failed, or
    // the controller would stay blocked.
    auto freed = [this, alive](int, const std::string&) {
        if (alive.IsValid()) host_.SetBusy(false);
    };
    // The document id is not needed on this path, which is why the board's callers can pass an
    // empty one.
    if (!picture) return host_.Shares().CloseWebFileFlowRetry(roomId, freed);
    if (!host_.Services().chatRoom) return freed(1, "");
    host_.Services().chatRoom->CloseWebFile(roomId, docId, [roomId, docId, freed](int code, std::string text) {
        if (code != 0) VKLOG_ERROR(kTag, kLogWebFileCloseFailed, roomId.c_str(), docId.c_str(), code, text.c_str());
        freed(code, text);
    });
}

// Prepares the big view for the document and sets the page buttons. presentedPage is the
// presenter's page counted from 1, or -1 where there is none; the user's own page comes from the
// library.
void RoomCourseware::ShowDocPage(int presentedPage) {
    if (!host_.Services().doc) return;
    if (BitmapWnd* view = host_.View() ? host_.View()->Seats().GetBigView() : nullptr) {
        view->EnableInput(true);
        const toolkit::CRect rc = view->GetWindowRect();
        // The library's view takes the size of the big view's window at this moment.
        host_.Services().doc->SetViewSize(rc.Width(), rc.Height());
    }
    if (host_.View())
        host_.View()->Toolbar().UpdateDocPageButtons(host_.Services().doc->CurrentIndex() + 1, presentedPage,
                                                     host_.Services().doc->PageCount());
}

// ---- Presenting the blank board ----

void RoomCourseware::ShareWhiteBoard(ResultCallback done) {
    // Follows the same order as ShareDoc, with a flow of its own kind and no document id. Once the
    // flow is open, each failure must close it again through EndFailedPresentation.
    thread_.Check();
    if (host_.IsBusy()) return;
    CloseCoursewareWnd();
    base::WeakToken::Ref alive = alive_.Token();
    host_.Shares().ConfirmStopShare(AV_SHARE_BOARD_OK, [this, alive, done](int code, const std::string&) {
        if (!alive.IsValid()) return;
        // The running share was not stopped, so the board is not started and busy has not been set
        // yet.
        if (code != 0) return Complete(done, 0, "");
        const ChatRoomDetail* room = host_.CurRoom();
        if (!room || !host_.Services().chatRoom) return Complete(done, 1, "");
        const std::string roomId = room->roomId;
        if (host_.Services().doc) host_.Services().doc->Close();
        host_.SetBusy(true);
        // The flow is announced first and the board opened on its answer; a refusal therefore
        // needs no closing at the platform.
        host_.Services().chatRoom->OpenWebFileFlow(
            roomId, "", kFlowBoard, [this, alive, roomId, done](int opened, const std::string& text) {
                if (!alive.IsValid()) return;
                if (opened != 0) {
                    host_.SetBusy(false);
                    host_.Shares().ToastReply(text);
                    return Complete(done, opened, text);
                }
                if (!host_.Services().doc) return OnBoardOpened(roomId, 1, "", done);
                ITrd* trd = host_.Services().trd;
                // The library answers on its own thread, so the result is posted, and the token is
                // tested again when the task runs.
                host_.Services().doc->OpenBoard([this, alive, trd, roomId, done](int result, std::string message) {
                    PostWbssResult(
                        trd,
                        [this, alive, roomId, done, result, message = std::move(message)] {
                            if (alive.IsValid()) OnBoardOpened(roomId, result, message, done);
                        },
                        "ShareWhiteBoard");
                });
            });
    });
}

// Second half of ShareWhiteBoard, run once the library has answered. It shares the window or takes
// back what was opened so far.
void RoomCourseware::OnBoardOpened(const std::string& roomId, int code, const std::string& text, ResultCallback done) {
    thread_.Check();
    base::WeakToken::Ref alive = alive_.Token();
    if (code != 0) {
        VKLOG_ERROR(kTag, kLogOpenBoard, code, text.c_str());
        host_.Shares().ToastReply(text);
        // The false selects closing by flow, which matches how the board was announced.
        EndFailedPresentation(roomId, "", false);
        return Complete(done, 0, "");
    }
    if (!host_.Services().av) {
        // The board is already open in the library at this point, so it is closed locally as well
        // as at the platform.
        if (host_.Services().doc) host_.Services().doc->Close();
        EndFailedPresentation(roomId, "", false);
        return Complete(done, 1, "");
    }
    host_.Services().av->OpenShareBoard(CaptureWndHandle(),
                                        [this, alive, roomId, done](int shared, const std::string&) {
                                            if (!alive.IsValid()) return;
                                            if (IsShared(shared)) {
                                                // The board has no presented page, hence -1.
                                                ShowDocPage(-1);
                                                host_.SetBusy(false);
                                            } else {
                                                if (host_.Services().doc) host_.Services().doc->Close();
                                                EndFailedPresentation(roomId, "", false);
                                            }
                                            Complete(done, 1, "");
                                        });
}

// ---- Page turns ----

void RoomCourseware::DocNextPage(ResultCallback done) {
    thread_.Check();
    TurnDocPage(true, std::move(done));
}

void RoomCourseware::DocPrevPage(ResultCallback done) {
    thread_.Check();
    TurnDocPage(false, std::move(done));
}

// Turns either locally at once or, for a presenter in picture sharing, after the platform has
// accepted the page. Waiting for it keeps the presenter's page from running ahead of what the
// platform knows.
void RoomCourseware::TurnDocPage(bool next, ResultCallback done) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().doc) return Complete(done, 0, "");
    const int share = host_.Shares().GetShareState();
    // Watching means a viewer, or an anchor while somebody else is the live anchor. Their page
    // turns stay on their own screen.
    const bool watching = room->identity == Member_Viewer ||
                          (room->identity == Member_Anchor && host_.LiveAnchorId(*room) != host_.SelfId());
    if (watching || share == AV_SHARE_BOARD_OK || m_docShareMode == 0) {
        next ? host_.Services().doc->Next() : host_.Services().doc->Prev();
        if (host_.View()) {
            // The own page and the presenter's page can differ here: someone browsing page 3 while
            // the presenter is at 5 passes 3 and 5 to the buttons.
            host_.View()->Toolbar().UpdateDocPageButtons(host_.Services().doc->CurrentIndex() + 1, room->filePageNo,
                                                         host_.Services().doc->PageCount());
        }
        return Complete(done, 0, "");
    }
    // The user presents a document in picture sharing: the platform takes the page first.
    if (share != AV_SHARE_DOC_OK || !host_.Services().chatRoom) return Complete(done, 0, "");
    // Turns an index from 0 into the wanted page from 1. At index 4, which is page 5, next asks
    // for 4 + 2 = 6 and previous for 4 + 0 = 4.
    const int requested = host_.Services().doc->CurrentIndex() + (next ? 2 : 0);
    host_.Services().chatRoom->WebFilePageUp(
        room->roomId, host_.Services().doc->CurrentDocId(), requested,
        [this, alive = alive_.Token(), next, done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            // The platform refused the page, so the document stays where it is and still matches
            // what the others were told.
            if (code != 0) {
                host_.Shares().ToastReply(text);
                return Complete(done, 1, "");
            }
            if (host_.Services().doc) {
                next ? host_.Services().doc->Next() : host_.Services().doc->Prev();
                // After the turn the presenter's own page is also the presented one, so the same
                // number is passed twice.
                const int page = host_.Services().doc->CurrentIndex() + 1;
                if (host_.View())
                    host_.View()->Toolbar().UpdateDocPageButtons(page, page, host_.Services().doc->PageCount());
            }
            Complete(done, 0, "");
        });
}

// ---- A viewer's side of picture sharing ----

void RoomCourseware::OnWebFilePage(const std::string& presenterId, const std::string& docId, int page) {
    thread_.Check();
    // The user's own pages come back from the platform too.
    if (!host_.CurRoom() || docId.empty() || presenterId == host_.SelfId()) return;
    // Set before the document is opened, because OnWebFileDocOpened hands this mode to the share
    // and TurnDocPage reads it for later turns.
    m_docShareMode = 1;
    CloseCoursewareWnd();
    if (!host_.Services().doc) return;
    ITrd* trd = host_.Services().trd;
    // Opened on each page notice, with the page carried along to the answer, which then jumps to
    // it.
    host_.Services().doc->OpenDocById(
        docId, false, [this, alive = alive_.Token(), trd, presenterId, page](int code, std::string text) {
            PostWbssResult(
                trd,
                [this, alive, presenterId, page, code, text = std::move(text)] {
                    if (alive.IsValid()) OnWebFileDocOpened(presenterId, page, code, text);
                },
                "OnWebFilePage");
        });
}

void RoomCourseware::OnWebFileDocOpened(const std::string& presenterId, int page, int code, const std::string& text) {
    thread_.Check();
    if (code != 0) return host_.Shares().ToastReply(text);
    // The notice counts pages from 1 and the library from 0: page 5 becomes index 4.
    if (host_.Services().doc) host_.Services().doc->Goto(page - 1);
    const int share = host_.Shares().GetShareState();
    // A document share is already running, as on a later page notice, so updating the page is
    // enough and no second share is opened.
    if (share == AV_SHARE_DOC_OK) return ShowDocPage(page);
    if (share != AV_SHARE_EXIT_OK || !host_.Services().av) return;
    host_.Services().av->OpenShareDoc(
        CaptureWndHandle(), m_docShareMode,
        [this, alive = alive_.Token(), presenterId, page](int shared, const std::string&) {
            if (!alive.IsValid()) return;
            if (!IsShared(shared)) {
                // Only the local document is closed. The announcement belongs to the presenter, so
                // this side does not close anything at the platform.
                if (host_.Services().doc) host_.Services().doc->Close();
                return;
            }
            ShowDocPage(page);
            const ChatRoomDetail* room = host_.CurRoom();
            if (!room || !host_.Services().chatRoom || presenterId == host_.SelfId()) return;
            // Done after the share has succeeded. The answer is not used, so a failure leaves the
            // shown document as it is.
            host_.Services().chatRoom->PushFrontVideoSeqAnchor(host_.LiveAnchorId(*room), kPresenterSeat, Connect_Video,
                                                               false, true, false, [](int, std::string) {});
        });
}

void RoomCourseware::OnWebFileClose(const std::string& /*presenterId*/, const std::string& docId) {
    thread_.Check();
    // Only the document this client shows is closed; any other share, or another document, stays.
    if (host_.Shares().GetShareState() != AV_SHARE_DOC_OK || !host_.Services().doc || !host_.Services().av) return;
    // A notice without a document id, or for a document that was replaced meanwhile, must not
    // close the one on screen.
    if (docId.empty() || host_.Services().doc->CurrentDocId() != docId) return;
    // The document is closed after the capture has ended. If ending it fails, view and document
    // stay as they are.
    host_.Services().av->CloseScreenshare([this, alive = alive_.Token()](int code, const std::string&) {
        if (!alive.IsValid() || code != 0) return;
        if (BitmapWnd* view = host_.View() ? host_.View()->Seats().GetBigView() : nullptr) view->EnableInput(false);
        if (host_.Services().doc) host_.Services().doc->Close();
    });
}

// ---- Stopping a presentation ----

void RoomCourseware::ShareDocOff(ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // The refusals before busy is set all answer 1, so the caller hears back even when nothing was
    // running.
    if (host_.IsBusy() || !room || !host_.Services().chatRoom) return Complete(done, 1, "");
    if (host_.Shares().GetShareState() != AV_SHARE_DOC_OK) {
        host_.Shares().ShowShareBox(kTextDocOff);
        return Complete(done, 1, "");
    }
    // Held until the capture has closed or the platform has refused, so no other presentation
    // starts halfway through.
    host_.SetBusy(true);
    base::WeakToken::Ref alive = alive_.Token();
    // The end: the capture closes whatever the platform said, the document closes and the big view shows video.
    auto end = [this, alive, done] {
        auto closed = [this, alive, done](int, const std::string&) {
            if (!alive.IsValid()) return;
            host_.SetBusy(false);
            // The room's page is reset, so that a later presentation does not begin with the page
            // number of this one.
            if (ChatRoomDetail* current = host_.CurRoom()) current->filePageNo = 0;
            if (host_.Services().doc) host_.Services().doc->Close();
            if (BitmapWnd* view = host_.View() ? host_.View()->Seats().GetBigView() : nullptr) view->EnableInput(false);
            Complete(done, 0, "");
        };
        // Without the service there is no capture to close, and the final step runs directly. Its
        // code is ignored, so -1 has no effect.
        if (!host_.Services().av) return closed(-1, "");
        host_.Services().av->CloseScreenshare(closed);
    };
    // The kind is captured with the request, because m_docShareMode may have changed by the time
    // the platform answers.
    auto answered = [this, alive, done, end, pictures = m_docShareMode == 1](int code, const std::string& text) {
        if (!alive.IsValid()) return;
        // Local closing starts only after the platform agreed. If it refuses, the share goes on,
        // busy is freed and its text is shown.
        if (code == 0) return end();
        host_.SetBusy(false);
        host_.Shares().ToastReply(text);
        // A refused picture share is reported as 1, a refused push stream with the platform's own
        // code.
        Complete(done, pictures ? 1 : code, text);
    };
    // Must mirror the opening in ShareDoc. The document id is read now, while the document is
    // still open in the library.
    if (m_docShareMode == 1) {
        host_.Services().chatRoom->CloseWebFile(
            room->roomId, host_.Services().doc ? host_.Services().doc->CurrentDocId() : std::string(), answered);
    } else {
        host_.Services().chatRoom->CloseWebFileFlow(room->roomId, answered);
    }
}

// The platform's flow is closed first, then the board and the capture. A refusal by the platform
// leaves all of them running.
void RoomCourseware::ShareWhiteBoardOff(ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (host_.IsBusy() || !room || !host_.Services().chatRoom) return Complete(done, 1, "");
    if (host_.Shares().GetShareState() != AV_SHARE_BOARD_OK) {
        host_.Shares().ShowShareBox(kTextBoardOff);
        return Complete(done, 1, "");
    }
    host_.SetBusy(true);
    host_.Services().chatRoom->CloseWebFileFlow(
        room->roomId, [this, alive = alive_.Token(), done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                host_.SetBusy(false);
                host_.Shares().ToastReply(text);
                return Complete(done, code, text);
            }
            // Here the board closes before the capture does; busy is still set, so nothing new can
            // be opened in the gap.
            if (host_.Services().doc) host_.Services().doc->Close();
            if (BitmapWnd* view = host_.View() ? host_.View()->Seats().GetBigView() : nullptr) view->EnableInput(false);
            auto closed = [this, alive, done](int, const std::string&) {
                if (!alive.IsValid()) return;
                host_.SetBusy(false);
                Complete(done, 0, "");
            };
            // As in ShareDocOff, a missing service skips the capture and goes straight to the
            // completion, which reports 0.
            if (!host_.Services().av) return closed(-1, "");
            host_.Services().av->CloseScreenshare(closed);
        });
}

// Picks the stop that fits the running share. done is moved into one branch and that branch
// returns, so the last lines still hold it intact when nothing is presented.
void RoomCourseware::ShareDocBoardOff(ResultCallback done) {
    thread_.Check();
    const int share = host_.Shares().GetShareState();
    if (share == AV_SHARE_BOARD_OK) return ShareWhiteBoardOff(std::move(done));
    if (share == AV_SHARE_DOC_OK) return ShareDocOff(std::move(done));
    host_.Shares().ShowShareBox(kTextDocBoardOff);
    Complete(done, 1, "");
}
