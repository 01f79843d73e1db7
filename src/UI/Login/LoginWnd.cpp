// The login window.
#include "UI/Login/LoginWnd.h"

#include <cstdio>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SStockControls.h"
#include "win/Ime.h"
#include "win/WindowState.h"

namespace {

// Shows one of three pages in a single window and reports what the user does there through stored
// functions. Each page call stores its caller's function, and those for the update, download and
// identity pages also set mode_. Control events arrive in _HandleEvent and are passed on by
// control name, while a click on close ends in DecideClose, which picks the function to call from
// checking_ and mode_. Controls are looked up by name at each use, and a missing one is skipped.
// Work that answers later holds a token of alive_, except the countdown timer, which is killed
// when the window is destroyed.
const char kLayout[] = "layout:login";
const char kVer[] = "ver";
const char kCompanyName[] = "company_name";
const char kSettingTitle[] = "setting_title";
const char kCompanyLogo[] = "company_logo";
const char kBtnClose[] = "btn_close";
const char kTabMain[] = "tab.main";
const char kEditAccount[] = "edit.account";
const char kTabPassword[] = "tab_password";
const char kEditPwd[] = "edit.pwd";
const char kEditCode[] = "edit.verificationcode";
const char kBtnCode[] = "btn_verificationCode";
const char kCountdown[] = "static_verificationCode_countdown";
const char kChkRemember[] = "btn.chk.rcdpsw";
const char kBtnToCode[] = "btn.switch.verificationcode";
const char kBtnToPassword[] = "btn.switch.password";
const char kBtnLogin[] = "btn.login";
const char kGifLoading[] = "gif_loading";
const char kUpdateVer[] = "updatetip.ver";
const char kUpdateDesc[] = "updatetip.desc";
const char kTabUpdateWnd[] = "tab.updatewnd";
const char kProgress[] = "download.progress";
const char kProgressValue[] = "progress.value";
const char kTabUpdateProgress[] = "tab.updateprogress";
const char kBtnUpdate[] = "btn.update";
const char kBtnReupdate[] = "btn.reupdate";
const char kIdentityList[] = "cbv_sel_company";
const char kBtnSaveIdentity[] = "btn_setting_save";
const char kItemId[] = "item_id";
const char kItemName[] = "company_name";
const char kItemCheck[] = "sel_check";

const wchar_t kCueAccount[] = L"手机号或邮箱";
const wchar_t kCuePhone[] = L"手机号";
const char kVersionPrefix[] = "版本";
const char kProductName[] = "Velkan互动直播";
const char kUpdateHeadlineTail[] = "版本已提供更新下载";
const char kUpdateDescPrefix[] = "此版本提供以下改善:\n";
const char kWrongPhone[] = "请输入正确的手机号";
const char kCodeAppId[] = "appId";
const char kCodeDevice[] = "Quibra";
constexpr int kPageUpdate = 0;
constexpr int kPageLogin = 1;
constexpr int kPageSetting = 2;
constexpr size_t kPhoneLength = 11;
constexpr int kToastMs = 1500;
constexpr unsigned kAnimateMs = 200;
constexpr int kCountdownIntervalMs = 1000;

// The version up to its third "." ("5.3.4.138" gives "5.3.4"); empty with fewer than three dots.
std::string ShortVersion(const std::string& version) {
    size_t at = std::string::npos;
    for (int i = 0; i < 3; ++i) {
        at = version.find('.', at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) return std::string();
    }
    return version.substr(0, at);
}

std::string CountdownText(int seconds) {
    // The longest int takes 11 characters, so with the "s" and the terminator 13 of the 16 bytes
    // are used at most.
    char text[16];
    std::snprintf(text, sizeof(text), "%ds", seconds);
    return text;
}

// Takes the result of Ctl directly: a null pointer or a control that is no tab fails the cast, and
// nothing happens.
void SetPage(toolkit::SWindow* tab, int page) {
    if (auto* t = dynamic_cast<toolkit::STabCtrl*>(tab)) t->SetCurSel(page);
}

}  // namespace

LoginWnd::LoginWnd() : WndBase(kLayout) {}

