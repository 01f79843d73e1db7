// The automatic update.
#include "Manager/AutoUpdateManager.h"

#include <sys/stat.h>

#include <sstream>

#include "Manager/ILoginManager.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Timer/ITimer.h"
#include "UI/Login/LoginWnd.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "win/ShellExecute.h"
#include "win/Version.h"

namespace {

const char kTag[] = "version update";
// A login type other than the two handled in OnStartUp is only logged with this text; neither a
// check nor a login starts.
const char kUnknownType[] = "StartUp unknow login typ %d";
const char kEnterCheck[] = "enter AutoUpdateManager.OnStartUp";
const char kExecFailed[] = "exec installer failed. last error:0x%x \npath:%s";
const char kUntrustedUrl[] = "installer url refused (https and a listed host only): %s";
const char kKeyHosts[] = "update.hosts";
const char kKeyAppHost[] = "server.quibra.app.host";
const char kVerbElevated[] = "runas";
const char kVerbOpen[] = "open";
constexpr int kTypeAccount = 0;
constexpr int kTypeToken = 1;
// An answer with this code ends the check in OnVersion without a retry, unlike the other non-zero
// codes.
constexpr int kCancelledCode = 2;
constexpr int kShowNormal = 1;

// Looks the window up without creating one, so a late answer or a progress report cannot bring
// back a login window that is already gone. Null when there is no registry, no entry, or an entry
// of another type.
LoginWnd* FindLoginWnd(IWndManager* wnds) {
    if (!wnds) return nullptr;
    const WndEntry* entry = wnds->FindWnd(IWndManager::KeyOf<LoginWnd>());
    return entry ? dynamic_cast<LoginWnd*>(entry->wnd) : nullptr;
}

}  // namespace

void AutoUpdateManager::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    config_ = Get<IConfig>();
    app_ = Get<IApp>();
    timer_ = Get<ITimer>();
    http_ = Get<IHttpClient>();
    wnds_ = Get<IWndManager>();
    login_ = Get<ILoginManager>();
    // Subscribing comes last, so OnStartUp finds the services it needs already fetched.
    if (app_) app_->StartUpEvent += StartUp{this};
}

void AutoUpdateManager::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The timer's callback holds a bare `this`, so the timer has to go before the module does. The
    // version query's callback holds one too; the flag set below makes it return before it uses
    // it.
    if (retryTimer_ != 0 && timer_) timer_->KillTimer(retryTimer_);
    retryTimer_ = 0;
    if (versionCancelled_) *versionCancelled_ = true;
    if (app_) app_->StartUpEvent -= StartUp{this};
}

void AutoUpdateManager::OnStartUp() {
    // Without a login manager the type falls back to kTypeAccount, so `login_` is known to be set
    // in the token branch below.
    const int type = login_ ? login_->GetLoginType() : kTypeAccount;
    if (type == kTypeAccount) {
        CheckUpdate();
    } else if (type == kTypeToken) {
        login_->LoginByToken();
    } else {
        VKLOG_INFO("", kUnknownType, type);
    }
}

std::string AutoUpdateManager::InstallerPath() const {
    // The two parts are joined without a separator, so one of them has to bring it.
    return (app_ ? app_->GetTempDir() : std::string()) + kInstallerPath;
}

void AutoUpdateManager::Quit() {
    if (app_) app_->Quit();
}

// Runs at start-up and again from the retry timer of OnVersion. It puts the login window into its
// checking state and asks for the current version; without the application service it stops after
// showing the window.
void AutoUpdateManager::CheckUpdate() {
    VKLOG_INFO("", "%s", kEnterCheck);
    LoginWnd* wnd = wnds_ ? IWndManager::GetOrCreate<LoginWnd>(wnds_) : nullptr;
    if (login_) login_->ShowLoginWnd();
    if (wnd) {
        // Ending the check from the window quits the client. The pending answer is disowned and
        // the retry timer killed first, so neither starts new work while the client is closing.
        wnd->StartChecking([this] {
            if (versionCancelled_) *versionCancelled_ = true;
            versionCancelled_.reset();
            if (retryTimer_ != 0 && timer_) timer_->KillTimer(retryTimer_);
            retryTimer_ = 0;
            Quit();
        });
    }
    if (!app_) return;
    // Each query has a flag of its own. The callback shares its ownership, so it can read the flag
    // even when the module is gone, and it uses `this` only after that test.
    auto cancelled = std::make_shared<bool>(false);
    versionCancelled_ = cancelled;
    app_->QueryPcVersion([this, cancelled](int code, std::string version, std::string caption, std::string url) {
        if (*cancelled) return;  // the check was closed, or the module unloaded
        // Another CheckUpdate may have stored a newer flag here; that one belongs to its own query
        // and must stay.
        if (versionCancelled_ == cancelled) versionCancelled_.reset();
        OnVersion(code, version, caption, url);
    });
}

