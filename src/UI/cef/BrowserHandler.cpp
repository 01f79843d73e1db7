// The off-screen control's browser client.
#include "UI/cef/BrowserHandler.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Org/Company.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/cef/H5PageHosts.h"
#include "UI/cef/OsrWebCtrl.h"
#include "UI/cef/WebPageHosts.h"
#include "Util/Log.h"
#include "base/JsonRead.h"
#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "browser/Api.h"
#include "browser/Frame.h"

namespace {

constexpr char kTag[] = "cef";
constexpr char kCreateFail[] = "create browser fail";
constexpr char kLoadError[] = "load error: %s";
constexpr char kRefusedHost[] = "%s refused to a page on host \"%s\"";
constexpr char kRefusedFrame[] = "%s refused to a sub-frame on host \"%s\"";
constexpr char kInitInfo[] = "init info";
constexpr char kPayReport[] = "pay report";
constexpr char kTransferUnreadable[] = "pay report unreadable: %s";
constexpr char kErrorPage[] =
    "<html><body style=\"background-color:white\"><h2>加载失败，请检查网络是否正常</h2></body></html>";
constexpr char kInitInfoReq[] = "get_init_info_req";
constexpr char kInitInfoResp[] = "get_init_info_resp";
constexpr char kCloseWindow[] = "close_window";
constexpr char kTransferParam[] = "transferParam";
constexpr char kSubmitExam[] = "submit_exam";
constexpr char kStatus[] = "status";
constexpr char kSuccess[] = "SUCCESS";
constexpr char kKeyEnv[] = "server.quibra.env";
constexpr char kKeyAppHost[] = "server.quibra.app.host";
constexpr char kKeyAppPort[] = "server.quibra.app.port";
constexpr char kKeyPageHosts[] = "browser.pageHosts";
constexpr char kEnvStg5[] = "stg5";

// Null without a configuration service; the callers then fall back to built-in values.
ConfigStore* GlobalStore() {
    IConfig* config = Get<IConfig>();
    return config ? config->GlobalStore() : nullptr;
}

std::string Lower(std::string s) { return base::LowerText(std::move(s)); }

}  // namespace

const char* BrowserHandler::ErrorPageHtml() { return kErrorPage; }

// A configured list replaces the defaults entirely; it does not add to them. Names are lower-cased
// here because FromPlatformPage compares them exactly with a lower-cased host. The configuration
// is read again on each call.
std::vector<std::string> BrowserHandler::AllowedPageHosts() {
    std::vector<std::string> hosts;
    ConfigStore* global = GlobalStore();
    std::string listed = global ? global->Find(kKeyPageHosts, "") : std::string();
    if (!listed.empty()) {
        size_t start = 0;
        // Empty pieces are skipped. For "a,,b" (size 4) start goes 0, 2, 3 and then 5, which ends
        // the loop, leaving "a" and "b". A list of commas alone yields no host, so every page is
        // refused.
        while (start <= listed.size()) {
            size_t comma = listed.find(',', start);
            if (comma == std::string::npos) comma = listed.size();
            std::string host = listed.substr(start, comma - start);
            if (!host.empty()) hosts.push_back(Lower(host));
            start = comma + 1;
        }
        return hosts;
    }
    std::string appHost = global ? global->Find(kKeyAppHost, "") : std::string();
    if (!appHost.empty()) hosts.push_back(Lower(appHost));
    for (const H5PageHost& h5 : H5PageHosts()) {
        // A store without this key, or no store, gives the page's built-in host; a key set to an
        // empty value drops that page from the list.
        std::string host = global ? global->Find(h5.key, h5.defaultHost) : h5.defaultHost;
        if (!host.empty()) hosts.push_back(Lower(host));
    }
    for (const std::string& host : WebPageHostNames(global)) hosts.push_back(Lower(host));
    return hosts;
}

std::string BrowserHandler::PlatformBaseUrl() {
    ConfigStore* global = GlobalStore();
    if (!global) return "https:///";
    std::string scheme = global->Find(kKeyEnv, "") == kEnvStg5 ? "http" : "https";
    std::string host = global->Find(kKeyAppHost, "");
    std::string port = global->Find(kKeyAppPort, "");
    if (port.empty()) return scheme + "://" + host + "/";
    return scheme + "://" + host + ":" + port + "/";
}