LoginWnd* LoginWnd::CreateWnd() {
    auto* wnd = new LoginWnd;
    if (!wnd->Create(nullptr)) {
        // A window that could not be made got its final message, which deleted the object.
        return nullptr;
    }
    // Sent, not posted, so the texts and the first page are set before the window is centred and
    // becomes visible.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    wnd->CenterWindow();
    wnd->AnimateHostWindow(kAnimateMs, toolkit::AW_CENTER);
    wnd->SetWindowTitle(kWindowText);
    return wnd;
}

bool LoginWnd::OnInitDialog(win::HWND, win::LPARAM) {
    // Any of these services may be null. The code that uses them later tests the pointer first.
    timer_ = Get<ITimer>();
    trd_ = Get<ITrd>();
    session_ = Get<IUserSession>();

    if (auto* account = Ctl(kEditAccount)) account->SetAttribute(L"cueText", kCueAccount, false);

    // Fills one row of the identity list. The check mark mirrors entry->flag, so whoever changes
    // the flag must also notify the adapter, as OnSelectionChanged does.
    identities_ = std::make_shared<ItemDataProvider<DomainInfo>>([](int, DomainInfo* entry, toolkit::SWindow* row) {
        if (auto* w = row->FindChildByName(kItemId)) w->SetWindowText(base::Utf8ToWide(entry->appId));
        if (auto* w = row->FindChildByName(kItemName)) w->SetWindowText(base::Utf8ToWide(entry->appName));
        if (auto* w = row->FindChildByName(kItemCheck)) w->SetVisible(entry->flag, true);
    });
    if (auto* list = FindChildByName2<toolkit::SListView>(kIdentityList)) list->SetAdapter(identities_);

    if (auto* w = Ctl(kSettingTitle)) w->SetVisible(false, true);
    std::string version;
    if (IApp* app = Get<IApp>()) version = app->GetVersion();
    if (auto* w = Ctl(kVer)) w->SetWindowText(base::Utf8ToWide(kVersionPrefix + ShortVersion(version)));
    // The login page is in front, but mode_ is still kModeNew, so a close at this stage goes to
    // checkingClose_ and not to login_.
    SetPage(Ctl(kTabMain), kPageLogin);
    // No input method composes text in this window.
    win::ImmAssociateContext(GetHwnd(), nullptr);
    if (auto* w = Ctl(kCompanyName)) w->SetWindowText(base::Utf8ToWide(kProductName));
    if (auto* w = Ctl(kCompanyLogo)) w->SetVisible(false, true);
    // Stays disabled until UpdateCodeButton finds mode_ at kModeLogin.
    if (auto* w = Ctl(kBtnCode)) w->EnableWindow(false, true);
    return true;
}

// ---- Operations of the login manager and the automatic update ----

void LoginWnd::Init(const std::string& account, const std::string& password, int flags, LoginFunc login) {
    // mode_ is left as it is here. It becomes kModeLogin in SetChecking(false) or OnSaveIdentity.
    login_ = std::move(login);
    EnableInputs(true);
    SetPage(Ctl(kTabMain), kPageLogin);
    ShowWindow(win::SW_SHOW);
    if (!account.empty()) {
        // The order matters: the account goes in first, then the password, then the box. If the
        // new account text raises EN_UPDATE, OnAccountChanged empties the password and unchecks
        // the box, which would wipe values set earlier.
        if (auto* w = Ctl(kEditAccount)) w->SetWindowText(base::Utf8ToWide(account));
        if (auto* w = Ctl(kEditPwd)) w->SetWindowText(base::Utf8ToWide(password));
        if (auto* w = Ctl(kChkRemember)) w->SetCheck((flags & 1) != 0);
    } else if (flags & 2) {
        if (auto* w = Ctl(kEditPwd)) w->SetWindowText(L"");
    }
    // Focus goes to the first of the two edits that is empty. When both are filled it stays where
    // it was.
    toolkit::SWindow* accountEdit = Ctl(kEditAccount);
    toolkit::SWindow* pwdEdit = Ctl(kEditPwd);
    if (accountEdit && accountEdit->GetWindowText().empty()) {
        accountEdit->SetFocus();
    } else if (pwdEdit && pwdEdit->GetWindowText().empty()) {
        pwdEdit->SetFocus();
    }
}

