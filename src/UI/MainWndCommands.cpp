// The main window's commands that do more than forward a click: starting the live, the screen and media pickers
// with the local file dialog, the mic-link and roll-call menus, the organisation picker and taking back all lecturer
// rights.
#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomMicLink.h"
#include "Manager/Room/IRoomOnAir.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/EtsDocItem.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/Org/Company.h"
#include "Service/Org/Employee.h"
#include "Service/Org/IOrg.h"
#include "Service/ProcDetect/IProcDetect.h"
#include "Service/ProcDetect/ProcInfo.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/CallNameDropListWnd.h"
#include "UI/Company/EmployeeViewData.h"
#include "UI/Company/SelectCompanyWnd.h"
#include "UI/ExternalMediaWnd.h"
#include "UI/MainWnd.h"
#include "UI/MediaMgrWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/Small/ShareScreenWnd.h"
#include "base/TextConv.h"
#include "win/FileDialog.h"

namespace {

// Carries out the main window's larger commands, which mostly follow one pattern: check that the
// room allows the action, open a picker beside the button, and act in its callback. Media sharing
// is the longest path, running from the player list through a confirmation to stop current
// sharing, then to a player, the file library or the system file dialog. Start-live and rights
// recovery use guard flags to keep a second request from overlapping the first. Callbacks check
// liveRoom_ or the room again where they need them, because either may have changed while a picker
// or request was open.
const char kVideoKey[] = "video";
const char kVideoName[] = "播放视频";
const char kVideoIcon[] = "main_share_media_video:16";
// Win32 reads this as pairs of label and pattern, each ended by a null, with an extra null after
// the last pair. The written \0 ends the pattern and the literal's own terminator supplies the
// extra one, so a new pair must keep that ending.
const wchar_t kMediaFilter[] = L"多媒体文件\0*.mp3;*.mp4;*.rmvb;*.mkv;*.wmv;*.flv;*.avi;*.vob;*.webm\0";
const char kRecoveryAsk[] = "确定一键回收讲师权限吗？";
const char kRecoveryTitle[] = "回收权限";
constexpr int kMediaListKind = 9;
// Sizes both the buffer and nMaxFile, and counts the terminating null, so the longest path is 254
// characters. The dialog call fails for a longer one and nothing is shared.
constexpr int kPathLimit = 255;
constexpr int kStopForVideo = 32;
constexpr int kStopForPlayer = 64;
constexpr int kAudioOnly = 1;
constexpr int kSecretMedia = 2;
constexpr int kToastMs = 1500;
constexpr int kBoxCancel = 2;
constexpr int kListPage = 1;
constexpr int kListSize = 1000;

void Ignore(int, const std::string&) {}

}  // namespace

// Control rectangles are relative to the window, so the window's origin is added: a control at
// left 50 in a window at left 300 gives 350. The pickers are placed with the result.
toolkit::CRect MainWnd::ScreenRect(toolkit::SWindow* control) const {
    toolkit::CRect rc = control->GetWindowRect();
    const toolkit::CRect wnd = GetNativeWindowRect();
    rc.OffsetRect(wnd.left, wnd.top);
    return rc;
}

// ---- Start the live ----

