// The page object's functions: each sends its message, with the browser identifier first.
#include "UI/cef/RenderBrowserHandler.h"

#include "browser/ProcessMessage.h"
#include "browser/ScriptValue.h"

namespace {

// Turns calls of the page's script functions into messages to the browser process. Execute matches
// the called name, puts the browser identifier at index 0 of a new message and text arguments from
// index 1 on, and sends it without waiting for a reply. Script names and message names differ, so
// the constants work in pairs: closeWebView leaves as close_window and trackWebData as log.
constexpr char kFetchUserInfo[] = "fetchUserInfo";
constexpr char kCloseWebView[] = "closeWebView";
constexpr char kTrackWebData[] = "trackWebData";
constexpr char kTransferData[] = "transferData";
constexpr char kInitInfoReq[] = "get_init_info_req";
constexpr char kCloseWindow[] = "close_window";
constexpr char kLog[] = "log";
constexpr char kTransferParam[] = "transferParam";
constexpr char kNotFunction[] = "param 1 is not function";

// The argument as text: a missing or non-text argument counts as empty.
std::string TextArg(const browser::ScriptValueList& args, size_t index) {
    // The bounds test comes first, so a call with too few arguments is never indexed past its end.
    if (index >= args.size() || !args[index] || !args[index]->IsString()) return {};
    return args[index]->GetStringValue();
}

}  // namespace

// The return value tells the engine whether the call counts as handled; retval is left untouched
// in every branch, so no function hands a value back to the page.
bool RenderBrowserHandler::Execute(const std::string& name, browser::ScriptValuePtr,
                                   const browser::ScriptValueList& arguments, browser::ScriptValuePtr&,
                                   std::string& exception) {
    const int id = browser_->GetIdentifier();
    if (name == kFetchUserInfo) {
        // A bad first argument sends nothing. The answer is still true, so that the engine takes
        // up the exception text.
        if (arguments.empty() || !arguments[0] || !arguments[0]->IsString()) {
            exception = kNotFunction;
            return true;
        }
        auto message = browser::ProcessMessage::Create(kInitInfoReq);
        message->GetArgumentList()->SetInt(0, id);
        message->GetArgumentList()->SetString(1, arguments[0]->GetStringValue());
        browser_->SendProcessMessage(browser::PID_BROWSER, message);
        return true;
    }
    if (name == kCloseWebView) {
        auto message = browser::ProcessMessage::Create(kCloseWindow);
        message->GetArgumentList()->SetInt(0, id);
        browser_->SendProcessMessage(browser::PID_BROWSER, message);
        return true;
    }
    if (name == kTrackWebData) {
        auto message = browser::ProcessMessage::Create(kLog);
        message->GetArgumentList()->SetInt(0, id);
        // The message has four entries whatever the page passed: a call with one argument fills
        // index 1 and leaves empty texts at 2 and 3.
        for (size_t i = 0; i < 3; ++i) message->GetArgumentList()->SetString(i + 1, TextArg(arguments, i));
        browser_->SendProcessMessage(browser::PID_BROWSER, message);
        return false;
    }
    if (name == kTransferData) {
        auto message = browser::ProcessMessage::Create(kTransferParam);
        message->GetArgumentList()->SetInt(0, id);
        message->GetArgumentList()->SetString(1, TextArg(arguments, 0));
        browser_->SendProcessMessage(browser::PID_BROWSER, message);
        return false;
    }
    return false;
}
