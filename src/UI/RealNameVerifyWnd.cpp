// The real-name verification window.
#include "UI/RealNameVerifyWnd.h"

#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/cef/H5PageHosts.h"
#include "UI/cef/OsrWebCtrl.h"
#include "Util/Log.h"
#include "base/SecretMask.h"
#include "base/Url.h"
#include "toolkit/Events.h"
#include "win/InputState.h"
#include "win/WindowState.h"

namespace {

constexpr char kTag[] = "realname";
constexpr char kLayout[] = "layout:real_name_verify";
constexpr char kTitle[] = "txt_title";
constexpr char kWebView[] = "web_view";
constexpr char kCloseButton[] = "btn_close";
constexpr char kKeyEnv[] = "server.quibra.env";
constexpr char kPagePath[] = "/app/pages/#/CertificatePerson/query";
// PageUrl fills the two places in this order, sid first and enterpriseId second, so the order of
// the arguments there must follow this text.
constexpr char kQuery[] = "?sid=%s&enterpriseId=%s";
constexpr char kShowLine[] = "verify page: %s";
constexpr char kStg1[] = "stg1";
constexpr char kStg5[] = "stg5";
constexpr int kStg1Port = 10517;
constexpr int kStg5Port = 10518;

}  // namespace

RealNameVerifyWnd::RealNameVerifyWnd(win::HWND parent) : WndBase(kLayout), parent_(parent) {}

// The window is made without a parent and with zero size, and the owner is set only once a handle
// exists. WM_INITDIALOG is sent by hand and not posted, so OnInitDialog has run and the child
// controls have been looked up before the caller gets the pointer.
RealNameVerifyWnd* RealNameVerifyWnd::Create(win::HWND parent) {
    auto* wnd = new RealNameVerifyWnd(parent);
    win::HWND hwnd = wnd->toolkit::SHostWnd::Create(nullptr, 0, 0, 0, 0);
    if (!hwnd) return nullptr;  // the window's final message has deleted it
    if (parent) wnd->SetOwner(parent);
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

std::string RealNameVerifyWnd::PageUrl(ConfigStore* global, const std::string& env, const std::string& sid,
                                       const std::string& enterpriseId) {
    // The table is read by position: entry 0 serves stg1, 1 serves stg5 and 2 everything else. It
    // needs at least three entries, and reordering it would change the environment's host.
    const std::vector<H5PageHost>& hosts = H5PageHosts();
    const H5PageHost* h5 = &hosts[2];
    std::string base;
    // A configured host wins over the table's default; without a store the default is used
    // directly.
    auto hostOf = [global](const H5PageHost& h) { return global ? global->Find(h.key, h.defaultHost) : h.defaultHost; };
    if (env == kStg1) {
        base = "http://" + hostOf(hosts[0]) + ":" + std::to_string(kStg1Port);
    } else if (env == kStg5) {
        base = "https://" + hostOf(hosts[1]) + ":" + std::to_string(kStg5Port);
    } else {
        base = "https://" + hostOf(*h5);
    }
    // Both values are percent-encoded, so a value cannot add parameters of its own.
    char query[2048];
    std::string s = base::Url::Escape(sid);
    std::string e = base::Url::Escape(enterpriseId);
    std::snprintf(query, sizeof(query), kQuery, s.c_str(), e.c_str());
    return base + kPagePath + query;
}

// Each missing service falls back to empty values: no configuration gives an empty env, which
// PageUrl treats as production, and no session leaves sid and enterpriseId as a fresh
// SessionUserInfo has them.
void RealNameVerifyWnd::ShowVerifyPage() {
    ConfigStore* global = nullptr;
    if (IConfig* config = Get<IConfig>()) global = config->GlobalStore();
    std::string env = global ? global->Find(kKeyEnv, "") : std::string();
    SessionUserInfo user;
    if (IUserSession* session = Get<IUserSession>()) user = session->GetUserInfo();
    std::string url = PageUrl(global, env, user.sid, user.enterpriseId);
    // The address carries the session's sid, so it goes through the mask before it reaches the
    // log.
    VKLOG_INFO(kTag, kShowLine, base::MaskSecrets(url).c_str());
    if (title_) title_->SetVisible(true, true);
    if (web_) web_->Load(url);
    ShowWindow(win::SW_SHOW);
}

bool RealNameVerifyWnd::OnInitDialog(win::HWND, win::LPARAM) {
    title_ = FindChildByName(kTitle);
    web_ = FindChildByName2<OsrWebCtrl>(kWebView);
    if (!web_) return false;
    web_->InitBrowser();
    // Once the control is gone the pointer is cleared; ShowVerifyPage tests it before loading, and
    // ProcessWindowMessage hands it on with every other message.
    web_->DestroyCallback = [this] { web_ = nullptr; };
    web_->CloseEvent += [this] { SendMessage(win::WM_CLOSE, 1, 0); };
    return false;
}

bool RealNameVerifyWnd::_HandleEvent(toolkit::EventArgs* evt) {
    // The close button closes the window as WM_CLOSE does.
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == kCloseButton) {
        // Posted, not sent, so the button's event handling returns before the close is processed.
        PostMessage(win::WM_CLOSE, 1, 0);
        return true;
    }
    return WndBase::_HandleEvent(evt);
}

bool RealNameVerifyWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                             win::LRESULT& result) {
    // Closing and destruction bypass the browser control, so it cannot swallow them. Any other
    // message is offered to it first, and the base class sees only what it leaves. web_ is still
    // null for messages that arrive before OnInitDialog, WM_INITDIALOG included.
    if (msg == win::WM_CLOSE || msg == win::WM_DESTROY) return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    if (OsrWebCtrl::OfferHostMessage(web_, msg, wp, lp, result)) return true;
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