void MainWnd::OnBtnStartLive() {
    if (guards_[kGuardStartLive] || !liveRoom_) return;
    guards_[kGuardStartLive] = true;
    toolkit::SWindow* text = Ctl("text_start2");
    toolkit::SWindow* button = Ctl("btn_start2");
    // Visibility is recorded before the controls are hidden, so a failed start can restore what
    // was showing instead of revealing something that was already hidden.
    startTextWasVisible_ = text && text->IsVisible();
    startButtonWasVisible_ = button && button->IsVisible();
    for (const char* name : {"text_start2", "btn_start2", "btn_license_detail_school", "btn_license_detail_tessera"}) {
        Show(name, false);
    }
    liveRoom_->OnAir().StartOnLive(enterParam_, WhileOpen([this](int code, const std::string&) {
                                       // Lowered on success and failure alike, otherwise the
                                       // button would stay dead after the first attempt.
                                       guards_[kGuardStartLive] = false;
                                       if (code == 0) return ShowQueAnchorButton(true);
                                       ChatRoomDetail* room = CurRoom();
                                       // The start controls come back only while the room has no
                                       // presenter; if someone holds that place by now, they stay
                                       // hidden.
                                       if (!room || !room->liveAnchor.userId.empty()) return;
                                       Show("text_start2", startTextWasVisible_);
                                       Show("btn_start2", startButtonWasVisible_);
                                       // The conditions exclude each other, so at most one of the
                                       // two licence buttons appears: a room with both flags set
                                       // gets only the second.
                                       Show("btn_license_detail_school", room->isSchoolLive && !room->isTesseraApp);
                                       Show("btn_license_detail_tessera", room->isTesseraApp);
                                   }));
}

// ---- Screen and media pickers ----

void MainWnd::OnBtnShareScreen(toolkit::SWindow* button) {
    if (CheckLiveAnswerBlocking(CurRoom(), "屏幕分享", GetHwnd()) || !registry_) return;
    auto* picker = IWndManager::GetOrCreate<ShareScreenWnd>(registry_);
    if (!picker) return;
    const toolkit::CRect rc = ScreenRect(button);
    // The popup hangs from the button's lower edge, starting 40 pixels left of its right side: a
    // right edge at 900 gives x = 860.
    picker->ShowAt(rc.right - 40, rc.bottom, WhileOpen([this](int kind) {
                       if (!liveRoom_) return;
                       if (kind == 0) liveRoom_->Shares().ShareDesktop();
                       if (kind == 1) liveRoom_->Shares().ShareWnd();
                       if (kind == 2) liveRoom_->Shares().ShareRegion();
                   }));
}

void MainWnd::OnBtnShareMedia(toolkit::SWindow* button) {
    ChatRoomDetail* room = CurRoom();
    if (CheckLiveAnswerBlocking(room, "多媒体", GetHwnd()) || !registry_) return;
    std::vector<ProcInfo*> entries = procDetect_ ? procDetect_->GetInstalledPlayers() : std::vector<ProcInfo*>();
    // An audio-only room is offered just the detected players. Otherwise, and also when there is
    // no room, the video entry is put first.
    if (!room || room->liveMode != kAudioOnly) {
        entries.insert(entries.begin(), new ProcInfo(kVideoKey, kVideoName, kVideoIcon, nullptr));
    }
    if (auto* list = IWndManager::GetOrCreate<ExternalMediaWnd>(registry_)) {
        const toolkit::CRect rc = ScreenRect(button);
        list->Show(entries, kMediaListKind, rc.right - 40, rc.bottom,
                   WhileOpen([this](ProcInfo* entry) { OnMediaChoice(entry->exeName, entry->path); }));
    }
    // This function owns a reference on the detected players as well as on the video entry it
    // created, and drops them here whether or not the list window opened.
    for (ProcInfo* e : entries) e->Release();
}

// The key separates the built-in video entry from a detected player, for which path names the
// program to share. Either way, sharing goes ahead only if ConfirmStopShare answers 0.
void MainWnd::OnMediaChoice(const std::string& key, const std::string& path) {
    if (!liveRoom_) return;
    if (key != kVideoKey) {
        liveRoom_->Shares().ConfirmStopShare(kStopForPlayer, WhileOpen([this, path](int code, const std::string&) {
                                                 if (code == 0 && liveRoom_)
                                                     liveRoom_->Shares().ShareMediaProcess(path);
                                             }));
        return;
    }
    liveRoom_->Shares().ConfirmStopShare(kStopForVideo, WhileOpen([this](int code, const std::string&) {
                                             if (code != 0) return;
                                             ChatRoomDetail* room = CurRoom();
                                             // Only a room with the secret data source uses the
                                             // library. Other rooms, and a missing window
                                             // registry, fall back to the local file dialog.
                                             if (!room || room->dataSource != kSecretMedia || !registry_) {
                                                 OpenMediaFileDialog();
                                                 return;
                                             }
                                             OpenMediaLibrary();
                                         }));
}