// A missing box counts as not checked.
bool LoginWnd::IsRememberChecked() {
    toolkit::SWindow* box = Ctl(kChkRemember);
    return box && box->IsChecked();
}

void LoginWnd::HideAnimated() { AnimateHostWindow(kAnimateMs, toolkit::AW_HIDE | toolkit::AW_CENTER); }

void LoginWnd::ShowAppList(const std::vector<DomainInfo*>& apps, IdentityFunc choice) {
    mode_ = kModeIdentity;
    identity_ = std::move(choice);
    // OnSelectionChanged clears just the row that is left, so a flag remaining from an earlier
    // showing would leave a second check mark in the list.
    for (DomainInfo* entry : apps)
        if (entry) entry->flag = false;
    identities_->SetData(apps);
    if (auto* list = FindChildByName2<toolkit::SListView>(kIdentityList)) list->SetSel(0, true);
    SetPage(Ctl(kTabMain), kPageSetting);
}

// The stored function gets 0 from the update button and 1 when the window is closed on this page.
void LoginWnd::ShowUpdatePage(const std::string& version, const std::string& caption, ChoiceFunc update) {
    mode_ = kModeUpdateInfo;
    update_ = std::move(update);
    if (auto* w = Ctl(kUpdateVer))
        w->SetWindowText(base::Utf8ToWide(kProductName + ShortVersion(version) + kUpdateHeadlineTail));
    if (auto* w = Ctl(kUpdateDesc)) w->SetWindowText(base::Utf8ToWide(kUpdateDescPrefix + caption));
    // The inner tab is switched before the outer one, so the update page comes to the front with
    // the right content already chosen.
    SetPage(Ctl(kTabUpdateWnd), 0);
    SetPage(Ctl(kTabMain), kPageUpdate);
}

// While checking_ is set, a close goes to this function whatever mode_ says, because DecideClose
// tests checking_ first.
void LoginWnd::StartChecking(CloseFunc checkingClose) {
    SetChecking(true);
    checkingClose_ = std::move(checkingClose);
}

// Turning checking off also returns mode_ to kModeLogin. The login button then comes back only if
// account and secret are both filled. UpdateCodeButton must come last, since it reads the mode_
// set here.
void LoginWnd::SetChecking(bool checking) {
    checking_ = checking;
    if (checking) {
        if (auto* w = Ctl(kGifLoading)) w->SetVisible(true, true);
        if (auto* w = Ctl(kBtnLogin)) w->EnableWindow(false, true);
    } else {
        mode_ = kModeLogin;
        if (auto* w = Ctl(kGifLoading)) w->SetVisible(false, true);
        if (auto* w = Ctl(kBtnLogin)) w->EnableWindow(!Account().empty() && !Secret().empty(), true);
    }
    UpdateCodeButton();
}

void LoginWnd::ShowDownloadProgress(CloseFunc progressClose) {
    mode_ = kModeDownloading;
    // Called when the user closes the window during the download. The page has no other action.
    progressClose_ = std::move(progressClose);
    SetPage(Ctl(kTabUpdateWnd), 1);
    SetPage(Ctl(kTabUpdateProgress), 0);
    SetPage(Ctl(kTabMain), kPageUpdate);
    // Clears the percentage left by an earlier attempt, for instance after a retry from the
    // failure page.
    SetProgress(0);
}

// Uses the same inner page as the progress display, with its own tab turned from 0 to 1. The
// function gets 0 from the retry button and 1 from a close.
void LoginWnd::ShowDownloadFailed(ChoiceFunc retry) {
    mode_ = kModeDownloadFailed;
    retry_ = std::move(retry);
    SetPage(Ctl(kTabUpdateWnd), 1);
    SetPage(Ctl(kTabUpdateProgress), 1);
    SetPage(Ctl(kTabMain), kPageUpdate);
}

