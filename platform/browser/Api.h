// The embedded browser engine over WebKitGTK 4.1: sub-process start, initialisation with settings, the external
// message pump and browser creation. Pages load, lay out, run their scripts and paint in WebKit's own processes (a
// network process and a shared web process); the program's render-process handler runs in the web process through
// the program's web-process module (RenderEntry.h); process messages travel as WebKit user messages.
//
// Threads: everything runs on the pump thread, the thread that calls cef_initialize (GTK's main thread), which must
// stay the same. Browser-side callbacks (clients' handlers, messages from pages) run only inside
// cef_do_message_loop_work / cef_run_message_loop. OnScheduleMessagePumpWork comes from the pump thread and from the
// layer's watcher thread. Render-side callbacks run on the web process's main thread.
//
// Not provided: single-process mode (single_process is ignored), turning WebKit's sandbox off by setting (it is on
// wherever it can start; no_sandbox is ignored), request contexts, persistent cookies and caches (the context is
// ephemeral), downloads, printing, pop-up windows, ending the developer tools' processes (WebKit keeps one pool of
// processes for every inspector until the program ends).
#pragma once

#include <memory>
#include <string>

#include "browser/App.h"
#include "browser/Browser.h"
#include "browser/BrowserTypes.h"
#include "browser/Client.h"

namespace browser {

// For a command line marking a sub-process ("--type=..."), shows the application its switches and answers 0;
// otherwise answers -1 at once. WebKit starts its own processes from its own programs.
int cef_execute_process(const MainArgs& args, std::shared_ptr<App> app, void* sandboxInfo);
// Starts the engine: the application sees the command line, GTK starts (it needs an X display) and the process's
// WebKit context is made (once; it stays for the next start after a test reset). Answers 1 on success, 0 when
// already initialised or there is no display.
int cef_initialize(const MainArgs& args, const Settings& settings, std::shared_ptr<App> app, void* sandboxInfo);
// Stops the engine: browsers are dropped without callbacks and WebKit's processes end.
void cef_shutdown();
// Runs the browser-side work queued now (pump thread).
void cef_do_message_loop_work();
// Runs browser-side work as it comes until cef_quit_message_loop.
void cef_run_message_loop();
void cef_quit_message_loop();

// Creates a windowless browser (`info.windowless_rendering_enabled`) or a windowed one; GetViewRect and
// OnAfterCreated come in a later pump, then the page loads. False when the engine is not initialised or the client
// is null.
bool cef_browser_host_create_browser(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url,
                                     const BrowserSettings& settings, void* requestContext);
// Creates a browser for a platform/win child window of `info`'s parent and rectangle, at once (OnAfterCreated runs
// before the answer); the page loads in later pumps. Until the toolkit has real X11 windows the view stays
// off-screen and paints into the child window's picture. Null when not initialised.
BrowserPtr cef_browser_host_create_browser_sync(const WindowInfo& info, std::shared_ptr<Client> client,
                                                const std::string& url, const BrowserSettings& settings,
                                                void* requestContext);

}  // namespace browser
