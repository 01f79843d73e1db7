// The engine's entry points over the process-wide engine state.
#include "browser/Api.h"

#include "browser/view/Engine.h"

namespace browser {

// Forwards each free function to the single Engine instance and keeps no state here. Shared
// pointers arrive by value and are moved on, so ownership passes to the engine without an extra
// reference count.
int cef_execute_process(const MainArgs& args, std::shared_ptr<App> app, void*) {
    return Engine::Instance().ExecuteProcess(args, std::move(app));
}

int cef_initialize(const MainArgs& args, const Settings& settings, std::shared_ptr<App> app, void*) {
    return Engine::Instance().Initialize(args, settings, std::move(app));
}

void cef_shutdown() { Engine::Instance().Shutdown(true); }

void cef_do_message_loop_work() { Engine::Instance().DoMessageLoopWork(); }

void cef_run_message_loop() { Engine::Instance().RunMessageLoop(); }

void cef_quit_message_loop() { Engine::Instance().QuitMessageLoop(); }

// The last parameter, the header's request context, is unnamed and dropped, so passing one has no
// effect; the same goes for the sandbox pointers above.
bool cef_browser_host_create_browser(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url,
                                     const BrowserSettings& settings, void*) {
    return Engine::Instance().CreateBrowser(info, std::move(client), url, settings);
}

BrowserPtr cef_browser_host_create_browser_sync(const WindowInfo& info, std::shared_ptr<Client> client,
                                                const std::string& url, const BrowserSettings& settings, void*) {
    return Engine::Instance().CreateBrowserSync(info, std::move(client), url, settings);
}

}  // namespace browser