// The value is passed on without limiting it, so the caller keeps it within the bar's range. 42
// shows as "42%".
void LoginWnd::SetProgress(int percent) {
    if (auto* bar = FindChildByName2<toolkit::SProgress>(kProgress)) bar->SetValue(percent);
    if (auto* w = Ctl(kProgressValue)) w->SetWindowText(base::Utf8ToWide(std::to_string(percent) + "%"));
}

// ---- Reading and switching ----

std::string LoginWnd::Account() {
    toolkit::SWindow* w = Ctl(kEditAccount);
    return w ? base::WideToUtf8(w->GetWindowText()) : std::string();
}

// There is no field for the mode: the button that leads to the code page is visible exactly while
// the password page is in use. OnSwitch must therefore keep the visibility of the two switch
// buttons opposite.
bool LoginWnd::PasswordMode() {
    toolkit::SWindow* w = Ctl(kBtnToCode);
    return w && w->IsVisible();
}

// Reads the edit of the current mode, so the same call can give another text after OnSwitch.
std::string LoginWnd::Secret() {
    toolkit::SWindow* w = Ctl(PasswordMode() ? kEditPwd : kEditCode);
    return w ? base::WideToUtf8(w->GetWindowText()) : std::string();
}

// The code button is not in this list because UpdateCodeButton controls it from mode_.
void LoginWnd::EnableInputs(bool enable) {
    for (const char* name : {kEditAccount, kEditPwd, kBtnLogin, kEditCode, kBtnToCode, kBtnToPassword, kChkRemember})
        if (auto* w = Ctl(name)) w->EnableWindow(enable, true);
}

void LoginWnd::UpdateCodeButton() {
    if (auto* w = Ctl(kBtnCode)) w->EnableWindow(mode_ == kModeLogin, true);
}

void LoginWnd::OnAccountChanged() {
    const std::string account = Account();
    const std::string secret = Secret();
    // A password or code belongs to the account it was typed for, so changing "ab" to "abc"
    // empties both secrets, unchecks the box and disables login. The first condition also covers a
    // secret that stands beside an empty account when the account itself did not change.
    if ((!secret.empty() && account.empty()) || account != prevAccount_) {
        if (auto* w = Ctl(kEditPwd)) w->SetWindowText(L"");
        if (auto* w = Ctl(kEditCode)) w->SetWindowText(L"");
        if (auto* w = Ctl(kChkRemember)) w->SetCheck(false);
        if (auto* w = Ctl(kBtnLogin)) w->EnableWindow(false, true);
        if (auto* w = Ctl(kEditAccount)) w->SetFocus();
    }
    prevAccount_ = account;
    UpdateCodeButton();
}

void LoginWnd::OnSecretChanged() {
    const std::string account = Account();
    const std::string secret = Secret();
    // Runs for both the password and the code edit, which share prevSecret_. Login is enabled when
    // both texts are present in login mode, and disabled once the secret has been emptied. An
    // update that leaves the secret unchanged does not touch the button.
    if (!account.empty() && !secret.empty() && secret != prevSecret_ && mode_ == kModeLogin) {
        if (auto* w = Ctl(kBtnLogin)) w->EnableWindow(true, true);
    } else if (secret.empty() && secret != prevSecret_) {
        if (auto* w = Ctl(kBtnLogin)) w->EnableWindow(false, true);
    }
    prevSecret_ = secret;
}

void LoginWnd::OnLogin() {
    const std::string account = Account();
    const std::string secret = Secret();
    const bool passwordMode = PasswordMode();
    // Blocks a second login while this one runs. The inputs as a group are enabled again by Init.
    EnableInputs(false);
    if (login_) {
        // The copy keeps the function object alive if the call replaces login_, as a new Init
        // would do.
        LoginFunc login = login_;
        login(0, account, secret, passwordMode);
    }
}

void LoginWnd::OnSwitch(bool toCode) {
    if (auto* w = Ctl(kEditAccount)) w->SetAttribute(L"cueText", toCode ? kCuePhone : kCueAccount, false);
    SetPage(Ctl(kTabPassword), toCode ? 1 : 0);
    // These two visibilities are the mode itself: PasswordMode, and through it Secret, follow them
    // from here on.
    if (auto* w = Ctl(kBtnToCode)) w->SetVisible(!toCode, true);
    if (auto* w = Ctl(kBtnToPassword)) w->SetVisible(toCode, true);
    // The box keeps its state while hidden; the login manager still reads it.
    if (auto* w = Ctl(kChkRemember)) w->SetVisible(!toCode, true);
}

