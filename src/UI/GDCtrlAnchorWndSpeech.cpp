// The presenter's group-control panel: the speech stage's rows (requests and speakers), their approval and stop.
#include <algorithm>

#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/RecycledRows.h"
#include "base/RefHeld.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"

namespace {

constexpr char kGroupText[] = "来自%s组";
constexpr char kRowBusy[] = "正在操作中，请稍候再试";
constexpr char kApproved[] = "审核成功";
constexpr char kApproveFailed[] = "审核失败";
constexpr char kStopped[] = "结束成功";
constexpr char kStopFailed[] = "结束失败";
constexpr wchar_t kStopQuestion[] = L"确定结束语音连麦？";
constexpr wchar_t kStopTitle[] = L"小组发言";
constexpr unsigned kTwoButtons = 1;
constexpr int kYes = 1;
constexpr int kRowToastMs = 1500;

constexpr char kAllow[] = "btn_allow";
constexpr char kStop[] = "btn_stop";

// The elapsed time since `startTime` on the wall clock, as "m:ss" (negative values as computed).
std::string Elapsed(int64_t startTime) {
    const int64_t seconds = win::WallMs() / 1000 - startTime;
    return base::StrFormat("%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}

void SetText(toolkit::SWindow* scope, const char* name, const std::string& utf8) {
    if (toolkit::SWindow* w = scope->FindChildByName(name)) w->SetWindowText(base::Utf8ToWide(utf8));
}

// Toasts the answer to a row's action: `ok` for code 0, else the server's message or `failed`.
void ToastResult(int code, const std::string& message, const char* ok, const char* failed) {
    if (code == 0) {
        PopupTip::Show(std::string(ok), PopupTip::kNormal, kRowToastMs, nullptr);
        return;
    }
    PopupTip::Show(message.empty() ? std::string(failed) : message, PopupTip::kWarning, kRowToastMs, nullptr);
}

}  // namespace

bool GDCtrlAnchorWnd::CompareSpeechItems(const SpeechViewerData* a, const SpeechViewerData* b) {
    if (a->speaking != b->speaking) return a->speaking;
    return a->startTime > b->startTime;
}

void GDCtrlAnchorWnd::SetSpeechList(const std::vector<ViewerSpeechInfo*>& list) {
    if (!speechAdapter_) return;
    std::vector<SpeechViewerData*> rows;
    for (const ViewerSpeechInfo* info : list) {
        if (!info) continue;
        auto* row = new SpeechViewerData;
        row->viewerId = info->viewerId;
        row->userName = info->userName;
        row->userPhoto = info->userPhoto;
        row->teamId = info->teamId;
        row->teamSeq = info->teamSeq;
        row->groupText = base::StrFormat(kGroupText, info->teamSeq.c_str());
        row->speaking = info->requestState == 0;
        row->startTime = info->startTime;
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), CompareSpeechItems);
    // The old rows leave their windows before they go: a window never points at a row that may be freed, and a late
    // answer of an old row paints nothing.
    recycledrows::DetachAll(speechAdapter_->Items());
    speechAdapter_->SetData(rows);
    for (SpeechViewerData* row : rows) row->Release();
}

void GDCtrlAnchorWnd::FillSpeechItem(SpeechViewerData* data, toolkit::SWindow* row) {
    recycledrows::Bind(data, row);
    toolkit::SWindow* allow = row->FindChildByName(kAllow);
    toolkit::SWindow* stop = row->FindChildByName(kStop);
    // First binding of this window: the one destroy handler and the buttons' one click handler each.
    if (allow && allow->GetUserData() == 0) {
        recycledrows::PartOnDestroy<SpeechViewerData>(row);
        allow->SubscribeEvent(toolkit::EVT_CMD, [this, row](toolkit::EventArgs*) {
            if (auto* shown = recycledrows::Shown<SpeechViewerData>(row)) OnAllowSpeech(shown);
            return true;
        });
        if (stop) {
            stop->SubscribeEvent(toolkit::EVT_CMD, [this, row](toolkit::EventArgs*) {
                if (auto* shown = recycledrows::Shown<SpeechViewerData>(row)) OnStopSpeech(shown);
                return true;
            });
        }
    }
    if (allow) allow->SetUserData(reinterpret_cast<uintptr_t>(data));
    if (stop) stop->SetUserData(reinterpret_cast<uintptr_t>(data));
    UpdateSpeechItem(data);
}

void GDCtrlAnchorWnd::UpdateSpeechItem(SpeechViewerData* data) {
    toolkit::SWindow* row = data->itemWnd;
    if (!row) return;
    SetText(row, "item_id", data->viewerId);
    toolkit::SWindow* loading = row->FindChildByName("group_loading");
    auto* avatar = row->FindChildByName2<toolkit::MyImageMaskWnd>("avatar");
    // A recycled row window shows the default picture until this row's own one is there.
    if (avatar && data->localPhoto.empty()) avatar->ShowDefaultImage();
    if (!data->localPhoto.empty()) {
        if (loading) loading->SetVisible(false, true);
        if (avatar) avatar->SetImage(base::Utf8ToWide(data->localPhoto));
    } else if (data->userPhoto.empty()) {
        if (loading) loading->SetVisible(false, true);
    } else if (onDownloadAvatar_) {
        // A recycled row window may have hidden the animation for the row it showed before.
        if (loading) loading->SetVisible(true, true);
        // The row stays alive until the answer; it paints only a window that still shows it.
        std::shared_ptr<SpeechViewerData> held = base::SharedRef(data);
        std::weak_ptr<char> alive = alive_;
        onDownloadAvatar_(data->userPhoto, [this, held, alive](bool ok, std::string path) {
            if (!ok) return;
            held->localPhoto = std::move(path);
            if (!alive.expired() && held->itemWnd) UpdateSpeechItem(held.get());
        });
    }
    if (data->speaking) SetText(row, "pass_time", Elapsed(data->startTime));
    SetText(row, "name", data->userName);
    SetText(row, "desc", data->groupText);
    if (auto* pages = row->FindChildByName2<toolkit::STabCtrl>("switch_ctrl")) pages->SetCurSel(data->speaking ? 1 : 0);
}

void GDCtrlAnchorWnd::OnSpeechTimer() {
    if (!speechAdapter_) return;
    for (SpeechViewerData* row : speechAdapter_->Items())
        if (row->itemWnd && row->speaking) UpdateSpeechItem(row);
}

void GDCtrlAnchorWnd::OnAllowSpeech(SpeechViewerData* data) {
    if (data->busy) {
        PopupTip::Show(std::string(kRowBusy), PopupTip::kNormal, kRowToastMs, nullptr);
        return;
    }
    if (!onApproveSpeech_) return;
    std::shared_ptr<SpeechViewerData> held = base::SharedRef(data);
    data->busy = true;
    ApproveSpeechFunc approve = onApproveSpeech_;
    approve(data->teamId, data->viewerId, data->teamSeq, [held](int code, std::string message) {
        held->busy = false;
        ToastResult(code, message, kApproved, kApproveFailed);
    });
}

void GDCtrlAnchorWnd::OnStopSpeech(SpeechViewerData* data) {
    if (data->busy) {
        PopupTip::Show(std::string(kRowBusy), PopupTip::kNormal, kRowToastMs, nullptr);
        return;
    }
    // The question runs a modal loop in which the list may be replaced: the row is held through it.
    std::shared_ptr<SpeechViewerData> held = base::SharedRef(data);
    std::weak_ptr<char> alive = alive_;
    const int answer = MyMsgBox::Show(GetHwnd(), kStopQuestion, kStopTitle, kTwoButtons);
    // The panel may have been closed while the question was shown.
    if (answer != kYes || alive.expired() || !onStopSpeech_) return;
    held->busy = true;
    StopSpeechFunc stop = onStopSpeech_;
    stop(held->viewerId, [held](int code, std::string message) {
        held->busy = false;
        ToastResult(code, message, kStopped, kStopFailed);
    });
}
