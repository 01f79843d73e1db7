// The update module: at start-up it opens the login window and checks the platform for a newer client (or hands
// a launch-line start to the token login); a newer client is offered on the login window, downloaded with progress
// and its installer started, and the client quits. There is no way past a newer version.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Manager/IAutoUpdateManager.h"
#include "Module/CancelToken.h"
#include "Module/ModuleSingleton.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IApp;
class IConfig;
class IHttpClient;
class ILoginManager;
class ITimer;
class IWndManager;

class AutoUpdateManager : public ModuleSingleton<AutoUpdateManager, IAutoUpdateManager> {
public:
    void Load() override;
    void UnLoad() override;

    void DownloadAndInstall(const std::string& url, const std::string& installerPath) override;

    // The installer's place: the temporary folder, then "quibra/installer.exe".
    std::string InstallerPath() const;
    // Whether the client may download and start an installer from `url`: https, and its host listed in the setting
    // "update.hosts" (comma-separated; default: the application server's host).
    bool IsTrustedInstallerUrl(const std::string& url) const;

    static constexpr int kRetryMs = 5000;

private:
    struct StartUp {
        AutoUpdateManager* self;
        void operator()() const { self->OnStartUp(); }
    };
    void OnStartUp();
    void CheckUpdate();
    void OnVersion(int code, const std::string& version, const std::string& caption, const std::string& url);
    void HandleInstall(const std::string& installerPath);
    void Quit();

    uint64_t retryTimer_ = 0;
    // Callbacks of transfers still running after the module went check it before they touch the module.
    base::WeakToken alive_;
    // The UI thread, checked in debug builds by every operation the header limits to it.
    VK_THREAD_CHECKER(ownerThread_);
    // The pending version query: set to true when its answer is no longer wanted.
    std::shared_ptr<bool> versionCancelled_;
    IConfig* config_ = nullptr;
    IApp* app_ = nullptr;
    ITimer* timer_ = nullptr;
    IHttpClient* http_ = nullptr;
    IWndManager* wnds_ = nullptr;
    ILoginManager* login_ = nullptr;
};
