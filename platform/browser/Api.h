// The embedded browser engine, stood in for in one process: sub-process start, initialisation with settings,
// the external message pump, and browser creation. Pages load for real over HTTP(S) (PageFetcher), page scripts
// are C++ page programs (TestControl.h) run on the engine's renderer thread, and windowless browsers paint
// buffers of a deterministic picture.
//
// Threads: browser-side callbacks (clients' handlers, process messages to the browser side) run only inside
// cef_do_message_loop_work / cef_run_message_loop, on the calling (pump) thread, which must stay the same.
// Render-side callbacks run on the renderer thread. OnScheduleMessagePumpWork is called from whichever of the
// engine's threads queued work (the pump thread included).
//
// Not provided: sub-processes (the engine runs single-process), real HTML layout or JavaScript, request contexts,
// cookies, downloads, printing, the sandbox.
#pragma once

#include <memory>
#include <string>

#include "browser/App.h"
#include "browser/Browser.h"
#include "browser/BrowserTypes.h"
#include "browser/Client.h"

namespace browser {

// For a command line marking a sub-process ("--type=..."), runs it and answers its exit code (0 or more);
// otherwise answers -1 at once. The layer never starts sub-processes, so a sub-process has nothing to do.
int cef_execute_process(const MainArgs& args, std::shared_ptr<App> app, void* sandboxInfo);
// Starts the engine: the application sees the command line, the renderer thread starts, the log file opens.
// Answers 1 on success, 0 when already initialised or the renderer thread cannot start.
int cef_initialize(const MainArgs& args, const Settings& settings, std::shared_ptr<App> app, void* sandboxInfo);
// Stops the engine: loads are cancelled, browsers dropped without callbacks, the renderer thread ends.
void cef_shutdown();
// Runs the browser-side work queued now (pump thread).
void cef_do_message_loop_work();
// Runs browser-side work as it comes until cef_quit_message_loop.
void cef_run_message_loop();
void cef_quit_message_loop();

// Creates a windowless browser (`info.windowless_rendering_enabled`) or a windowed one; OnAfterCreated comes in a
// later pump, then the page loads. False when the engine is not initialised or the client is null.
bool cef_browser_host_create_browser(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url,
                                     const BrowserSettings& settings, void* requestContext);
// Creates a browser in a platform/win child window of `info`'s parent and rectangle, at once (OnAfterCreated runs
// before the answer); the page loads in later pumps. Null when not initialised.
BrowserPtr cef_browser_host_create_browser_sync(const WindowInfo& info, std::shared_ptr<Client> client,
                                                const std::string& url, const BrowserSettings& settings,
                                                void* requestContext);

}  // namespace browser
