// The render side of the browser layer's tests, in WebKit's web process: a `bridge` object with native functions
// on every frame's window, and process messages that tell the test what happened on the page side.
#include <string>

#include "browser/App.h"
#include "browser/Browser.h"
#include "browser/Frame.h"
#include "browser/RenderEntry.h"
#include "browser/RenderProcessHandler.h"
#include "browser/ScriptValue.h"

namespace {

using namespace browser;

void Report(const BrowserPtr& browser, const std::string& name, const std::string& a, const std::string& b = "") {
    auto m = ProcessMessage::Create(name);
    m->GetArgumentList()->SetString(0, a);
    m->GetArgumentList()->SetString(1, b);
    browser->SendProcessMessage(PID_BROWSER, m);
}

// bridge.twice(n): 2n, or an error for anything but a whole number. bridge.send(...): a message "page" to the
// view with the arguments (ints and strings; anything else as an empty entry).
class Bridge : public ScriptHandler {
public:
    explicit Bridge(BrowserPtr browser) : browser_(std::move(browser)) {}
    bool Execute(const std::string& name, ScriptValuePtr, const ScriptValueList& args, ScriptValuePtr& retval,
                 std::string& exception) override {
        if (name == "twice") {
            if (args.empty() || !args[0]->IsInt()) {
                exception = "need an int";
                return true;
            }
            retval = ScriptValue::CreateInt(args[0]->GetIntValue() * 2);
            return true;
        }
        if (name == "send") {
            auto m = ProcessMessage::Create("page");
            for (size_t i = 0; i < args.size(); ++i) {
                if (args[i]->IsInt()) {
                    m->GetArgumentList()->SetInt(i, args[i]->GetIntValue());
                } else if (args[i]->IsString()) {
                    m->GetArgumentList()->SetString(i, args[i]->GetStringValue());
                } else {
                    m->GetArgumentList()->SetSize(i + 1);
                }
            }
            browser_->SendProcessMessage(PID_BROWSER, m);
            return true;
        }
        return false;
    }

private:
    BrowserPtr browser_;
};

class TestRenderApp : public App, public RenderProcessHandler {
public:
    RenderProcessHandler* GetRenderProcessHandler() override { return this; }

    void OnContextCreated(BrowserPtr browser, std::shared_ptr<Frame> frame, ScriptContextPtr context) override {
        auto handler = std::make_shared<Bridge>(browser);
        ScriptValuePtr bridge = ScriptValue::CreateObject();
        for (const char* name : {"twice", "send"}) bridge->SetValue(name, ScriptValue::CreateFunction(name, handler));
        context->GetGlobal()->SetValue("bridge", bridge);
        Report(browser, "context-created", frame->IsMain() ? "main" : "sub", frame->GetURL());
    }

    bool OnBeforeNavigation(BrowserPtr, std::shared_ptr<Frame>, const std::string& url) override {
        return url.find("cancel-me") != std::string::npos;
    }

    // "ping" (text): window.onPing(text) with window as receiver, answered true; "call" (name, text): the global
    // function called plainly, answered whether there was one; anything else false.
    bool OnProcessMessageReceived(BrowserPtr browser, std::shared_ptr<Frame> frame, ProcessId,
                                  ProcessMessagePtr message) override {
        ScriptContextPtr context = frame ? frame->GetV8Context() : nullptr;
        if (!context || !context->Enter()) return false;
        const ListValue* args = message->GetArgumentList();
        ScriptValuePtr window = context->GetGlobal();
        bool answer = false;
        if (message->GetName() == "ping") {
            ScriptValuePtr fn = window->GetValue("onPing");
            if (fn->IsFunction()) fn->ExecuteFunction(window, {ScriptValue::CreateString(args->GetString(0))});
            answer = true;
        } else if (message->GetName() == "call") {
            ScriptValuePtr fn = window->GetValue(args->GetString(0));
            answer = fn->IsFunction();
            if (answer) {
                ScriptValuePtr result = fn->ExecuteFunction(nullptr, {ScriptValue::CreateString(args->GetString(1))});
                Report(browser, "called", result ? result->GetStringValue() : "", fn->GetException());
            }
        }
        context->Exit();
        return answer;
    }
};

}  // namespace

namespace browser {

std::shared_ptr<App> CreateRenderApp() { return std::make_shared<TestRenderApp>(); }

}  // namespace browser
