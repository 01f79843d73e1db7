// The live room's courseware and whiteboard: the courseware window with the user's own and the room's lists, uploads
// and deletions through the whiteboard library's file service, presenting a document (push stream or picture sharing)
// or the blank board, page turns, and a viewer's side of picture sharing through the room's web-file notices.
//
// The whiteboard library answers uploads, deletions and document opens on its own threads: those answers are posted to
// the UI thread before they touch anything, and an answer meant for a courseware window that has closed since is
// dropped. A presentation that fails after the platform was told closes the platform's web file or flow again before
// the controller is free for the next operation.
#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/WbssShareWnd.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/EtsDocItem.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Thread/ITrd.h"
#include "UI/BitmapWnd.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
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

// Full screen, region and window shares count as one kind here: StartCoursewareDemo asks the same
// question for all three and stops each of them through ShareOff.
bool IsScreenShare(int state) {
    return state == AV_SHARE_FULL_SCREEN_OK || state == AV_SHARE_REGION_SCREEN_OK || state == AV_SHARE_WINDOW_SCREEN_OK;
}
// Whether the audio/video service shares the presentation's window after answering `code`.
bool IsShared(int code) { return code == 0 || code == kStreamDisconnected; }

// One row per document, each with one reference the caller releases (ReleaseRows).
std::vector<WbssDocInfo*> RowsOf(const std::vector<WbssDocData*>& docs) {
    std::vector<WbssDocInfo*> rows;
    for (const WbssDocData* doc : docs) {
        // Null entries are skipped, so there can be fewer rows than documents and a row's index
        // need not match the index in the input.
        if (!doc) continue;
        auto* row = new WbssDocInfo;
        row->docId = doc->id;
        row->name = doc->fileName;
        rows.push_back(row);
    }
    return rows;
}

// The room list's counterpart of the overload above. Both yield the same row type, so SetDocList
// and ReleaseRows serve either list.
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

// Gives up the references made by RowsOf. Call it once per list and only after SetDocList has
// returned; the rows must not be used through this vector afterwards.
void ReleaseRows(const std::vector<WbssDocInfo*>& rows) {
    for (WbssDocInfo* row : rows) row->Release();
}

}  // namespace

// ---- Helpers ----

void LiveRoomManager::PostWbssResult(ITrd* trd, std::function<void()> task, const char* what) {
    // This runs on the whiteboard library's threads, so the body works from its arguments alone.
    // Callers read svc_.trd on the UI thread beforehand and capture it with the request. A task
    // that cannot be handed over is logged and dropped, never run on the calling thread.
    if (!trd) {
        VKLOG_ERROR(kTag, kLogNoUiThread, what);
        return;
    }
    // The task travels inside the posted function, which owns it from here on, so the void*
    // argument is unused and null is passed for it.
    if (!trd->Post(
            ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr)) {
        VKLOG_ERROR(kTag, kLogPostRefused, what);
    }
}

// Tells whether the window a request was made for is still the open one. The pointer alone can't
// tell, because the user may have closed and reopened the window: a request made under serial 3
// finds serial 4 after a reopening and its answer is dropped. Serial 0 means that no window was
// open when the request was made, and it never matches.
bool LiveRoomManager::IsCoursewareWnd(uint64_t serial) const {
    return serial != 0 && m_pCoursewareWnd && m_coursewareWndSerial == serial;
}

AVWindow LiveRoomManager::CaptureWndHandle() const {
    return m_pWbssShareWnd ? reinterpret_cast<AVWindow>(m_pWbssShareWnd->GetHwnd()) : 0;
}

// The window is looked up in the registry, not through m_pCoursewareWnd. That member is cleared by
// the destroy handler which StartCoursewareDemo installs.
void LiveRoomManager::CloseCoursewareWnd() {
    if (auto* wnd = IWndManager::Find<CoursewareMgrWnd>(svc_.wndManager)) wnd->Close();
}

