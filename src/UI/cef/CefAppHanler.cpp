// Command-line switches, pump requests and the page side of the bridge.
#include "UI/cef/CefAppHanler.h"

#include "UI/cef/IPumpScheduler.h"
#include "UI/cef/RenderBrowserHandler.h"
#include "browser/Frame.h"
#include "browser/ScriptValue.h"

namespace {

// Joins the engine's callbacks to two separate jobs. Pump requests pass under a lock to whichever
// loader is attached at that moment. On the page side, a new script context gets a bridge object
// whose functions share one handler, and a main frame's handler is kept by browser id until its
// context is released. A message from the client finds that handler, enters its frame's script
// context and calls a function of the page, so it reaches a page only between those two events.
constexpr const char* kSwitches[] = {"process-per-site", "no-proxy-server", "disable-extensions"};
constexpr char kBridgeName[] = "android";
constexpr const char* kBridgeFunctions[] = {"fetchUserInfo", "closeWebView", "trackWebData", "transferData"};
constexpr char kInitInfoResp[] = "get_init_info_resp";
constexpr char kSubmitExam[] = "submit_exam";
constexpr char kSubmitExamFunction[] = "submitExam";
// Fixed members of the page's user-info callback.
constexpr char kRole[] = "live";
constexpr char kThemeColor[] = "#3790e0";
constexpr char kAppVersion[] = "3.6.8";
constexpr char kPlatformFlag[] = "1";

}  // namespace

void CefAppHanler::SetLoader(IPumpScheduler* loader) {
    // Waits for a pump request in progress, so once SetLoader(nullptr) returns no request still
    // uses the old loader; CefLoader's destructor depends on this.
    std::lock_guard<std::mutex> lock(loaderMutex_);
    loader_ = loader;
}

void CefAppHanler::OnBeforeCommandLineProcessing(const std::string&, browser::CommandLine& commandLine) {
    for (const char* s : kSwitches) commandLine.AppendSwitch(s);
}

void CefAppHanler::OnScheduleMessagePumpWork(int64_t delayMs) {
    // Held across the call, not only the read, so the loader can't be detached and destroyed
    // midway. The mutex is not recursive: SchedulePumpWork must not call back into this object's
    // locking methods on the same thread.
    std::lock_guard<std::mutex> lock(loaderMutex_);
    if (loader_) loader_->SchedulePumpWork(delayMs);
}

void CefAppHanler::OnContextCreated(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame,
                                    browser::ScriptContextPtr context) {
    browser::ScriptValuePtr bridge = browser::ScriptValue::CreateObject();
    // The object can be set on `window` before it is filled, because script objects are shared by
    // reference.
    context->GetGlobal()->SetValue(kBridgeName, bridge);
    auto handler = std::make_shared<RenderBrowserHandler>(browser, frame);
    for (const char* name : kBridgeFunctions) {
        bridge->SetValue(name, browser::ScriptValue::CreateFunction(name, handler));
    }
    // The client's answers go to the page's main frame: a sub-frame's document neither takes its place nor, when
    // it goes, takes the main frame's handler with it.
    if (frame && frame->IsMain()) handlers_[browser->GetIdentifier()] = handler;
}

void CefAppHanler::OnContextReleased(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame,
                                     browser::ScriptContextPtr) {
    if (!frame || !frame->IsMain()) return;
    handlers_.erase(browser->GetIdentifier());
}

bool CefAppHanler::OnBeforeNavigation(browser::BrowserPtr, std::shared_ptr<browser::Frame>, const std::string&) {
    return false;
}

bool CefAppHanler::OnProcessMessageReceived(browser::BrowserPtr browser, std::shared_ptr<browser::Frame>,
                                            browser::ProcessId, browser::ProcessMessagePtr message) {
    auto it = handlers_.find(browser->GetIdentifier());
    if (it == handlers_.end()) return false;
    // The target is the frame stored at context creation, not the unnamed frame argument.
    std::shared_ptr<browser::Frame> frame = it->second->GetFrame();
    browser::ScriptContextPtr context = frame ? frame->GetV8Context() : nullptr;
    const std::string& name = message->GetName();
    if (name == kInitInfoResp) {
        const browser::ListValue* args = message->GetArgumentList();
        if (!context || !context->Enter()) return true;
        // Argument 0 names a global function of the page. The others are not passed on in message
        // order: argument 6 goes fifth, 5 eleventh and 4 last. The page receives them by position,
        // so no entry can be moved or dropped.
        browser::ScriptValuePtr callback = context->GetGlobal()->GetValue(args->GetString(0));
        if (callback->IsFunction()) {
            auto s = [](const std::string& v) { return browser::ScriptValue::CreateString(v); };
            // user id, sid, role, enterprise id, base URL, two colours, empty, version, flag, image, name.
            callback->ExecuteFunction(nullptr,
                                      {s(args->GetString(1)), s(args->GetString(2)), s(kRole), s(args->GetString(3)),
                                       s(args->GetString(6)), s(kThemeColor), s(kThemeColor), s(""), s(kAppVersion),
                                       s(kPlatformFlag), s(args->GetString(5)), s(args->GetString(4))});
        }
        context->Exit();
        return true;
    }
    if (name == kSubmitExam) {
        if (!context || !context->Enter()) return false;
        browser::ScriptValuePtr window = context->GetGlobal();
        browser::ScriptValuePtr submit = window->GetValue(kSubmitExamFunction);
        bool isFunction = submit->IsFunction();
        if (isFunction) submit->ExecuteFunction(window, {});
        context->Exit();
        // Tells whether the page defines the function, not whether the call succeeded.
        return isFunction;
    }
    return false;
}
