// The questionnaire page window.
#include "UI/QueMainWnd.h"

#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/cef/H5PageHosts.h"
#include "UI/cef/OsrWebCtrl.h"
#include "Util/Log.h"
#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "toolkit/Events.h"
#include "win/InputState.h"
#include "win/WindowState.h"

namespace {

// Shows a questionnaire web page in a browser control. CreateWnd sends WM_INITDIALOG itself, so
// OnInitDialog has found the controls and started the browser before OpenQuestionnaire or OpenUrl
// load an address through LoadAndShow. The web_ pointer is borrowed: it is cleared when the
// control reports its destruction and when the window gets WM_CLOSE, so it can be null at any
// later call.
constexpr char kTag[] = "que";
constexpr char kLayout[] = "layout:que_main";
constexpr char kTitle[] = "txt_title";
constexpr char kWebView[] = "web_view";
constexpr char kCloseButton[] = "btn_close";
constexpr char kKeyEnv[] = "server.quibra.env";
constexpr char kPagePath[] = "/app/pages/index.html";
constexpr char kFragment[] = "#/questionnaire/detail?id=%s&sid=%s&roomId=%s&noQbApi=1&isDeskCast=1";
constexpr char kOpenLine[] = "questionnaire page: %s";
constexpr int kStg1Port = 10516;
constexpr int kStg5Port = 10518;

}  // namespace

QueMainWnd::QueMainWnd(const std::string& queId) : WndBaseOf<IIdWnd>(kLayout, queId) {}

QueMainWnd* QueMainWnd::CreateWnd(win::HWND owner, const std::string& queId) {
    auto* wnd = new QueMainWnd(queId);
    if (!wnd->Create(owner, 0, 0, 0, 0)) return nullptr;  // the final message deleted the object
    if (owner) wnd->SetOwner(owner);
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

std::string QueMainWnd::PageUrl(ConfigStore* global, const std::string& env, const std::string& intgId,
                                const std::string& sid, const std::string& roomId) {
    const std::vector<H5PageHost>& hosts = H5PageHosts();
    // The third entry serves every environment that matches neither of the first two, an empty one
    // included, so the host table needs at least three entries. Only the first two add a port,
    // such as ":10516".
    const H5PageHost* host = &hosts[2];
    std::string port;
    if (env == hosts[0].env) {
        host = &hosts[0];
        port = ":" + std::to_string(kStg1Port);
    } else if (env == hosts[1].env) {
        host = &hosts[1];
        port = ":" + std::to_string(kStg5Port);
    }
    // An entry in the global store overrides the built-in host name.
    const std::string name = global ? global->Find(host->key, host->defaultHost) : host->defaultHost;
    return "https://" + name + port + kPagePath +
           base::StrFormat(kFragment, base::Url::Escape(intgId).c_str(), base::Url::Escape(sid).c_str(),
                           base::Url::Escape(roomId).c_str());
}

void QueMainWnd::OpenQuestionnaire(const std::string& intgId, const std::string&, const std::string& sid,
                                   const std::string& roomId) {
    ConfigStore* global = nullptr;
    if (IConfig* config = Get<IConfig>()) global = config->GlobalStore();
    const std::string env = global ? global->Find(kKeyEnv, "") : std::string();
    LoadAndShow(PageUrl(global, env, intgId, sid, roomId), true);
}

void QueMainWnd::OpenUrl(const std::string& url) { LoadAndShow(url, false); }

void QueMainWnd::LoadAndShow(const std::string& url, bool showTitle) {
    // The address can carry a session value, so it is masked before it reaches the log.
    VKLOG_INFO(kTag, kOpenLine, base::MaskSecrets(url).c_str());
    if (title_) title_->SetVisible(showTitle, true);
    if (web_) web_->Load(url);
    ShowWindow(win::SW_SHOW);
}

bool QueMainWnd::OnInitDialog(win::HWND, win::LPARAM) {
    title_ = FindChildByName(kTitle);
    web_ = FindChildByName2<OsrWebCtrl>(kWebView);
    if (!web_) return false;
    web_->InitBrowser();
    // The control may go before the window does; later loads then skip it.
    web_->DestroyCallback = [this] { web_ = nullptr; };
    web_->CloseEvent += [this] { SendMessage(win::WM_CLOSE, 1, 0); };
    return false;
}

bool QueMainWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == kCloseButton) {
        // Posted, not sent: the click is still being handled by a control that closing would
        // destroy.
        PostMessage(win::WM_CLOSE, 1, 0);
        return true;
    }
    return WndBaseOf<IIdWnd>::_HandleEvent(evt);
}

bool QueMainWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                      win::LRESULT& result) {
    if (msg == win::WM_CLOSE) web_ = nullptr;  // the control goes with the window; nothing reaches it any more
    // Close and destroy go straight to the base class. Other messages are offered to the browser
    // control first, and one it takes ends here.
    if (msg == win::WM_CLOSE || msg == win::WM_DESTROY)
        return WndBaseOf<IIdWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    if (OsrWebCtrl::OfferHostMessage(web_, msg, wp, lp, result)) return true;
    return WndBaseOf<IIdWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