// Returns the box's answer, to be compared with kOk. The manager may be gone once the box has
// closed, so a caller must check its alive token before it goes on.
int LiveRoomManager::AskCourseware(const wchar_t* text) {
    return MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr, text, L"", kQuestionBox);
}

// ---- The courseware window ----

void LiveRoomManager::OpenCoursewareMgr() {
    thread_.Check();
    const int share = GetShareState();
    // This entry refuses while a board or a document is being presented, whereas
    // StartCoursewareDemo would offer to switch. Other running shares are left to
    // StartCoursewareDemo, which is entered with mode 0, the push stream.
    if (share == AV_SHARE_BOARD_OK) return ShowShareBox(kTextBoardRunning);
    if (share == AV_SHARE_DOC_OK) return ShowShareBox(kTextDocRunning);
    StartCoursewareDemo(0, nullptr);
}

// Works as a loop over the share state: a share in the way is stopped after the user agrees, then
// the method calls itself again with the same mode and reads the state afresh. The window is
// opened only once the state is AV_SHARE_EXIT_OK. `done` gets 1 when the window is shown and 0
// when nothing was started; a failed ShareDocOff passes its own code on.
void LiveRoomManager::StartCoursewareDemo(int mode, ResultCallback done) {
    thread_.Check();
    const int share = GetShareState();
    base::WeakToken::Ref alive = alive_.Token();
    // The start once the running share has stopped, whatever its stop answered.
    auto again = [this, alive, mode, done](int, const std::string&) {
        // The stop's result needs no check here. If the share is still running, the new pass finds
        // the same state and asks the user again.
        if (alive.IsValid()) StartCoursewareDemo(mode, done);
    };
    // The order of the two conditions matters: the token has to be read after the box has closed,
    // since the manager can go away while the box is up.
    auto agreed = [this, alive](const wchar_t* text) { return AskCourseware(text) == kOk && alive.IsValid(); };

    if (share == AV_SHARE_BLOCKING) {
        ShowShareBox(kTextInProgress);
        return Complete(done, 0, "");
    }
    if (IsScreenShare(share)) {
        if (!agreed(kAskScreenForDoc)) return Complete(done, 0, "");
        return ShareOff(again);
    }
    if (share == AV_SHARE_MEDIA_FILE_OK) {
        if (!agreed(kAskVideoForDoc)) return Complete(done, 0, "");
        return ShareMediaFileOff(again);
    }
    if (share == AV_SHARE_BOARD_OK) {
        if (!agreed(kAskBoardForDoc)) return Complete(done, 0, "");
        return ShareWhiteBoardOff(again);
    }
    if (share == AV_SHARE_DOC_OK) {
        const ChatRoomDetail* room = CurRoom();
        // An anchor watching another's presentation changes nothing.
        if (room && room->identity == Member_Anchor && LiveAnchorId(*room) != SelfId()) return Complete(done, 0, "");
        // The comparison needs the mode of the running presentation, which is why m_docShareMode
        // is overwritten only further down, when a new window is made.
        if (m_docShareMode == mode) return Complete(done, 0, "");
        // The question is chosen by the mode that runs now, not the one asked for. With pictures
        // running (1) and mode 0 requested, the user is asked to close the pictures for the push
        // stream.
        if (!agreed(m_docShareMode == 1 ? kAskPicturesForPush : kAskPushForPictures)) return Complete(done, 0, "");
        return ShareDocOff([this, alive, mode, done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            // Unlike the other shares, a document share that could not be stopped ends the
            // attempt, and its code and text go to `done`.
            if (code == 0) return StartCoursewareDemo(mode, done);
            Complete(done, code, text);
        });
    }
    // Catches the states not handled above. Past this line nothing is being shared.
    if (share != AV_SHARE_EXIT_OK) return Complete(done, 0, "");

    if (m_pCoursewareWnd) {
        m_pCoursewareWnd->ShowWindow(win::SW_SHOW);
        return Complete(done, 1, "");
    }
    CoursewareMgrWnd* wnd = svc_.wndManager ? IWndManager::GetOrCreate<CoursewareMgrWnd>(svc_.wndManager) : nullptr;
    if (!wnd) {
        VKLOG_ERROR(kTag, "%s", kLogNoWindow);
        return Complete(done, 0, "");
    }
    // The mode has to outlive the window: ShareDoc closes the window first and reads the mode from
    // this member afterwards to choose between pictures and push stream.
    m_docShareMode = mode;
    m_pCoursewareWnd = wnd;
    // Incrementing before use makes the first serial 1, which keeps 0 free to mean "no window".
    const uint64_t serial = ++m_coursewareWndSerial;
    wnd->destroyHandlers += [this, alive, serial] {
        // The serial check keeps the late destruction of an earlier window from clearing the
        // pointer to a newer one. The token covers a window that outlives the manager.
        if (alive.IsValid() && m_coursewareWndSerial == serial) m_pCoursewareWnd = nullptr;
    };
    wnd->SetShareMode(mode == 0);
    const ChatRoomDetail* room = CurRoom();
    bool mayShow = false;
    if (room) {
        const std::string live = LiveAnchorId(*room);
        // With a live anchor in the room only that anchor may start a presentation; without one
        // only the room admin may. Outside a room the button stays disabled.
        mayShow = live.empty() ? room->identity == Member_RoomAdmin : live == SelfId();
    }
    wnd->EnableStartShow(mayShow);
    if (room) wnd->SetListTab(room->dataSource);
    // Both list requests need the pointer and the serial set above: the own list is filled through
    // m_pCoursewareWnd before this call returns, and the room list remembers the serial for its
    // later answer.
    RefreshCoursewareList();
    QuerySecretCoursewareList();
    // The list calls can end in the window's destruction, whose handler clears the member.
    // Comparing first avoids using `wnd` after that.
    if (m_pCoursewareWnd == wnd) wnd->ShowWindow(win::SW_SHOW);
    Complete(done, 1, "");
}