// Three states: with a browser the address loads at once, while one is being created the address
// waits for OnAfterCreated, and otherwise creation starts with this address.
void BrowserHandler::Load(const std::string& url) {
    if (browser_) {
        browser_->GetMainFrame()->LoadURL(url);
        return;
    }
    if (pending_) {
        // Just the latest address is kept; earlier waiting ones are overwritten.
        pendingUrl_ = url;
        return;
    }
    // Set before the create call: if OnAfterCreated ran inside that call, setting the flag
    // afterwards would leave creation pending for good and later loads would merely be stored.
    pending_ = true;
    browser::WindowInfo info;
    info.SetAsWindowless(host_);
    // shared_from_this needs this handler to be owned by a shared_ptr already; otherwise it
    // throws.
    if (!browser::cef_browser_host_create_browser(info, shared_from_this(), url, browser::BrowserSettings{}, nullptr)) {
        // Not pending any more: a later load may try again.
        pending_ = false;
        VKLOG_ERROR(kTag, "%s", kCreateFail);
    }
}

// Without a browser the request is dropped, not kept for later as an address is.
void BrowserHandler::SubmitExam() {
    if (!browser_) return;
    browser_->SendProcessMessage(browser::PID_RENDERER, browser::ProcessMessage::Create(kSubmitExam));
}

void BrowserHandler::Detach() {
    // Cleared before the close, so callbacks arriving while the browser shuts down find no
    // control. browser_ itself stays set until OnBeforeClose.
    ctrl_ = nullptr;
    if (browser_) browser_->GetHost()->CloseBrowser(true);
}

void BrowserHandler::OnAfterCreated(browser::BrowserPtr browser) {
    browser_ = browser;
    pending_ = false;
    // An address that arrived during creation supersedes the one the browser was created with.
    if (!pendingUrl_.empty()) {
        browser_->GetMainFrame()->LoadURL(pendingUrl_);
        pendingUrl_.clear();
    }
}

void BrowserHandler::OnBeforeClose(browser::BrowserPtr) {
    // The engine lets go of this client now; the handler lets go of the browser.
    browser_.reset();
}

void BrowserHandler::OnLoadError(browser::BrowserPtr, std::shared_ptr<browser::Frame> frame, int errorCode,
                                 const std::string& errorText, const std::string& failedUrl) {
    // The engine's text may hold the address, whose query may carry the session id.
    VKLOG_ERROR(kTag, kLoadError, base::MaskSecrets(errorText).c_str());
    // An aborted load was cancelled, for instance by a newer navigation, so an error page would
    // cover what replaces it. It is still logged above.
    if (errorCode == browser::ERR_ABORTED) return;
    // The text goes into the frame that failed, so a failing sub-frame leaves the page around it
    // in place.
    frame->LoadString(kErrorPage, failedUrl);
}

void BrowserHandler::OnBeforeContextMenu(browser::BrowserPtr, std::shared_ptr<browser::Frame>,
                                         browser::MenuModel& model) {
    model.Clear();
}

// The origin is 0,0 rather than the control's screen position, so the page is laid out in the
// control's own coordinates. After Detach there is no size to give.
bool BrowserHandler::GetViewRect(browser::BrowserPtr, browser::Rect& rect) {
    if (!ctrl_) return false;
    toolkit::CRect rc = ctrl_->GetWindowRect();
    rect = browser::Rect{0, 0, rc.Width(), rc.Height()};
    return true;
}

void BrowserHandler::OnPaint(browser::BrowserPtr, browser::PaintElementType, const std::vector<browser::Rect>&,
                             const void* buffer, int width, int height) {
    // The buffer holds the whole view on each paint, so the dirty rectangles are not needed.
    // Paints after Detach are dropped.
    if (ctrl_) ctrl_->OnBrowserPaint(buffer, width, height);
}

