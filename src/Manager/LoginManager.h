// The login manager: everything between the user's wish to log in and the open main window. It reads the launch
// line, runs the account login (password or SMS code, with the app choice) and the token login through the user
// session, forces an update when a newer client exists, lets only anchors in while the platform reports
// bankruptcy, prepares the session's data, remembers the account and (enciphered) the password, and opens the live
// list or the launch room. Failures come back as messages on the login window; a user kicked out elsewhere is asked
// whether to log in again: a password session logs in again by itself, any other goes back to the login window.
//
// It owns no network code: every request goes through the session, organisation, application, AV and update
// modules. The windows belong to the window registry; the manager keeps non-owning pointers that the windows'
// destroyed events clear.
//
// Threads: UI thread only; every answer it waits for arrives there (the IM reconnect's is posted there first).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Manager/ILoginManager.h"
#include "Module/CancelToken.h"
#include "Module/ModuleSingleton.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IApp;
class IAutoUpdateManager;
class IAVService;
class IChatRoom;
class IConfig;
class ILiveRoomManager;
class IOrg;
class ITimer;
class ITrd;
class IUserSession;
class IWndManager;
class LoadingLoginSecretWnd;
class LoginWnd;
class LogingWnd;
class TokenLiveCommandParser;

class LoginManager : public ModuleSingleton<LoginManager, ILoginManager> {
public:
    enum LoginType : int { kAccountLogin = 0, kTokenLogin = 1 };

    LoginManager();
    ~LoginManager() override;

    void Load() override;
    void UnLoad() override;

    void Login(const std::string& account, const std::string& secret, bool passwordLogin) override;
    void Logout() override;
    void ShowLoginWnd() override;
    int GetLoginType() override;
    void LoginByToken() override;

    // The remembered password: enciphered with the key of the setting "login.pwdKey" into "login.curPwd".
    // Saving writes nothing for an empty password or one longer than 64 bytes.
    void SavePassword(const std::string& password);
    std::string LoadPassword();

    // The message shown for a failed login's (code, text).
    static std::wstring GetResultText(int code, const std::string& text);

    bool IsRunning() const { return running_; }
    bool IsCancelling() const { return cancelling_; }
    int LastResultCode() const { return lastResultCode_; }

    // How long the login waits for the bankruptcy and anchor checks (setting "login.checkTimeoutMs").
    static constexpr int kDefaultCheckTimeoutMs = 60000;

private:
    // Where a login stands; the steps without a handle of their own end at once when the login is cancelled.
    enum class Step { kIdle, kApps, kSession, kVersion, kUpdate, kChecks, kPrepare, kRoom };

    struct KickOutHandler {
        LoginManager* self;
        void operator()() const { self->OnSessionKickOut(); }
    };

    struct Credentials {
        std::string account;
        std::string secret;
    };
    // The app an account login goes on with (all empty when the account has none).
    struct AppChoice {
        std::string appId;
        std::string appName;
        bool isPlugin = false;
    };

    // Account login.
    void OnApps(uint64_t login, const Credentials& who, int code, const std::string& text, const AppChoice& app);
    void OnSessionLogin(int code, const std::string& text);
    void OnVersion(uint64_t login, int code, const std::string& version, const std::string& caption,
                   const std::string& url);
    void CheckBankrupt();
    void OnBankrupt(uint64_t login, bool isBankrupt);
    void OnAnchor(uint64_t login, int code, bool isAnchor);
    void OnChecksTimedOut(uint64_t login);
    void StopCheckTimer();
    void OnLoginSuccess();
    void ReturnToLogin(int code, const std::string& text);
    void ShowLoginResult(int code, const std::string& text);
    void OnLoginWndResult(int action, const std::string& account, const std::string& secret, bool passwordLogin);

    // Data preparation, shared by both logins.
    void BeginDataPrepare(LoginType type);
    void OnPrepareStep(uint64_t prepare, int code, const std::string& text, bool counts);
    void HandleDataPrepare(int code, const std::string& text);
    void HandleDataPrepareByToken(int code, const std::string& text);

    // Token login.
    void OnTokenLogin(int code, const std::string& text);
    void TokenFailure(int code, const std::string& text);
    void CloseSecretWnd();

    // Kick-out and re-login.
    void OnSessionKickOut();
    void AskRelogin(bool kicked);
    void ReLogin();
    // A session that cannot log in again by itself (SMS code, launch token) ends, and the login window opens on its
    // account page with the account filled in.
    void EndSessionToLoginPage();
    void ShowLoginPage(const std::string& account, const std::string& password, int flags);
    // A token login has ended, with or without success: another login may start in this process.
    void EndTokenLogin();

    // Ends the current login's bookkeeping: answers still on their way for it are ignored from now on.
    void EndLogin();
    void CloseProgressWnd();
    LoginWnd* GetOrCreateLoginWnd();

    IApp* app_ = nullptr;
    IConfig* config_ = nullptr;
    IUserSession* session_ = nullptr;
    IOrg* org_ = nullptr;
    IAVService* av_ = nullptr;
    IWndManager* wnds_ = nullptr;
    IAutoUpdateManager* update_ = nullptr;
    ILiveRoomManager* liveRoom_ = nullptr;
    IChatRoom* chatRoom_ = nullptr;
    ITrd* trd_ = nullptr;
    ITimer* timer_ = nullptr;

    LoginWnd* loginWnd_ = nullptr;
    LogingWnd* progressWnd_ = nullptr;

    bool running_ = false;
    bool cancelling_ = false;
    Step step_ = Step::kIdle;
    // Counts logins; an answer carries the number of the login that asked and is dropped when another holds.
    uint64_t loginSeq_ = 0;
    // Whether the running account login used a password (only a password is ever remembered).
    bool passwordLogin_ = false;
    uint64_t checkTimer_ = 0;

    // Data preparation.
    uint64_t prepareSeq_ = 0;
    LoginType prepareType_ = kAccountLogin;
    int lastFailingCode_ = 0;
    std::string lastFailingText_;
    int failedSteps_ = 0;
    int answeredSteps_ = 0;
    CancelTokenPtr personHandle_;
    CancelTokenPtr orgHandle_;
    CancelTokenPtr sessionHandle_;

    // Live as long as the module, that is the process.
    int lastResultCode_ = 0;
    bool firstShow_ = true;

    std::unique_ptr<TokenLiveCommandParser> parser_;
    // Answers arriving after the module went check it before they touch the module.
    base::WeakToken alive_;
    // The UI thread, checked in debug builds by every operation the header limits to it.
    VK_THREAD_CHECKER(ownerThread_);
};