void LiveRoomManager::RefreshCoursewareList() {
    thread_.Check();
    if (!svc_.doc) return;
    // The library answers at once, on this thread.
    svc_.doc->GetDocList([this, alive = alive_.Token()](int code, std::string text, std::vector<WbssDocData*> docs) {
        if (!alive.IsValid()) return;
        if (code == 0) {
            const std::vector<WbssDocInfo*> rows = RowsOf(docs);
            // The list may be refreshed with no window open. The rows are released either way.
            if (m_pCoursewareWnd) m_pCoursewareWnd->SetDocList(rows, kTabOwn);
            ReleaseRows(rows);
            return;
        }
        // A library not set up yet answers so until it is: it is set up now, and the user is not bothered.
        if (!svc_.docNetwork || !svc_.docNetwork->IsInitialized()) return InitializeWbss();
        if (!text.empty()) ToastReply(text);
    });
}

// Asks for the room's documents only when the room's data source provides such a list. The serial
// ties the answer to the window open now; an error text is still shown when that window has
// closed, but rows are dropped.
void LiveRoomManager::QuerySecretCoursewareList() {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || room->dataSource != kRoomListSource || !svc_.chatRoom) return;
    const uint64_t serial = m_pCoursewareWnd ? m_coursewareWndSerial : 0;
    svc_.chatRoom->QuerySecretWebFileList(
        room->roomId, false,
        [this, alive = alive_.Token(), serial](int code, std::string text, std::vector<EtsDocItem*> items) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                if (!text.empty()) ToastReply(text);
                return;
            }
            if (!IsCoursewareWnd(serial)) return;
            const std::vector<WbssDocInfo*> rows = RowsOf(items);
            m_pCoursewareWnd->SetDocList(rows, kTabRoom);
            ReleaseRows(rows);
        });
}

