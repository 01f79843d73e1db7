// Page programs' view of their page.
#include "browser/Page.h"

#include "browser/Engine.h"

namespace browser {

// Serves a page program by forwarding to the browser, the engine and the context's global object.
// DefineFunction stores on the same global object where Call looks names up, so a program can call
// its own native functions by path.
std::string Page::Url() const { return browser_->GetCommittedUrl(); }

std::string Page::Document() const { return browser_->GetDocument(); }

// Splits at the first dot only: "a.b.c" looks up the member "b.c" on the global "a". A path
// without a dot is called with a null receiver.
Page::CallResult Page::Call(const std::string& path, const ScriptValueList& args) {
    CallResult result;
    ScriptValuePtr receiver;
    ScriptValuePtr fn;
    size_t dot = path.find('.');
    if (dot == std::string::npos) {
        fn = Global()->GetValue(path);
    } else {
        receiver = Global()->GetValue(path.substr(0, dot));
        fn = receiver->GetValue(path.substr(dot + 1));
    }
    if (!fn->IsFunction()) {
        result.exception = path + " is not a function";
        return result;
    }
    result.value = fn->ExecuteFunction(receiver, args);
    // A null value is the sign that the call threw; only then is the error text fetched from the
    // function.
    if (!result.value) result.exception = fn->GetException();
    return result;
}

void Page::DefineFunction(const std::string& name, ScriptValue::NativeBody body) {
    Global()->SetValue(name, ScriptValue::CreateNativeFunction(name, std::move(body)));
}

void Page::OnInput(std::function<void(const InputRecord&)> listener) {
    // Replaces the earlier listener; there is one per browser.
    browser_->rendererInputListener = std::move(listener);
}

void Page::OpenPopup(const std::string& url) { Engine::Instance().OpenPopup(browser_, url); }

void Page::SetPaintColor(uint32_t argb) { browser_->SetPaintColor(argb); }

}  // namespace browser