// ---- SMS verification code ----

void LoginWnd::OnRequestCode() {
    if (mode_ != kModeLogin) return;
    const std::string account = Account();
    // The length is counted in UTF-8 bytes, so 11 ASCII characters pass.
    if (account.size() != kPhoneLength) {
        PopupTip::Show(std::string(kWrongPhone), PopupTip::kWarning, kToastMs, GetHwnd());
        return;
    }
    // Prevents a second request while the first is unanswered.
    if (auto* w = Ctl(kBtnCode)) w->EnableWindow(false, true);
    if (!session_) return;
    base::WeakToken::Ref alive = alive_.Token();
    // The answer may come after the window is gone, so the token is tested before anything reached
    // through `this` is touched.
    session_->sendVerCode(account, kCodeAppId, kCodeDevice, [this, alive](int code, const std::string& text) {
        if (!alive.IsValid()) return;
        // Enabled again on failure and success alike. After a success StartCountdown hides the
        // button, and it returns ready for use when the countdown ends.
        if (auto* w = Ctl(kBtnCode)) w->EnableWindow(true, true);
        if (code != 0) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, GetHwnd());
            return;
        }
        StartCountdown();
    });
}

void LoginWnd::StartCountdown() {
    if (auto* w = Ctl(kBtnCode)) w->SetVisible(false, true);
    countdown_ = kCountdownSeconds;
    if (auto* w = Ctl(kCountdown)) {
        w->SetWindowText(base::Utf8ToWide(CountdownText(countdown_)));
        w->SetVisible(true, true);
    }
    if (!timer_) return;
    // Without this an earlier timer would keep running, and both would count down the same
    // countdown_.
    StopCountdown();
    countdownTimer_ = timer_->SetTimer(
        kCountdownIntervalMs, kCountdownSeconds,
        [this](uint64_t) {
            // The text starts at "60s" and drops by one each 1000 ms, so the first tick shows
            // "59s" and the sixtieth "0s".
            --countdown_;
            if (auto* w = Ctl(kCountdown)) w->SetWindowText(base::Utf8ToWide(CountdownText(countdown_)));
        },
        [this]() {
            // The timer has run out, so its id is forgotten and StopCountdown has nothing left to
            // kill.
            countdownTimer_ = 0;
            if (auto* w = Ctl(kBtnCode)) w->SetVisible(true, true);
            if (auto* w = Ctl(kCountdown)) w->SetVisible(false, true);
        });
}

// An id of 0 means no timer, so repeated calls do no harm.
void LoginWnd::StopCountdown() {
    if (countdownTimer_ != 0 && timer_) timer_->KillTimer(countdownTimer_);
    countdownTimer_ = 0;
}

// ---- Identity page ----

void LoginWnd::OnSelectionChanged(int oldRow, int newRow) {
    if (oldRow == newRow) return;
    // No earlier selection (-1) has no entry to clear.
    if (DomainInfo* old = identities_->GetItem(oldRow)) old->flag = false;
    if (DomainInfo* now = identities_->GetItem(newRow)) now->flag = true;
    identities_->notifyDataSetChanged();
}

void LoginWnd::OnSaveIdentity() {
    auto* list = FindChildByName2<toolkit::SListView>(kIdentityList);
    // Without a list or a chosen entry nothing is reported and the page stays.
    DomainInfo* entry = list ? identities_->GetItem(list->GetSel()) : nullptr;
    if (!entry || !identity_) return;
    IdentityFunc choice = identity_;
    // Set before the call so that a mode chosen by the function, for example through another page
    // call, is not overwritten afterwards.
    mode_ = kModeLogin;
    choice(0, std::string(), entry);
}

// ---- Closing ----

