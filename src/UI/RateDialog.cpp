// The rating dialog.
#include "UI/RateDialog.h"

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/SStockControls.h"

namespace {

const char kLayout[] = "layout:user_rate_dlg";
const char kContent[] = "content";
const char kTipTab[] = "tip_tab";
const char kAnonymous[] = "isAnonymous";
const char kRateText[] = "rate_text";
const char kBtnCommit[] = "btn_commit";
const char kBtnCancel[] = "btn_cancel";
const char kBtnClose[] = "btn_close";
const char kSlider[] = "rate_slider";
const wchar_t kTooLong[] = L"最多只能输入200字哦~";
constexpr int kMaxScore = 10;
constexpr int kToastMs = 1500;

}  // namespace

RateDialog* RateDialog::Open(IWndManager* registry, win::HWND owner) {
    if (!registry) return nullptr;
    const WndKey key = IWndManager::KeyOf<RateDialog>();
    if (const WndEntry* entry = registry->FindWnd(key)) return dynamic_cast<RateDialog*>(entry->wnd);
    auto* dlg = new RateDialog(owner);
    registry->RegisterWnd(key, WndEntry{key, static_cast<IWnd*>(dlg)});
    return dlg;
}

RateDialog::RateDialog(win::HWND owner)
    : toolkit::SHostDialog(kLayout), owner_(owner), alive_(this, [](RateDialog*) {}) {}

RateDialog::~RateDialog() = default;

int RateDialog::ShowModal(ResultFunc result) {
    result_ = std::move(result);
    if (auto* idle = dynamic_cast<toolkit::IIdleHandler*>(Get<IApp>())) GetMsgLoop()->AddIdleHandler(idle);
    return DoModal(owner_);
}

int RateDialog::DoModal(win::HWND owner) {
    const int code = toolkit::SHostDialog::DoModal(owner);
    if (ResultFunc result = std::move(result_)) result(code, score_, comment_, anonymous_);
    destroyHandlers();
    delete this;
    return code;
}

void RateDialog::Close() {
    if (!alive_) return;
    alive_.reset();
    EndDialog(kClosed);
}

void RateDialog::OnClose() { Close(); }

bool RateDialog::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* slider = FindChildByName2<toolkit::SSliderBar>(kSlider)) {
        slider->SetRange(0, kMaxScore);
        slider->SetValue(0);
    }
    OnScore(0);
    if (auto* content = FindChildByName2<toolkit::SRichEdit>(kContent)) {
        if (content->IsFocused()) FocusNextControl();
        content->SetMaxBuf(kMaxComment);
    }
    return true;
}

void RateDialog::OnScore(int score) {
    if (auto* text = FindChildByName(kRateText)) text->SetWindowText(std::to_wstring(score));
    if (auto* commit = FindChildByName(kBtnCommit)) commit->EnableWindow(score != 0, true);
    if (auto* tab = FindChildByName2<toolkit::STabCtrl>(kTipTab)) tab->SetCurSel(score);
}

void RateDialog::OnCommit() {
    if (!alive_) return;
    if (auto* text = FindChildByName(kRateText)) score_ = base::WideToUtf8(text->GetWindowText());
    if (auto* content = FindChildByName(kContent)) comment_ = base::WideToUtf8(content->GetWindowText());
    if (auto* anonymous = FindChildByName(kAnonymous)) anonymous_ = anonymous->IsChecked();
    alive_.reset();
    EndDialog(kCommitted);
}

bool RateDialog::_HandleEvent(toolkit::EventArgs* evt) {
    const std::string& from = evt->nameFrom;
    if (evt->GetID() == toolkit::EVT_CMD && (from == kBtnClose || from == kBtnCancel)) {
        Close();
        return true;
    }
    if (evt->GetID() == toolkit::EVT_CMD && from == kBtnCommit) {
        OnCommit();
        return true;
    }
    if (evt->GetID() == toolkit::EVT_SLIDER_POS && from == kSlider) {
        OnScore(static_cast<toolkit::EventSliderPos*>(evt)->nPos);
        return true;
    }
    if (evt->GetID() == toolkit::EVT_RE_NOTIFY && from == kContent &&
        static_cast<toolkit::EventRENotify*>(evt)->iNotify == toolkit::EN_MAXTEXT) {
        PopupTip::Show(kTooLong, PopupTip::kNormal, kToastMs, nullptr);
        return true;
    }
    return toolkit::SHostDialog::_HandleEvent(evt);
}