// Passes the items on as they came instead of turning them into rows, and isn't tied to the
// courseware window. `done` runs only on success; a failure is shown as a tip here.
void LiveRoomManager::QuerySecretWebFileList(FileListCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    // The room's media files, for the media share's picker.
    svc_.chatRoom->QuerySecretWebFileList(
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

void LiveRoomManager::UpdateCoursewareButton() {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !m_pMainWnd) return;
    // Any answerType other than 0 disables the button.
    m_pMainWnd->EnableCoursewareButton(room->answerType == 0);
}

// ---- Uploads and deletions ----

void LiveRoomManager::StartUploadCourseware(const std::wstring& path) {
    thread_.Check();
    VKLOG_INFO(kTag, "%s", kLogUploadStart);
    if (!svc_.docNetwork) return;
    // The serial is read here, on the UI thread, because the reports arrive on other threads,
    // where the window members must not be touched.
    const uint64_t serial = m_pCoursewareWnd ? m_coursewareWndSerial : 0;
    ITrd* trd = svc_.trd;
    // Reports come on the file service's threads (refusals at once, on this one).
    svc_.docNetwork->Upload(
        base::WideToUtf8(path), nullptr,
        [this, alive = alive_.Token(), trd, serial](int code, std::string text, int percent, void*) {
            // Without a window at the start there is nothing to show progress in, so the reports
            // are dropped while the upload itself goes on.
            if (serial == 0) return;
            PostWbssResult(
                trd,
                [this, alive, serial, code, text = std::move(text), percent] {
                    // Checked inside the posted task, not before posting, because the window or
                    // the manager may go away while the task waits in the queue.
                    if (alive.IsValid() && IsCoursewareWnd(serial)) OnUploadReport(code, text, percent);
                },
                "StartUploadCourseware");
        });
}

// Needs an open courseware window, which the caller has just checked. Codes 0, 2 and 3 are told
// apart; any other code counts as a failed upload and sets the progress to -1, while a refusal
// sets 100 with the flag false.
void LiveRoomManager::OnUploadReport(int code, const std::string& text, int percent) {
    if (code == kUploadDone) {
        VKLOG_INFO(kTag, kLogUploadDone, code, text.c_str());
        m_pCoursewareWnd->SetUploadProgress(100, true);
        // The list is read again from the library, so the new document appears as the library
        // reports it and no row is added by hand.
        return RefreshCoursewareList();
    }
    if (code == kUploadProgress) return m_pCoursewareWnd->SetUploadProgress(percent, true);
    VKLOG_ERROR(kTag, kLogUploadError, code, text.c_str());
    if (code == kUploadRefused) {
        m_pCoursewareWnd->SetUploadProgress(100, false);
    } else {
        m_pCoursewareWnd->SetUploadProgress(-1, true);
    }
    if (!text.empty()) PopupTip::Show(text, PopupTip::kWarning, kUploadToastMs, nullptr);
}

// Follows the same route as an upload: the serial is taken now, the answer is posted to the UI
// thread, and it is dropped if that window has closed. Success reloads the list; a failure resets
// the current document and shows the library's text, or a fixed one when that is empty.
void LiveRoomManager::DeleteCoursewareFromList(const std::string& docId) {
    thread_.Check();
    if (!svc_.docNetwork) return;
    const uint64_t serial = m_pCoursewareWnd ? m_coursewareWndSerial : 0;
    ITrd* trd = svc_.trd;
    svc_.docNetwork->DeleteFile(docId, [this, alive = alive_.Token(), trd, serial](int code, std::string text) {
        if (serial == 0) return;
        PostWbssResult(
            trd,
            [this, alive, serial, code, text = std::move(text)] {
                if (!alive.IsValid() || !IsCoursewareWnd(serial)) return;
                VKLOG_INFO(kTag, kLogDelete, code, text.c_str());
                if (code == 0) return RefreshCoursewareList();
                m_pCoursewareWnd->SetCurrentDoc(nullptr);
                PopupTip::Show(text.empty() ? std::string(kTextDeleteFailed) : text, PopupTip::kWarning, kToastMs,
                               nullptr);
            },
            "DeleteCoursewareFromList");
    });
}

// ---- Presenting a document ----

void LiveRoomManager::ShareDoc(const std::string& docId) {
    thread_.Check();
    // The flag covers one presentation from the announcement to its end, for documents and the
    // board alike, so a second one can't start between the steps.
    if (m_bBusy) return;
    CloseCoursewareWnd();
    base::WeakToken::Ref alive = alive_.Token();
    ConfirmStopShare(AV_SHARE_DOC_OK, [this, alive, docId](int code, const std::string&) {
        if (!alive.IsValid() || code != 0) return;
        const ChatRoomDetail* room = CurRoom();
        if (!room || !svc_.chatRoom) return;
        // The ids and the mode are copied because the answers come later, when the current room
        // may have changed. A fixed `picture` also matters for failures: OnWebFilePage can set
        // m_docShareMode meanwhile, and the clean-up must close the kind that was opened.
        const std::string roomId = room->roomId;
        const std::string roomName = room->roomName;
        const bool picture = m_docShareMode == 1;
        // Set only after the user has let the running share go, so declining leaves nothing to
        // reset. It is cleared when the platform refuses, when the document is on show, or when a
        // failed presentation's close has been answered.
        m_bBusy = true;
        if (svc_.doc) svc_.doc->Close();
        auto announced = [this, alive, roomId, roomName, docId, picture](int result, const std::string& text) {
            if (!alive.IsValid()) return;
            if (result != 0) {
                m_bBusy = false;
                return ToastReply(text);
            }
            OpenPresentedDoc(roomId, docId, picture);
            if (!svc_.chatRoom) return;
            // Sent without waiting for the document to open. Its failure is only logged, since the
            // presentation doesn't depend on it.
            svc_.chatRoom->ReportWebFilePlayOrShare(roomId, roomName, kReportDoc, docId, [](int reported, std::string) {
                if (reported != 0) VKLOG_ERROR(kTagShareDoc, "%s", kLogReportFailed);
            });
        };
        // Pictures open a web file and the push stream opens a flow. EndFailedPresentation closes
        // them by the same distinction, so the two choices must stay in step.
        if (picture) {
            svc_.chatRoom->OpenWebFile(roomId, docId, announced);
        } else {
            svc_.chatRoom->OpenWebFileFlow(roomId, docId, kFlowDoc, announced);
        }
    });
}

void LiveRoomManager::OpenPresentedDoc(const std::string& roomId, const std::string& docId, bool picture) {
    // Without the library, code 1 is fed into the normal failure route, so the platform's web file
    // or flow is closed again and the busy flag is released there.
    if (!svc_.doc) return OnPresentedDocOpened(roomId, docId, picture, 1, "");
    ITrd* trd = svc_.trd;
    svc_.doc->OpenDocById(docId, !picture,
                          [this, alive = alive_.Token(), trd, roomId, docId, picture](int code, std::string text) {
                              VKLOG_INFO(kTag, kLogOpenDoc, docId.c_str(), code, text.c_str());
                              PostWbssResult(
                                  trd,
                                  [this, alive, roomId, docId, picture, code, text = std::move(text)] {
                                      if (alive.IsValid()) OnPresentedDocOpened(roomId, docId, picture, code, text);
                                  },
                                  "ShareDoc");
                          });
}

void LiveRoomManager::OnPresentedDocOpened(const std::string& roomId, const std::string& docId, bool picture, int code,
                                           const std::string& text) {
    thread_.Check();
    if (code != 0) {
        ToastReply(text);
        return EndFailedPresentation(roomId, docId, picture);
    }
    // The share state is read now because it can have changed while the document was loading.
    const int share = GetShareState();
    if (share == AV_SHARE_DOC_OK) {
        // A document share runs already: it shows this document from now on.
        m_bBusy = false;
        // Page numbers count from 1 and the library's index from 0, so index 4 is shown as page 5.
        // In push-stream mode there is no separate presented page and -1 is passed.
        return ShowDocPage(picture && svc_.doc ? svc_.doc->CurrentIndex() + 1 : -1);
    }
    // Another share has started meanwhile, or there is no audio/video service. The other share is
    // left alone and only the announcement is undone.
    if (share != AV_SHARE_EXIT_OK || !svc_.av) return EndFailedPresentation(roomId, docId, picture);
    svc_.av->OpenShareDoc(CaptureWndHandle(), picture ? 1 : 0,
                          [this, alive = alive_.Token(), roomId, docId, picture](int shared, const std::string&) {
                              if (!alive.IsValid()) return;
                              if (!IsShared(shared)) {
                                  if (svc_.doc) svc_.doc->Close();
                                  return EndFailedPresentation(roomId, docId, picture);
                              }
                              m_bBusy = false;
                              ShowDocPage(picture && svc_.doc ? svc_.doc->CurrentIndex() + 1 : -1);
                          });
}

void LiveRoomManager::EndFailedPresentation(const std::string& roomId, const std::string& docId, bool picture) {
    base::WeakToken::Ref alive = alive_.Token();
    // Takes any result: a close that fails must still release the flag, or no later presentation
    // could start.
    auto freed = [this, alive](int, const std::string&) {
        if (alive.IsValid()) m_bBusy = false;
    };
    // A flow is closed by room alone, so docId is not used on this path and the board passes an
    // empty one.
    if (!picture) return CloseWebFileFlowRetry(roomId, freed);
    if (!svc_.chatRoom) return freed(1, "");
    svc_.chatRoom->CloseWebFile(roomId, docId, [roomId, docId, freed](int code, std::string text) {
        if (code != 0) VKLOG_ERROR(kTag, kLogWebFileCloseFailed, roomId.c_str(), docId.c_str(), code, text.c_str());
        freed(code, text);
    });
}

// Expects an open document or board. The view's size is handed to the library before the page
// numbers are read for the buttons. presentedPage is the presenter's page counted from 1, or -1
// when none applies.
void LiveRoomManager::ShowDocPage(int presentedPage) {
    if (!svc_.doc) return;
    if (BitmapWnd* view = m_pMainWnd ? m_pMainWnd->GetBigView() : nullptr) {
        view->EnableInput(true);
        const toolkit::CRect rc = view->GetWindowRect();
        svc_.doc->SetViewSize(rc.Width(), rc.Height());
    }
    if (m_pMainWnd)
        m_pMainWnd->UpdateDocPageButtons(svc_.doc->CurrentIndex() + 1, presentedPage, svc_.doc->PageCount());
}

// ---- Presenting the blank board ----

void LiveRoomManager::ShareWhiteBoard(ResultCallback done) {
    thread_.Check();
    if (m_bBusy) return;
    CloseCoursewareWnd();
    base::WeakToken::Ref alive = alive_.Token();
    ConfirmStopShare(AV_SHARE_BOARD_OK, [this, alive, done](int code, const std::string&) {
        if (!alive.IsValid()) return;
        if (code != 0) return Complete(done, 0, "");
        const ChatRoomDetail* room = CurRoom();
        if (!room || !svc_.chatRoom) return Complete(done, 1, "");
        const std::string roomId = room->roomId;
        // Closes a document that is still open before the flow is announced, so the board doesn't
        // start on top of it.
        if (svc_.doc) svc_.doc->Close();
        m_bBusy = true;
        svc_.chatRoom->OpenWebFileFlow(
            roomId, "", kFlowBoard, [this, alive, roomId, done](int opened, const std::string& text) {
                if (!alive.IsValid()) return;
                if (opened != 0) {
                    m_bBusy = false;
                    ToastReply(text);
                    return Complete(done, opened, text);
                }
                // A missing library is treated as a board that failed to open, so that the flow
                // just announced gets closed.
                if (!svc_.doc) return OnBoardOpened(roomId, 1, "", done);
                ITrd* trd = svc_.trd;
                svc_.doc->OpenBoard([this, alive, trd, roomId, done](int result, std::string message) {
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

// The flow is already open on the platform when this runs, so each failing branch must go through
// EndFailedPresentation. `done` doesn't wait for that close; the busy flag is cleared only by its
// answer.
void LiveRoomManager::OnBoardOpened(const std::string& roomId, int code, const std::string& text, ResultCallback done) {
    thread_.Check();
    base::WeakToken::Ref alive = alive_.Token();
    if (code != 0) {
        VKLOG_ERROR(kTag, kLogOpenBoard, code, text.c_str());
        ToastReply(text);
        EndFailedPresentation(roomId, "", false);
        return Complete(done, 0, "");
    }
    if (!svc_.av) {
        if (svc_.doc) svc_.doc->Close();
        EndFailedPresentation(roomId, "", false);
        return Complete(done, 1, "");
    }
    svc_.av->OpenShareBoard(CaptureWndHandle(), [this, alive, roomId, done](int shared, const std::string&) {
        if (!alive.IsValid()) return;
        if (IsShared(shared)) {
            ShowDocPage(-1);
            m_bBusy = false;
        } else {
            if (svc_.doc) svc_.doc->Close();
            EndFailedPresentation(roomId, "", false);
        }
        // The same 1 is reported whether or not the audio/video service took the share, so it
        // marks the end of the attempt and not a running board.
        Complete(done, 1, "");
    });
}

// ---- Page turns ----

void LiveRoomManager::DocNextPage(ResultCallback done) {
    thread_.Check();
    TurnDocPage(true, std::move(done));
}

void LiveRoomManager::DocPrevPage(ResultCallback done) {
    thread_.Check();
    TurnDocPage(false, std::move(done));
}

// There are two routes. A watcher, the board and push-stream mode turn the page locally at once. A
// presenter in picture sharing asks the platform first and turns the page only when it agrees.
void LiveRoomManager::TurnDocPage(bool next, ResultCallback done) {
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.doc) return Complete(done, 0, "");
    const int share = GetShareState();
    const bool watching =
        room->identity == Member_Viewer || (room->identity == Member_Anchor && LiveAnchorId(*room) != SelfId());
    if (watching || share == AV_SHARE_BOARD_OK || m_docShareMode == 0) {
        next ? svc_.doc->Next() : svc_.doc->Prev();
        if (m_pMainWnd) {
            // The first number is this user's own page, the second the page the room has on
            // record, so the two can differ while a watcher leafs through the document.
            m_pMainWnd->UpdateDocPageButtons(svc_.doc->CurrentIndex() + 1, room->filePageNo, svc_.doc->PageCount());
        }
        return Complete(done, 0, "");
    }
    // The user presents a document in picture sharing: the platform takes the page first.
    if (share != AV_SHARE_DOC_OK || !svc_.chatRoom) return Complete(done, 0, "");
    // The request is a page counted from 1. At index 4, which is page 5, going forward asks for 4
    // + 2 = 6 and going back for 4 + 0 = 4.
    const int requested = svc_.doc->CurrentIndex() + (next ? 2 : 0);
    svc_.chatRoom->WebFilePageUp(room->roomId, svc_.doc->CurrentDocId(), requested,
                                 [this, alive = alive_.Token(), next, done](int code, const std::string& text) {
                                     if (!alive.IsValid()) return;
                                     // After a refusal the local page stays where it is, which
                                     // keeps the presenter on the page the platform holds.
                                     if (code != 0) {
                                         ToastReply(text);
                                         return Complete(done, 1, "");
                                     }
                                     if (svc_.doc) {
                                         next ? svc_.doc->Next() : svc_.doc->Prev();
                                         // Read after the turn. The user is the presenter here, so
                                         // own page and presented page are the same number.
                                         const int page = svc_.doc->CurrentIndex() + 1;
                                         if (m_pMainWnd)
                                             m_pMainWnd->UpdateDocPageButtons(page, page, svc_.doc->PageCount());
                                     }
                                     Complete(done, 0, "");
                                 });
}

// ---- A viewer's side of picture sharing ----

void LiveRoomManager::OnWebFilePage(const std::string& presenterId, const std::string& docId, int page) {
    thread_.Check();
    // The user's own pages come back from the platform too.
    if (!CurRoom() || docId.empty() || presenterId == SelfId()) return;
    // Records picture mode on the watching side too: OnWebFileDocOpened passes this value on when
    // it opens the share.
    m_docShareMode = 1;
    CloseCoursewareWnd();
    if (!svc_.doc) return;
    ITrd* trd = svc_.trd;
    // Each page notice opens the document again, with the same false flag a presenter uses for
    // pictures. The page is kept with the request and applied once the document has loaded.
    svc_.doc->OpenDocById(docId, false,
                          [this, alive = alive_.Token(), trd, presenterId, page](int code, std::string text) {
                              PostWbssResult(
                                  trd,
                                  [this, alive, presenterId, page, code, text = std::move(text)] {
                                      if (alive.IsValid()) OnWebFileDocOpened(presenterId, page, code, text);
                                  },
                                  "OnWebFilePage");
                          });
}

void LiveRoomManager::OnWebFileDocOpened(const std::string& presenterId, int page, int code, const std::string& text) {
    thread_.Check();
    if (code != 0) return ToastReply(text);
    // The notice counts pages from 1 and Goto from 0, so page 3 becomes Goto(2). This comes before
    // the share is opened or refreshed, so the right page is already up.
    if (svc_.doc) svc_.doc->Goto(page - 1);
    const int share = GetShareState();
    if (share == AV_SHARE_DOC_OK) return ShowDocPage(page);
    // A share of another kind that this client runs is not replaced by the presenter's document.
    if (share != AV_SHARE_EXIT_OK || !svc_.av) return;
    svc_.av->OpenShareDoc(CaptureWndHandle(), m_docShareMode,
                          [this, alive = alive_.Token(), presenterId, page](int shared, const std::string&) {
                              if (!alive.IsValid()) return;
                              if (!IsShared(shared)) {
                                  if (svc_.doc) svc_.doc->Close();
                                  return;
                              }
                              ShowDocPage(page);
                              const ChatRoomDetail* room = CurRoom();
                              if (!room || !svc_.chatRoom || presenterId == SelfId()) return;
                              // Only the client's first successful opening gets here, since later
                              // pages return at the refresh above. The seat moved to the front is
                              // that of the room's current live anchor, and the answer is not
                              // used.
                              svc_.chatRoom->PushFrontVideoSeqAnchor(LiveAnchorId(*room), kPresenterSeat, Connect_Video,
                                                                     false, true, false, [](int, std::string) {});
                          });
}

void LiveRoomManager::OnWebFileClose(const std::string& /*presenterId*/, const std::string& docId) {
    thread_.Check();
    // Only the document this client shows is closed; any other share, or another document, stays.
    if (GetShareState() != AV_SHARE_DOC_OK || !svc_.doc || !svc_.av) return;
    if (docId.empty() || svc_.doc->CurrentDocId() != docId) return;
    // The share is stopped first and the document closed only when that succeeded; after a failure
    // both stay as they are.
    svc_.av->CloseScreenshare([this, alive = alive_.Token()](int code, const std::string&) {
        if (!alive.IsValid() || code != 0) return;
        // Takes back the input that ShowDocPage enabled on the big view.
        if (BitmapWnd* view = m_pMainWnd ? m_pMainWnd->GetBigView() : nullptr) view->EnableInput(false);
        if (svc_.doc) svc_.doc->Close();
    });
}