void MainWnd::OpenMediaLibrary() {
    MediaMgrWnd* library = MediaMgrWnd::Open(registry_, GetHwnd());
    if (!library) return;
    // Open may return the window already known here; the destroy handler is added only for a new
    // one, so handlers do not pile up on repeated opening.
    if (library != mediaMgr_) {
        mediaMgr_ = library;
        library->destroyHandlers += WhileOpen([this, library] {
            // The comparison keeps the end of an old library window from clearing the pointer to a
            // newer one.
            if (mediaMgr_ == library) mediaMgr_ = nullptr;
        });
    }
    liveRoom_->Courseware().QuerySecretWebFileList(
        WhileOpen([this, library](int code, const std::string&, const std::vector<EtsDocItem*>& files) {
            // The pointer is compared before it is used: once the window is destroyed mediaMgr_ no
            // longer equals it, and a late file list is dropped instead of reaching a dead window.
            if (code == 0 && mediaMgr_ == library) library->SetDocs(files);
        }));
    library->Show(WhileOpen([this, library](int action, const std::string&, const std::string& address) {
        library->CloseLater();
        // Choosing a local file moves on to the system dialog; any other action shares the address
        // the library passed.
        if (action == MediaMgrWnd::kLocalFile) {
            OpenMediaFileDialog();
        } else if (liveRoom_) {
            liveRoom_->Shares().ShareMediaFile(address);
        }
    }));
}

void MainWnd::OpenMediaFileDialog() {
    // Zeroed because the dialog takes the buffer's initial content as the suggested file name.
    wchar_t path[kPathLimit] = {};
    win::OPENFILENAMEW ofn;
    ofn.hwndOwner = GetHwnd();
    ofn.lpstrFilter = kMediaFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = kPathLimit;
    // OFN_NOCHANGEDIR matters beyond the dialog: without it, browsing could change the process's
    // current directory and with it the meaning of relative paths.
    ofn.Flags = win::OFN_PATHMUSTEXIST | win::OFN_FILEMUSTEXIST | win::OFN_NOCHANGEDIR | win::OFN_EXPLORER;
    // A cancelled dialog and an error both return false, so mediaEnded_ and the current share are
    // left untouched.
    if (!win::GetOpenFileNameW(&ofn)) return;
    mediaEnded_ = false;
    if (liveRoom_) liveRoom_->Shares().ShareMediaFile(base::WideToUtf8(path));
}

// ---- Mic-link and roll-call menus ----

void MainWnd::OnBtnCallName(toolkit::SWindow* button, bool anchorMenu) {
    if (!liveRoom_ || liveRoom_->CheckGroupDiscussBlocking()) return;
    if (CheckLiveAnswerBlocking(CurRoom(), "连麦", GetHwnd()) || !registry_) return;
    auto* menu = IWndManager::GetOrCreate<CallNameDropListWnd>(registry_);
    if (!menu) return;
    const toolkit::CRect rc = ScreenRect(button);
    // One handler serves both menu forms below, so an index must mean the same in each: 0 opens
    // the hand-up window, 1 starts a roll call and 2 a random call.
    auto choice = WhileOpen([this](int index) {
        // A discussion may have started while the menu was open.
        if (!liveRoom_ || liveRoom_->CheckGroupDiscussBlocking()) return;
        if (index == 0) liveRoom_->MicLink().OpenGuestHandupWnd();
        if (index == 1) liveRoom_->MicLink().AnchorRollCall();
        if (index == 2) liveRoom_->MicLink().AnchorRandCall();
    });
    if (anchorMenu) {
        menu->ShowWithRaiseHand(rc.right - 40, rc.bottom, choice);
    } else {
        menu->Show(rc.right - 40, rc.bottom, choice);
    }
}