// Sorts the answer into four ways: cancelled does nothing, another failure checks again after
// kRetryMs (5000 ms), a newer version is offered, and otherwise the window leaves its checking
// state so that the login can go on.
void AutoUpdateManager::OnVersion(int code, const std::string& version, const std::string& caption,
                                  const std::string& url) {
    if (code == kCancelledCode) return;
    if (code != 0) {
        if (!timer_) return;
        retryTimer_ = timer_->SetOnceTimer(kRetryMs, [this](uint64_t) {
            // The timer fires once, so its id is dropped before the new check; UnLoad would
            // otherwise kill an id that is no longer ours.
            retryTimer_ = 0;
            CheckUpdate();
        });
        return;
    }
    // The answer goes to the window the check showed, when it still exists.
    LoginWnd* wnd = FindLoginWnd(wnds_);
    const std::string own = app_ ? app_->GetVersion() : std::string();
    if (FileUtil::CompareVersionString(version, own) > 0) {
        if (!wnd) return;
        const std::string installer = InstallerPath();
        // Choice 0 downloads and any other choice quits, so the page has no answer that continues
        // with the old version.
        wnd->ShowUpdatePage(version, caption, [this, url, installer](int choice) {
            if (choice == 0) {
                DownloadAndInstall(url, installer);
            } else {
                Quit();
            }
        });
        return;
    }
    if (wnd) wnd->SetChecking(false);
}

// Hosts are compared whole and exactly, so a subdomain of a listed host is refused unless it is
// listed itself. Without a configuration the list is empty and each URL is refused.
bool AutoUpdateManager::IsTrustedInstallerUrl(const std::string& text) const {
    base::Url url(text);
    if (!url.IsValid() || url.GetScheme() != "https" || url.GetHost().empty()) return false;
    ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    const std::string appHost = global ? global->Find(kKeyAppHost, "") : std::string();
    const std::string hosts = global ? global->Find(kKeyHosts, appHost) : appHost;
    std::stringstream list(hosts);
    std::string host;
    while (std::getline(list, host, ',')) {
        // A list such as "a, b" splits into "a" and " b"; trimming lets the second one match.
        // Empty pieces, as from "a,,b", are skipped.
        host = base::TrimText(host);
        if (!host.empty() && host == url.GetHost()) return true;
    }
    return false;
}

// Checks the URL, prepares the folder, starts the transfer and then shows its progress. A retry
// after a failure runs this method again from the top, URL check included.
void AutoUpdateManager::DownloadAndInstall(const std::string& url, const std::string& installerPath) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    LoginWnd* wnd = wnds_ ? IWndManager::GetOrCreate<LoginWnd>(wnds_) : nullptr;
    // The installer is downloaded code started with raised rights: only over verified TLS from the platform's hosts.
    if (!IsTrustedInstallerUrl(url)) {
        VKLOG_ERROR(kTag, kUntrustedUrl, url.c_str());
        if (wnd) {
            wnd->ShowDownloadFailed([this, url, installerPath](int choice) {
                if (choice == 0) {
                    DownloadAndInstall(url, installerPath);
                } else {
                    Quit();
                }
            });
        }
        return;
    }
    // "t/quibra/installer.exe" gives "t/quibra/", slash included. Without a slash, npos + 1 wraps
    // to 0 and the folder is empty.
    const std::string folder = installerPath.substr(0, installerPath.rfind('/') + 1);
    FileUtil::MakesureDirExist(folder);
    ::chmod(folder.c_str(), 0700);

    // Shared by the completion and the window's cancel; the completion empties it.
    auto holder = std::make_shared<CancelTokenPtr>();
    if (!http_) return;
    *holder = http_->Download(
        base::Url(url), std::string(), installerPath,
        [this, alive = alive_.Token(), holder, url, installerPath](int code, std::string) {
            // Emptied before the module is tested, so a cancel pressed after the end of the
            // transfer finds no token to act on.
            holder->reset();
            if (!alive.IsValid()) return;
            if (code == 0) {
                HandleInstall(installerPath);
                return;
            }
            if (LoginWnd* w = FindLoginWnd(wnds_)) {
                w->ShowDownloadFailed([this, url, installerPath](int choice) {
                    if (choice == 0) {
                        DownloadAndInstall(url, installerPath);
                    } else {
                        Quit();
                    }
                });
            }
        },
        [this, alive = alive_.Token()](int64_t done, int64_t total, long, void*) {
            if (!alive.IsValid()) return true;
            // Multiplying first keeps the integer division useful: 512 of 2048 gives 51200 / 2048
            // = 25, while 512 / 2048 would be 0. A total of zero or less reports 0.
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
            if (LoginWnd* w = FindLoginWnd(wnds_)) w->SetProgress(percent);
            return true;
        },
        -1);
    if (wnd) {
        wnd->ShowDownloadProgress([this, holder] {
            if (*holder) (*holder)->Cancel();
            Quit();
        });
    }
}

// The client quits once the installer has been started. When the start fails it logs the system's
// error and keeps running.
void AutoUpdateManager::HandleInstall(const std::string& installerPath) {
    // The download wrote the file only once it was complete; only then is it made executable.
    ::chmod(installerPath.c_str(), 0700);
    win::OsVersionInfoEx ex;
    win::OsVersionInfo basic;
    uint32_t major = 0;
    // The basic query is the fallback for the extended one; when both fail `major` stays 0 and the
    // plain "open" verb is used.
    if (win::GetVersionEx(&ex)) {
        major = ex.majorVersion;
    } else if (win::GetVersionEx(&basic)) {
        major = basic.majorVersion;
    }
    // Version 6 is Windows Vista, which brought User Account Control; from there on "runas" asks
    // the user for elevation.
    const char* verb = major >= 6 ? kVerbElevated : kVerbOpen;
    if (win::ShellExecute(verb, installerPath, kShowNormal)) {
        Quit();
        return;
    }
    VKLOG_ERROR(kTag, kExecFailed, win::GetLastError(), installerPath.c_str());
}
