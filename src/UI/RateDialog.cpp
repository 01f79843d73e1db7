// The rating dialog.
#include "UI/RateDialog.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/SStockControls.h"

namespace {

// Runs a modal dialog that collects a score, a comment and an anonymity choice. The slider drives
// the score label, the tip page and the commit button, and committing reads the values back from
// the controls. Commit and close share one flag, so the modal run is ended once. After the run the
// result callback gets the values and the object deletes itself.
const char kLayout[] = "layout:user_rate_dlg";
const char kContent[] = "content";
const char kTipTab[] = "tip_tab";
const char kAnonymous[] = "isAnonymous";
const char kRateText[] = "rate_text";
const char kBtnCommit[] = "btn_commit";
const char kBtnCancel[] = "btn_cancel";
const char kSlider[] = "rate_slider";
const wchar_t kTooLong[] = L"最多只能输入200字哦~";
constexpr int kMaxScore = 10;
constexpr int kToastMs = 1500;

}  // namespace

// The window itself is created only by the modal run, which also deletes the object. A dialog that
// is never run is not freed here.
RateDialog* RateDialog::CreateWnd(win::HWND owner) { return new RateDialog(owner); }

RateDialog::RateDialog(win::HWND owner) : RoomPopupOf<toolkit::SHostDialog>(kLayout), owner_(owner) {
    OnCommand(kBtnCancel, [this] { Close(); });
    OnCommand(kBtnCommit, [this] { OnCommit(); });
}

RateDialog::~RateDialog() = default;

int RateDialog::ShowModal(ResultFunc result) {
    result_ = std::move(result);
    // The application's idle work joins this dialog's message loop. The cast yields null both when
    // the service is missing and when it is no idle handler, and then nothing is added.
    if (auto* idle = dynamic_cast<toolkit::IIdleHandler*>(Get<IApp>())) GetMsgLoop()->AddIdleHandler(idle);
    return DoModal(owner_);
}

int RateDialog::DoModal(win::HWND owner) {
    const int code = toolkit::SHostDialog::DoModal(owner);
    // The callback runs while the object still exists, since it is given the members. After
    // `delete this` only the local `code` may be used, and the caller must not touch its pointer
    // once the call returns.
    if (ResultFunc result = std::move(result_)) result(code, score_, comment_, anonymous_);
    destroyHandlers();
    delete this;
    return code;
}

void RateDialog::Close() {
    // The flag is shared with OnCommit, so a close that arrives after a commit cannot end the run
    // a second time.
    if (ended_) return;
    ended_ = true;
    // WM_CLOSE ends the modal run with kClosed.
    RoomPopupOf<toolkit::SHostDialog>::Close();
}

bool RateDialog::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                      win::LRESULT& result) {
    // DoModal still reads the members after the window is gone and then deletes the object, so
    // handling the destruction must not free it.
    if (msg == win::WM_DESTROY) {
        toolkit::SHostDialog::OnDestroy();
        result = 0;
        return true;
    }
    return RoomPopupOf<toolkit::SHostDialog>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void RateDialog::OnFinalMessage(win::HWND hwnd) { toolkit::SHostDialog::OnFinalMessage(hwnd); }

bool RateDialog::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* slider = FindChildByName2<toolkit::SSliderBar>(kSlider)) {
        slider->SetRange(0, kMaxScore);
        slider->SetValue(0);
    }
    // Called directly so that label, tip page and disabled commit button match the starting score
    // without relying on a slider event.
    OnScore(0);
    if (auto* content = FindChildByName2<toolkit::SRichEdit>(kContent)) {
        if (content->IsFocused()) FocusNextControl();
        content->SetMaxBuf(kMaxComment);
    }
    return true;
}

// A score of 0 means not rated yet and keeps commit disabled. The score is also the index of the
// tip page, so the tab needs a page for each value from 0 to 10.
void RateDialog::OnScore(int score) {
    if (auto* text = FindChildByName(kRateText)) text->SetWindowText(std::to_wstring(score));
    if (auto* commit = FindChildByName(kBtnCommit)) commit->EnableWindow(score != 0, true);
    if (auto* tab = FindChildByName2<toolkit::STabCtrl>(kTipTab)) tab->SetCurSel(score);
}

void RateDialog::OnCommit() {
    if (ended_) return;
    // The score is taken from the label OnScore wrote, so it is text from "1" to "10". These
    // members are filled only here; after a cancel the callback gets them as they were.
    if (auto* text = FindChildByName(kRateText)) score_ = base::WideToUtf8(text->GetWindowText());
    if (auto* content = FindChildByName(kContent)) comment_ = base::WideToUtf8(content->GetWindowText());
    if (auto* anonymous = FindChildByName(kAnonymous)) anonymous_ = anonymous->IsChecked();
    ended_ = true;
    EndDialog(kCommitted);
}

bool RateDialog::_HandleEvent(toolkit::EventArgs* evt) {
    const std::string& from = evt->nameFrom;
    // The event id is checked before the cast, because only that id guarantees the event's type.
    // Events not matched here go on to the base class.
    if (evt->GetID() == toolkit::EVT_SLIDER_POS && from == kSlider) {
        OnScore(static_cast<toolkit::EventSliderPos*>(evt)->nPos);
        return true;
    }
    if (evt->GetID() == toolkit::EVT_RE_NOTIFY && from == kContent &&
        static_cast<toolkit::EventRENotify*>(evt)->iNotify == toolkit::EN_MAXTEXT) {
        PopupTip::Show(kTooLong, PopupTip::kNormal, kToastMs, nullptr);
        return true;
    }
    return RoomPopupOf<toolkit::SHostDialog>::_HandleEvent(evt);
}