// Judges the sender by the frame's current address, not by anything the message says. The host is
// worked out first because both refusals log it; a null frame gives an empty one and is refused as
// a sub-frame.
bool BrowserHandler::FromPlatformPage(const browser::FramePtr& frame, const char* what) {
    const std::string host = Lower(base::Url(frame ? frame->GetURL() : std::string()).GetHost());
    if (!frame || !frame->IsMain()) {
        VKLOG_WARN(kTag, kRefusedFrame, what, host.c_str());
        return false;
    }
    const std::vector<std::string> allowed = AllowedPageHosts();
    // The match is on the whole name: an entry "b.c" does not admit "a.b.c". The empty test
    // refuses pages without a host, such as about:blank, whatever the list holds.
    if (host.empty() || std::find(allowed.begin(), allowed.end(), host) == allowed.end()) {
        VKLOG_WARN(kTag, kRefusedHost, what, host.c_str());
        return false;
    }
    return true;
}

bool BrowserHandler::AnswerInitInfo(const browser::BrowserPtr& browser, const browser::FramePtr& frame,
                                    browser::ProcessMessagePtr request) {
    // The answer holds the session id: only the main frames of the platform's own pages get it.
    if (!FromPlatformPage(frame, kInitInfo)) return false;
    // Without a session these stay empty, yet the answer is still sent with the base URL.
    std::string userId, sid, enterpriseId, userName, userImg;
    if (IUserSession* session = Get<IUserSession>()) {
        const SessionUserInfo& user = session->GetUserInfo();
        userId = user.userId;
        sid = user.sid;
        // Without a current company the enterprise id stays empty; without a person record the name and image do.
        if (Company* company = session->GetCurCompany()) enterpriseId = company->enterpriseId;
        const PersonInfo& person = session->GetPersonInfo();
        userName = person.userName;
        userImg = person.userImg;
    }
    auto response = browser::ProcessMessage::Create(kInitInfoResp);
    browser::ListValue* args = response->GetArgumentList();
    // Echoes the request's second argument, so the asker can match the answer to its request. The
    // fields are told apart by index alone, so their order must stay in step with the receiver.
    args->SetString(0, request->GetArgumentList()->GetString(1));
    args->SetString(1, userId);
    args->SetString(2, sid);
    args->SetString(3, enterpriseId);
    args->SetString(4, userName);
    args->SetString(5, userImg);
    args->SetString(6, PlatformBaseUrl());
    browser->SendProcessMessage(browser::PID_RENDERER, response);
    return true;
}

// Dispatches on the message name; true means handled. Refused, unreadable and unknown messages
// return false.
bool BrowserHandler::OnProcessMessageReceived(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame,
                                              browser::ProcessId, browser::ProcessMessagePtr message) {
    const std::string& name = message->GetName();
    const browser::ListValue* args = message->GetArgumentList();
    if (name == kInitInfoReq) return AnswerInitInfo(browser, frame, message);
    // The first argument must be this browser's identifier. The check on browser_ comes first, so
    // before creation and after closing nothing counts as own. The init info request above skips
    // this test and is answered to the browser that sent it.
    const bool own = browser_ && args->GetInt(0) == browser_->GetIdentifier();
    if (name == kCloseWindow) {
        if (!own || !ctrl_) return false;
        ctrl_->FireCloseEvent();
        return true;
    }
    if (name == kTransferParam) {
        // A payment report runs the window's completion (a red packet announced in the room): only the platform's
        // own pay pages may send one.
        if (!own || !FromPlatformPage(frame, kPayReport)) return false;
        Json::Value root;
        std::string unreadable;
        // The second argument is JSON text; {"status":"SUCCESS"} leads to callback(1).
        if (!base::ReadJson(args->GetString(1), &root, &unreadable)) {
            VKLOG_WARN(kTag, kTransferUnreadable, unreadable.c_str());
            return false;
        }
        // Looking up a key in a JSON array or number is an error in the library, so a root that is
        // not an object is treated as having no status.
        const Json::Value& status = root.isObject() ? root[kStatus] : Json::Value();
        if (status.isString() && status.asString() == kSuccess && ctrl_ && ctrl_->TransferCallback) {
            // A copy: the callback may close the window and destroy the control with its members.
            std::function<void(int)> callback = ctrl_->TransferCallback;
            callback(1);
        }
        // A readable report with another status, or with no control or callback left, still counts
        // as handled.
        return true;
    }
    return false;
}
