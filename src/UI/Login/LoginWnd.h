// The login window: the account login page (password or SMS code), the update page (newer version, download
// progress, download failure) and the identity page. It holds no login logic: it collects what the user types and
// hands every decision to the result functions its callers gave it.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Service/UserSession/DomainInfo.h"
#include "UI/ItemDataProvider.h"
#include "UI/WndBase.h"
#include "base/WeakToken.h"

class ITimer;
class ITrd;
class IUserSession;

class LoginWnd : public WndBase {
public:
    enum Mode : int {
        kModeNew = 0,
        kModeUpdateInfo = 1,
        kModeDownloading = 2,
        kModeDownloadFailed = 3,
        kModeLogin = 4,
        kModeIdentity = 5,
    };
    // (action, account, secret, password mode): action 0 log in, 2 the window was closed.
    using LoginFunc = std::function<void(int, const std::string&, const std::string&, bool)>;
    using ChoiceFunc = std::function<void(int)>;
    using CloseFunc = std::function<void()>;
    // (code, text, chosen entry or null): 0 with the entry, 2 when the window was closed.
    using IdentityFunc = std::function<void(int, const std::string&, DomainInfo*)>;

    // The registry's creator: made without parent, initialised, centred, shown with a 200 ms animation.
    static LoginWnd* CreateWnd();

    // Shows the login page with the remembered account and password; flag bit 0 checks the remember box, bit 1
    // (with an empty account) empties the password.
    void Init(const std::string& account, const std::string& password, int flags, LoginFunc login);
    bool IsRememberChecked();
    void HideAnimated();
    void ShowAppList(const std::vector<DomainInfo*>& apps, IdentityFunc choice);
    void ShowUpdatePage(const std::string& version, const std::string& caption, ChoiceFunc update);
    void StartChecking(CloseFunc checkingClose);
    void SetChecking(bool checking);
    void ShowDownloadProgress(CloseFunc progressClose);
    void ShowDownloadFailed(ChoiceFunc retry);
    void SetProgress(int percent);

    int GetMode() const { return mode_; }
    bool IsChecking() const { return checking_; }

    static constexpr const wchar_t* kWindowText = L"Velkan互动直播";
    static constexpr int kCountdownSeconds = 60;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    LoginWnd();

    std::string Account();
    std::string Secret();
    bool PasswordMode();
    void EnableInputs(bool enable);
    void UpdateCodeButton();
    void OnAccountChanged();
    void OnSecretChanged();
    void OnLogin();
    void OnSwitch(bool toCode);
    void OnRequestCode();
    void StartCountdown();
    void StopCountdown();
    void OnSelectionChanged(int oldRow, int newRow);
    void OnSaveIdentity();
    void OnCloseClicked();
    void DecideClose();
    toolkit::SWindow* Ctl(const char* name) { return FindChildByName(name); }

    int mode_ = kModeNew;
    bool checking_ = false;
    std::string prevAccount_;
    std::string prevSecret_;
    int countdown_ = 0;
    uint64_t countdownTimer_ = 0;
    std::shared_ptr<ItemDataProvider<DomainInfo>> identities_;
    LoginFunc login_;
    ChoiceFunc update_;
    CloseFunc checkingClose_;
    CloseFunc progressClose_;
    ChoiceFunc retry_;
    IdentityFunc identity_;
    ITimer* timer_ = nullptr;
    ITrd* trd_ = nullptr;
    IUserSession* session_ = nullptr;
    base::WeakToken alive_;
};
