// The account login's progress window and its slide-in greeting.
#include "UI/Login/LogingWnd.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/Controls/SImageFuzzyWnd.h"
#include "Util/FileUtil.h"
#include "base/TextConv.h"
#include "toolkit/SStockControls.h"
#include "win/Display.h"
#include "win/WindowState.h"

namespace {

// Shows the progress of an account login, on a plain page or on one with the user's avatar.
// CreateWnd initialises the window before it is measured and shown, and OnInitDialog chooses the
// page by comparing the remembered account with the window's id. For the avatar page a repeating
// timer moves the picture and the name a little per tick. The timer's function holds a bare
// `this`, so Close and WM_DESTROY both stop it.
const char kLayout[] = "layout:login_loading";
const char kMask[] = "login_avatar_mask";
const char kTab[] = "tab.loging";
const char kFuzzy[] = "login_avtar_fuzzy";
const char kName[] = "login_name";
const char kId[] = "login_id";
const char kKeyAccount[] = "login.curAccount";
const char kKeyName[] = "login.name";
const char kKeyId[] = "login.id";
const char kIdPrefix[] = "ID:";
constexpr int kPageDefault = 0;
constexpr int kPageAvatar = 1;
constexpr int kAvatarStep = 2;  // pixels down per tick
constexpr int kNameStep = 1;    // pixels up per tick

}  // namespace

LogingWnd::LogingWnd(const std::string& account)
    : WndBaseOf(kLayout, account), config_(Get<IConfig>()), timer_(Get<ITimer>()) {}

LogingWnd* LogingWnd::CreateWnd(win::HWND parent, const std::string& account) {
    auto* wnd = new LogingWnd(account);
    if (!wnd->Create(parent)) {
        // A window that could not be made got its final message, which deleted the object.
        return nullptr;
    }
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    const toolkit::CSize size = wnd->GetClientSize();
    // On a 1920 by 1080 screen a client area of 400 by 300 lands at 960 - 200 = 760 and 540 - 150
    // = 390. SWP_NOSIZE makes the zero width and height below irrelevant.
    const int x = win::GetSystemMetrics(win::SM_CXSCREEN) / 2 - size.cx / 2;
    const int y = win::GetSystemMetrics(win::SM_CYSCREEN) / 2 - size.cy / 2;
    wnd->SetWindowPos(nullptr, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    wnd->ShowWindow(win::SW_SHOW);
    return wnd;
}

bool LogingWnd::OnInitDialog(win::HWND, win::LPARAM) {
    auto* mask = FindChildByName2<toolkit::MyImageMaskWnd>(kMask);
    auto* tab = FindChildByName2<toolkit::STabCtrl>(kTab);
    toolkit::SImageFuzzyWnd* fuzzy = nullptr;
    if (tab && tab->GetItem(kPageAvatar))
        fuzzy = tab->GetItem(kPageAvatar)->FindChildByName2<toolkit::SImageFuzzyWnd>(kFuzzy);
    IApp* app = Get<IApp>();

    // The greeting needs all four. If one is missing, the default page is shown.
    if (app && config_ && mask && fuzzy) {
        ConfigStore* global = config_->GlobalStore();
        const std::string account = global->Find(kKeyAccount, "");
        const std::string name = global->Find(kKeyName, "");
        const std::string id = global->Find(kKeyId, "");
        // Without an id the text stays empty instead of showing a bare "ID:".
        const std::string idText = id.empty() ? std::string() : kIdPrefix + id;
        // The remembered name, id and avatar belong to the last account, so they are shown just
        // when this window is for the same one.
        if (!account.empty() && account == GetId()) {
            if (auto* w = FindChildByName(kName)) w->SetWindowText(base::Utf8ToWide(name));
            if (auto* w = FindChildByName(kId)) w->SetWindowText(base::Utf8ToWide(idText));
            const std::string path = IUserSession::AvatarCopyPath(app->GetDocumentDir(), account);
            // Without a saved avatar file the default page is used, even though name and id have
            // been filled in.
            if (!path.empty() && FileUtil::IsFileExist(path)) {
                const std::wstring widePath = base::Utf8ToWide(path);
                mask->SetImage(widePath);
                fuzzy->SetImage(widePath);
                tab->SetCurSel(kPageAvatar);
                // Without a timer service the avatar page still appears, just without movement.
                if (timer_) {
                    animationTicks_ = 0;
                    animationTimer_ =
                        timer_->SetRepeatTimer(kAnimationIntervalMs, [this](uint64_t) { OnAnimationTick(); });
                }
                return true;
            }
        }
    }
    if (tab) tab->SetCurSel(kPageDefault);
    return true;
}

void LogingWnd::OnAnimationTick() {
    if (auto* mask = FindChildByName(kMask)) {
        // The position is read anew at each tick, so the steps add up: 15 ticks of 30 ms move the
        // avatar 30 pixels down and the name 15 pixels up in about 450 ms.
        const toolkit::CRect rc = mask->GetWindowRect();
        mask->Move(rc.left, rc.top + kAvatarStep);
    }
    if (auto* fuzzy = FindChildByName(kFuzzy)) fuzzy->Invalidate();
    if (auto* name = FindChildByName(kName)) {
        const toolkit::CRect rc = name->GetWindowRect();
        name->Move(rc.left, rc.top - kNameStep);
    }
    if (++animationTicks_ >= kAnimationTicks) StopAnimation();
}

// Called from the last tick, from Close and from WM_DESTROY. Clearing the id makes the later calls
// do nothing.
void LogingWnd::StopAnimation() {
    if (animationTimer_ != 0 && timer_) timer_->KillTimer(animationTimer_);
    animationTimer_ = 0;
}

void LogingWnd::Close() {
    StopAnimation();
    WndBaseOf::Close();
}

bool LogingWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                     win::LRESULT& result) {
    // Covers a window that is destroyed without going through Close.
    if (msg == win::WM_DESTROY) StopAnimation();
    return WndBaseOf::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
