// Starting GTK and making the process's WebKit context.
#include "browser/view/WebContext.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdlib>

#include "win/Process.h"

namespace browser {
namespace {

// Keeps the process's single WebKit context and the GTK start it depends on, both as file-level
// state. Ensure is the only path that makes the context: it starts GTK, settles the environment,
// configures a data manager, builds the context around it and then sets cache, extensions and
// sandbox. Later calls return the same pointer and ignore their arguments until Release clears it.
// Nothing here locks, so all calls must come from one thread.
constexpr char kExtensionsSuffix[] = "-webext";
constexpr char kInspectorServer[] = "WEBKIT_INSPECTOR_SERVER";
constexpr char kInspectorHttpServer[] = "WEBKIT_INSPECTOR_HTTP_SERVER";
constexpr char kInspectorHost[] = "127.0.0.1:";
constexpr char kNoProxySwitch[] = "no-proxy-server";
constexpr char kSandboxWarning[] =
    "WARN sandbox unavailable on this machine (bubblewrap cannot start), web processes run without it";
constexpr const char* kBubblewrap[] = {"/usr/bin/bwrap", "/bin/bwrap"};

// Owns one reference, taken in Ensure and dropped in Release; callers of Get and Ensure only
// borrow the pointer.
WebKitWebContext* g_context = nullptr;
// Stays true across Release, so a context made later does not start GTK again.
bool g_toolkitStarted = false;

std::string FindBubblewrap() {
    for (const char* path : kBubblewrap) {
        if (access(path, X_OK) == 0) return path;
    }
    return {};
}

}  // namespace

std::string WebContext::ExtensionsDir(const Settings& settings) {
    if (!settings.web_extensions_dir.empty()) return settings.web_extensions_dir;
    // The suffix goes on the full file name: for /opt/app/client the folder is
    // /opt/app/client-webext.
    const std::string program = win::GetModuleFileName();
    return program + kExtensionsSuffix;
}

bool WebContext::SandboxWorks() {
    const std::string bwrap = FindBubblewrap();
    if (bwrap.empty()) return false;
    // The same kind of namespaces WebKit asks bubblewrap for.
    win::ProcessInfo child;
    if (!win::CreateProcess(
            {bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--unshare-all", "--die-with-parent", "/bin/true"},
            &child)) {
        return false;
    }
    // Waits for the trial child, so the caller blocks until it exits. /bin/true exits with 0, so
    // any other result means the namespaces could not be set up.
    return win::WaitForProcessExit(child) == 0;
}

WebKitWebContext* WebContext::Get() { return g_context; }

bool WebContext::ToolkitCanStart() {
    if (g_toolkitStarted) return true;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // The connection is only a probe; GTK opens its own later.
    XCloseDisplay(display);
    std::setlocale(LC_ALL, "");
    return true;
}

bool WebContext::StartToolkit() {
    // A failed start leaves the flag false, so the next call tries again.
    if (!g_toolkitStarted) g_toolkitStarted = gtk_init_check(nullptr, nullptr);
    return g_toolkitStarted;
}

WebKitWebContext* WebContext::Ensure(const Settings& settings, const CommandLine& commandLine,
                                     const std::function<void(const std::string&)>& log) {
    if (g_context) return g_context;
    if (!StartToolkit()) return nullptr;
    // The remote inspector is read from the environment when the context is made: on the configured port only,
    // never from an inherited setting.
    if (settings.remote_debugging_port > 0) {
        setenv(kInspectorServer, (kInspectorHost + std::to_string(settings.remote_debugging_port)).c_str(), 1);
    } else {
        if (getenv(kInspectorServer)) unsetenv(kInspectorServer);
        if (getenv(kInspectorHttpServer)) unsetenv(kInspectorHttpServer);
    }
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    if (commandLine.HasSwitch(kNoProxySwitch)) {
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    }
    g_context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager, so the local one can go.
    g_object_unref(data);
    webkit_web_context_set_cache_model(g_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_web_extensions_directory(g_context, ExtensionsDir(settings).c_str());
    // The sandbox choice has to be made before the context starts its first web process, which is
    // why the trial runs here and not when a page loads.
    const bool sandbox = SandboxWorks();
    if (!sandbox) log(kSandboxWarning);
    webkit_web_context_set_sandbox_enabled(g_context, sandbox);
    return g_context;
}

void WebContext::Release() {
    if (!g_context) return;
    g_object_unref(g_context);
    g_context = nullptr;
}

}  // namespace browser