void LoginWnd::OnCloseClicked() {
    // Closing just hides the window here. Whether it is destroyed is up to the function that
    // DecideClose calls.
    ShowWindow(win::SW_HIDE);
    // Decided after the click has been handled.
    base::WeakToken::Ref alive = alive_.Token();
    // If there is no thread service or the post is refused, the decision is made at once, so the
    // click is not lost.
    if (!trd_ || !trd_->Post(
                     ITrd::kUiThread,
                     [this, alive](void*) {
                         if (alive.IsValid()) DecideClose();
                     },
                     nullptr)) {
        DecideClose();
    }
}

void LoginWnd::DecideClose() {
    // Comes before the switch because checking can run while mode_ still names a page, and in
    // kModeNew no page has stored a function yet.
    if (checking_ || mode_ == kModeNew) {
        if (checkingClose_) checkingClose_();
        return;
    }
    switch (mode_) {
        case kModeUpdateInfo:
            if (update_) update_(1);
            break;
        case kModeDownloading:
            if (progressClose_) progressClose_();
            break;
        case kModeDownloadFailed:
            if (retry_) retry_(1);
            break;
        case kModeLogin:
            if (login_) login_(2, std::string(), std::string(), PasswordMode());
            break;
        case kModeIdentity:
            if (identity_) identity_(2, std::string(), nullptr);
            break;
        default:
            break;
    }
}

// ---- Events and keys ----

bool LoginWnd::_HandleEvent(toolkit::EventArgs* evt) {
    const std::string& from = evt->nameFrom;
    switch (evt->GetID()) {
        case toolkit::EVT_RE_NOTIFY:
            // Other edit notifications go straight to the base class.
            if (static_cast<toolkit::EventRENotify*>(evt)->iNotify != toolkit::EN_UPDATE) break;
            if (from == kEditAccount) OnAccountChanged();
            if (from == kEditPwd || from == kEditCode) OnSecretChanged();
            break;
        case toolkit::EVT_LV_SELCHANGED:
            if (from == kIdentityList) {
                auto* e = static_cast<toolkit::EventLVSelChanged*>(evt);
                OnSelectionChanged(e->iOldSel, e->iNewSel);
            }
            break;
        case toolkit::EVT_CMD:
            if (from == kBtnLogin) {
                OnLogin();
            } else if (from == kBtnToCode) {
                OnSwitch(true);
            } else if (from == kBtnToPassword) {
                OnSwitch(false);
            } else if (from == kBtnCode) {
                OnRequestCode();
            } else if (from == kBtnUpdate) {
                if (update_) update_(0);
            } else if (from == kBtnReupdate) {
                if (retry_) retry_(0);
            } else if (from == kBtnSaveIdentity) {
                OnSaveIdentity();
            } else if (from == kBtnClose) {
                OnCloseClicked();
            } else {
                break;
            }
            // A command handled here stops here. Edit and list events still reach the base class
            // after their handling.
            return true;
        default:
            break;
    }
    return WndBase::_HandleEvent(evt);
}

bool LoginWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                    win::LRESULT& result) {
    if (msg == win::WM_KEYDOWN && wp == toolkit::VK_RETURN) {
        toolkit::SWindow* login = Ctl(kBtnLogin);
        // The button's state is tested because OnLogin disables it, so pressing Enter again during
        // a login starts nothing. The key is consumed either way.
        if (login && !login->IsDisabled() && !Account().empty() && !Secret().empty()) OnLogin();
        result = 0;
        return true;
    }
    if (msg == win::WM_KEYDOWN && wp == toolkit::VK_TAB) {
        toolkit::SWindow* account = Ctl(kEditAccount);
        // Tab is handled here just when the account edit has the focus: it moves to the secret
        // edit of the current mode and selects its whole text. Elsewhere it keeps its usual
        // meaning.
        if (account && GetFocus() == account->GetSwnd()) {
            auto* next = FindChildByName2<toolkit::SRichEdit>(PasswordMode() ? kEditPwd : kEditCode);
            if (next) {
                next->SetFocus();
                next->SetSel(0, -1);
            }
            result = 0;
            return true;
        }
    }
    // The countdown's functions capture `this` without a token, so the timer must not outlive the
    // window.
    if (msg == win::WM_DESTROY) StopCountdown();
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
