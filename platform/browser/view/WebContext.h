// The one WebKit web context of the client process, made for the engine's first browser (a client that shows no page
// starts none of WebKit's processes) and kept until the engine is shut down for good: ephemeral (nothing of the pages
// is stored on disk), TLS errors fail loads, the program's web-process module and its folder, one shared web process
// for related views, WebKit's sandbox when the machine can run it (otherwise off, with one warning), the remote
// inspector only on the configured port, on 127.0.0.1. GTK starts with the context: the engine's start only checks
// that the X display it needs opens, so a client that shows no page loads neither GTK nor what GTK loads with it.
//
// Threads: the pump thread only.
#pragma once

#include <functional>
#include <string>

#include "browser/BrowserTypes.h"
#include "browser/CommandLine.h"

struct _WebKitWebContext;

namespace browser {

class WebContext {
public:
    // Whether GTK could start here: it has started, or the X display opens. The process's locale is then set from
    // the environment, as GTK's start sets it, so that it does not change later when GTK starts with the first page.
    static bool ToolkitCanStart();
    // Starts GTK when it has not started; false when it cannot (no display).
    static bool StartToolkit();
    // Starts GTK and makes the context when there is none; `log` gets the engine's lines (the sandbox warning).
    // Null when GTK cannot start (no display).
    static _WebKitWebContext* Ensure(const Settings& settings, const CommandLine& commandLine,
                                     const std::function<void(const std::string&)>& log);
    // The context made by Ensure, or null.
    static _WebKitWebContext* Get();
    // Lets go of the context; WebKit ends its web and network processes. The next Ensure makes a new one.
    static void Release();
    // The web-process module's folder for `settings`.
    static std::string ExtensionsDir(const Settings& settings);
    // Whether a sandboxed process can start here (bubblewrap present and allowed to make namespaces).
    static bool SandboxWorks();
};

}  // namespace browser