// ---- Organisation picker ----

void MainWnd::OnBtnSelectCompany(toolkit::SWindow* button) {
    if (!org_ || !registry_) return;
    const Employee* current = org_->GetCurEmployee();
    const std::string userName = session_ ? session_->GetPersonInfo().userName : std::string();
    const std::string account = session_ ? session_->GetUserInfo().account : std::string();
    std::vector<EmployeeViewData*> rows;
    for (Employee* e : org_->GetEmployeeList()) {
        auto* row = new EmployeeViewData;
        // An employee without a company still gets a row, but OnCompanyChosen skips such employees
        // when it looks for the match.
        if (const Company* c = e->GetCompany()) {
            row->enterpriseId = c->enterpriseId;
            row->enterpriseName = c->enterpriseName;
        }
        row->userName = userName;
        row->userId = account;
        // Compares pointers, not ids, so it depends on GetCurEmployee returning one of the objects
        // in the employee list.
        row->isCurrent = e == current;
        rows.push_back(row);
    }
    if (SelectCompanyWnd* picker = SelectCompanyWnd::Open(registry_, GetHwnd())) {
        const toolkit::CRect wnd = GetNativeWindowRect();
        const toolkit::CRect rc = button->GetWindowRect();
        picker->Show(rows, wnd.left + rc.left, wnd.top + rc.bottom + 1,
                     WhileOpen([this](EmployeeViewData* row) { OnCompanyChosen(row); }));
    }
    for (EmployeeViewData* r : rows) r->Release();
}

// The row carries only ids and names, so the employee is found again by enterprise id in the
// current list. The first match is used, and a choice no longer listed does nothing.
void MainWnd::OnCompanyChosen(EmployeeViewData* row) {
    if (!org_ || !row) return;
    for (Employee* e : org_->GetEmployeeList()) {
        const Company* c = e->GetCompany();
        if (!c || c->enterpriseId != row->enterpriseId) continue;
        e->AddRef();
        org_->EnterpriseIsActive(e, WhileOpen([this, e](int code, const std::string&) {
                                     e->Release();
                                     if (code != 0 || !liveRoom_) return;
                                     // The user information is updated before the live list is
                                     // requested, and neither happens if the switch was refused.
                                     liveRoom_->UpdateUserInfo();
                                     liveRoom_->Entry().ShowLiveList(kListPage, kListSize, Ignore);
                                 }));
        return;
    }
}

// ---- Taking back all lecturer rights ----

void MainWnd::OnBtnRecoveryAuth() {
    if (guards_[kGuardLecturerAuth]) return;
    if (MyMsgBox::Show(GetDialogOwner(), base::Utf8ToWide(kRecoveryAsk), base::Utf8ToWide(kRecoveryTitle), 1) ==
        kBoxCancel) {
        return;
    }
    ChatRoomDetail* room = CurRoom();
    // The guard and room are tested after the question as well, because window messages still run
    // while a modal box is open and another rights request may have begun meanwhile.
    if (!room || !chatRoom_ || guards_[kGuardLecturerAuth]) return;
    guards_[kGuardLecturerAuth] = true;
    // Empty ids with status 0 address the room as a whole, not one lecturer; on success each row
    // in the list is set to 0 to match, without querying the lecturers again.
    chatRoom_->AuthorizeLecturer(room->roomId, "", "", 0, WhileOpen([this](int code, std::string text) {
                                     guards_[kGuardLecturerAuth] = false;
                                     if (code != 0) {
                                         PopupTip::Show(text, PopupTip::kWarning, kToastMs, GetDialogOwner());
                                         return;
                                     }
                                     if (lecturers_) {
                                         for (int i = 0; i < lecturers_->getCount(); ++i) {
                                             lecturers_->GetItem(i)->status = 0;
                                         }
                                         lecturers_->notifyDataSetChanged();
                                     }
                                     if (liveRoom_) liveRoom_->RefreshAcl();
                                 }));
}
