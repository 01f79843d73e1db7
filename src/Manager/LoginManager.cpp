// The login manager.
#include "Manager/LoginManager.h"

#include <optional>
#include <vector>

#include "Manager/IAutoUpdateManager.h"
#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Manager/TokenLiveCommandParser.h"
#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Org/Employee.h"
#include "Service/Org/IOrg.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/DomainInfo.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/Login/LoadingLoginSecretWnd.h"
#include "UI/Login/LoginWnd.h"
#include "UI/Login/LogingWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/View/IRoomView.h"
#include "UI/View/RoomViewFactory.h"
#include "Util/AES.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/TextConv.h"

namespace {

const char kTag[] = "login";
const char kSessionTag[] = "us.login";
const char kBeginPrepare[] = "begin prepare data";
const char kEndPrepare[] = "end prepare data";
const char kEndPrepareByToken[] = "end prepare data _HandleDataPrepareByToken";
const char kOnSuccess[] = "on success";
const char kLogoutReturn[] = "logout->return to login";
const char kReturn[] = "return to login";
const char kReloginFailed[] = "login fail on login sdk";
const char kKickedToLoginPage[] = "kicked out of a session that cannot log in again by itself: back to the login page";
const char kChecksTimedOut[] = "no answer of the bankruptcy or anchor check within %d ms";
const char kDevicesFailed[] = "devices not ready for the login (code %d), going on";
const char kBadKey[] = "setting login.pwdKey is not a 32-digit hexadecimal key; the built-in key is used";
const char kBadSavedPassword[] = "remembered password unreadable; the password box stays empty";

const char kKeyAccount[] = "login.curAccount";
const char kKeyName[] = "login.name";
const char kKeyId[] = "login.id";
const char kKeyRemember[] = "login.IsRcdPsw";
const char kKeyPassword[] = "login.curPwd";
const char kKeyPwdKey[] = "login.pwdKey";
const char kKeyCheckTimeout[] = "login.checkTimeoutMs";

const wchar_t kCaptionHint[] = L"提示";
const wchar_t kCaptionLogin[] = L"登录";
const wchar_t kAnchorsOnly[] = L"仅支持主播登录";
const wchar_t kAskKicked[] = L"您已在其他客户端登录，是否重新登录？";
const wchar_t kAskFailed[] = L"后台异常，登录失败，是否重新登录？";

// Ends a login without a message box. It comes from cancelled requests and is also passed on by
// the steps that notice a cancel themselves.
constexpr int kCodeCancelled = 2;
constexpr int kCodeNetwork = 3;
constexpr int kCodeWrongPassword = 5;
// Person record, organisation binding and devices. It must equal the number of OnPrepareStep
// answers that BeginDataPrepare brings about: with a higher number the preparation would not end,
// with a lower one it would end before the last answer.
constexpr int kPrepareSteps = 3;
constexpr int kMsgBoxOk = 1;

}  // namespace

LoginManager::LoginManager() = default;
LoginManager::~LoginManager() = default;

// Puts the state back to "no login" and fetches the services. The pointers may be null, which is
// why the steps below test most of them and choose a way on without the service.
void LoginManager::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    running_ = false;
    cancelling_ = false;
    sessionHandle_.reset();
    personHandle_.reset();
    orgHandle_.reset();
    parser_ = std::make_unique<TokenLiveCommandParser>();
    app_ = Get<IApp>();
    config_ = Get<IConfig>();
    session_ = Get<IUserSession>();
    org_ = Get<IOrg>();
    av_ = Get<IAVService>();
    wnds_ = Get<IWndManager>();
    update_ = Get<IAutoUpdateManager>();
    liveRoom_ = Get<ILiveRoomManager>();
    chatRoom_ = Get<IChatRoom>();
    trd_ = Get<ITrd>();
    timer_ = Get<ITimer>();
    // UnLoad takes the handler off again with a KickOutHandler built from the same pointer, so the
    // two must be built alike.
    if (session_) session_->KickOutEvent += KickOutHandler{this};
}

void LoginManager::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    StopCheckTimer();
    // The session outlives this module's unloading; a kick-out after it must not reach a deleted module.
    if (session_) session_->KickOutEvent -= KickOutHandler{this};
    parser_.reset();
    // From here on the guarded callbacks return before they touch a member.
    alive_.Invalidate();
}

// Without a parser, before Load or after UnLoad, the type is the account login.
int LoginManager::GetLoginType() { return parser_ ? parser_->GetLoginType() : kAccountLogin; }

// ---- Account login ----

void LoginManager::Login(const std::string& account, const std::string& secret, bool passwordLogin) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (running_) return;
    running_ = true;
    cancelling_ = false;
    passwordLogin_ = passwordLogin;
    step_ = Step::kApps;
    // The number marks the callbacks of this login. Once EndLogin has raised it, say from 1 to 2,
    // an answer carrying 1 no longer matches and is dropped.
    const uint64_t login = ++loginSeq_;
    const Credentials who{account, secret};
    if (!session_) {
        // No session service counts as a plain failure with code 1, which ends at the login window
        // with the general failure text.
        OnApps(login, who, 1, std::string(), AppChoice());
        return;
    }
    auto apps = [this, alive = alive_.Token(), login, who](int code, std::string text,
                                                           const std::vector<DomainInfo*>& list) {
        if (!alive.IsValid() || login != loginSeq_) return;
        // An empty list with code 0 is no failure here: the login goes on with an empty app
        // choice.
        if (code != 0 || list.empty()) {
            OnApps(login, who, code, text, AppChoice());
            return;
        }
        // A single app is taken without asking. Its fields are copied into AppChoice, so the later
        // steps do not depend on the list's entries.
        if (list.size() == 1) {
            OnApps(login, who, 0, text, AppChoice{list[0]->appId, list[0]->appName, list[0]->isPlugin});
            return;
        }
        LoginWnd* wnd = GetOrCreateLoginWnd();
        if (!wnd) {
            OnApps(login, who, 1, text, AppChoice());
            return;
        }
        wnd->ShowAppList(list,
                         [this, alive, login, who](int choiceCode, const std::string& choiceText, DomainInfo* entry) {
                             // The user may take a long time to choose, so the login number is
                             // compared once more. A choice without an entry becomes an empty
                             // AppChoice and is judged by its code.
                             if (!alive.IsValid() || login != loginSeq_) return;
                             OnApps(login, who, choiceCode, choiceText,
                                    entry ? AppChoice{entry->appId, entry->appName, entry->isPlugin} : AppChoice());
                         });
    };
    if (passwordLogin) {
        session_->loginAppAndCompany(account, secret, std::move(apps));
    } else {
        session_->queryUserAppIdsWithVerCode(account, secret, std::move(apps));
    }
}

// Goes on once the app is known or the query has failed. Code 2, given up at the choice, quits the
// program; other failures lead back to the login window.
void LoginManager::OnApps(uint64_t login, const Credentials& who, int code, const std::string& text,
                          const AppChoice& app) {
    if (login != loginSeq_) return;
    if (code == kCodeCancelled) {
        if (app_) app_->Quit();
        return;
    }
    if (code != 0) {
        ReturnToLogin(code, text);
        return;
    }
    // Hidden and not closed, because OnLoginSuccess still reads the remember box from this window.
    if (loginWnd_) loginWnd_->HideAnimated();
    if (wnds_ && !progressWnd_) {
        progressWnd_ = IWndManager::GetOrCreate<LogingWnd>(wnds_, nullptr, who.account);
        if (progressWnd_) {
            progressWnd_->destroyHandlers += [this, alive = alive_.Token()] {
                // The window can be destroyed from elsewhere, and the pointer must not outlast it.
                if (alive.IsValid()) progressWnd_ = nullptr;
            };
        }
    }
    if (progressWnd_) progressWnd_->ShowWindow(win::SW_SHOW);
    // Set before the request because the answer may come while Login is still running.
    // OnSessionLogin then moves the step on, and the test after the call sees that no handle needs
    // keeping.
    step_ = Step::kSession;
    auto done = [this, alive = alive_.Token(), login](int answer, std::string answerText) {
        if (!alive.IsValid() || login != loginSeq_) return;
        OnSessionLogin(answer, answerText);
    };
    CancelTokenPtr handle =
        session_->Login(who.account, who.secret, app.appId, app.appName, app.isPlugin, passwordLogin_, done);
    // A refusal has answered already; only a request still running is kept for cancelling.
    if (handle && !handle->Delivered() && login == loginSeq_ && step_ == Step::kSession) sessionHandle_ = handle;
}

// Takes the session's answer. The handle is dropped first because the request is over and there is
// nothing left to cancel. Without the app service the version query is skipped.
void LoginManager::OnSessionLogin(int code, const std::string& text) {
    sessionHandle_.reset();
    if (code != 0) {
        ReturnToLogin(code, text);
        return;
    }
    step_ = Step::kVersion;
    if (!app_) {
        CheckBankrupt();
        return;
    }
    const uint64_t login = loginSeq_;
    app_->QueryPcVersion(
        [this, alive = alive_.Token(), login](int code, std::string version, std::string caption, std::string url) {
            if (!alive.IsValid()) return;
            OnVersion(login, code, version, caption, url);
        });
}

void LoginManager::OnVersion(uint64_t login, int code, const std::string& version, const std::string& caption,
                             const std::string& url) {
    if (login != loginSeq_) return;  // the login ended (cancelled) while the version was asked for
    // A failed version query does not stop the login; it is treated like "nothing newer". With
    // equal versions the comparison gives 0 and the login goes on too.
    if (code != 0 || FileUtil::CompareVersionString(version, app_->GetVersion()) <= 0) {
        CheckBankrupt();
        return;
    }
    // A newer client exists: there is no way past it. The login stays running, so no other login starts here.
    step_ = Step::kUpdate;
    auto alive = alive_.Token();
    if (LoginWnd* wnd = GetOrCreateLoginWnd()) {
        wnd->ShowUpdatePage(version, caption, [this, alive, url](int choice) {
            if (!alive.IsValid() || !app_) return;
            // Choice 0 downloads and installs the new client, another choice quits.
            if (choice != 0) {
                app_->Quit();
                return;
            }
            if (update_) update_->DownloadAndInstall(url, app_->GetTempDir() + IAutoUpdateManager::kInstallerPath);
        });
    }
    // The session login had already succeeded, so the session is ended while the update page is
    // up. The progress window goes when the logout has answered.
    session_->Logout([this, alive](int, std::string) {
        if (!alive.IsValid()) return;
        CloseProgressWnd();
        if (loginWnd_) loginWnd_->ShowWindow(win::SW_SHOW);
    });
}

// Asks whether the company is bankrupt, under one time limit that also covers the anchor check
// which may follow. The answer's code is not looked at, just the flag.
void LoginManager::CheckBankrupt() {
    step_ = Step::kChecks;
    const uint64_t login = loginSeq_;
    auto alive = alive_.Token();
    // The checks retry until they get an answer; the login waits for them only so long.
    ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    int limitMs = global ? global->GetInt(kKeyCheckTimeout, kDefaultCheckTimeoutMs) : kDefaultCheckTimeoutMs;
    // Zero or a negative setting, such as -5, falls back to the default, so the limit cannot be
    // switched off through the setting.
    if (limitMs <= 0) limitMs = kDefaultCheckTimeoutMs;
    StopCheckTimer();
    if (timer_) {
        checkTimer_ = timer_->SetOnceTimer(limitMs, [this, alive, login, limitMs](uint64_t) {
            if (!alive.IsValid()) return;
            // The timer has fired, so its id is cleared before EndLogin calls StopCheckTimer;
            // otherwise that would kill an id no longer in use.
            checkTimer_ = 0;
            if (login != loginSeq_) return;
            VKLOG_WARN(kTag, kChecksTimedOut, limitMs);
            ReturnToLogin(kCodeNetwork, std::string());
        });
    }
    session_->CheckIsBankrupt([this, alive, login](int, std::string, bool isBankrupt) {
        if (!alive.IsValid()) return;
        OnBankrupt(login, isBankrupt);
    });
}

// A company that is not bankrupt goes straight to data preparation. For a bankrupt one the timer
// keeps running, since the anchor check still has to answer within the same limit.
void LoginManager::OnBankrupt(uint64_t login, bool isBankrupt) {
    if (login != loginSeq_) return;
    if (!isBankrupt) {
        StopCheckTimer();
        BeginDataPrepare(kAccountLogin);
        return;
    }
    session_->IsAnchor([this, alive = alive_.Token(), login](int code, std::string, bool isAnchor) {
        if (!alive.IsValid()) return;
        OnAnchor(login, code, isAnchor);
    });
}

void LoginManager::OnAnchor(uint64_t login, int code, bool isAnchor) {
    // A failed check decides nothing: the step stays as it is, and the running check timer ends
    // the login with the network error.
    if (login != loginSeq_ || code != 0) return;
    // Stopped before the message box below, so the timeout cannot strike while the user is still
    // reading it.
    StopCheckTimer();
    if (isAnchor) {
        BeginDataPrepare(kAccountLogin);
        return;
    }
    MyMsgBox::Show(nullptr, kAnchorsOnly, kCaptionHint, 0);
    if (app_) app_->Quit();
}

// An id of 0 means that no timer is set, so calling this repeatedly does no harm.
void LoginManager::StopCheckTimer() {
    if (checkTimer_ != 0 && timer_) timer_->KillTimer(checkTimer_);
    checkTimer_ = 0;
}

void LoginManager::OnLoginSuccess() {
    VKLOG_INFO(kTag, "%s", kOnSuccess);
    EndLogin();
    running_ = false;
    cancelling_ = false;
    if (!loginWnd_) return;
    // Read before Close, because destroying the window clears loginWnd_.
    const bool remember = loginWnd_->IsRememberChecked();
    loginWnd_->Close();

    ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    if (global) global->SetString(kKeyAccount, session_->GetUserInfo().account);
    CloseProgressWnd();
    if (global) {
        global->SetString(kKeyName, session_->GetPersonInfo().userName);
        Employee* employee = session_->GetCurEmployee();
        global->SetString(kKeyId, employee ? employee->empId : std::string());
        if (remember) {
            global->SetInt(kKeyRemember, 1);
            // Only a password is remembered: an SMS code is good for one login and would come back as a password.
            if (passwordLogin_) SavePassword(session_->GetUserInfo().secret);
        } else {
            // Clearing the box also wipes the password stored earlier, not just the flag.
            global->SetInt(kKeyRemember, 0);
            global->SetString(kKeyPassword, "");
        }
    }

    const LaunchParams params = parser_ ? parser_->GetParams() : LaunchParams();
    if (liveRoom_) {
        // Launch parameters lead into a room when both the resource id and the extra value are
        // there; with either one empty the main window opens instead.
        if (!params.resourceId.empty() && !params.extra.empty()) {
            liveRoom_->Entry().OpenLiveRoom(params.resourceId, params.extra, false, false, nullptr);
        } else {
            liveRoom_->ShowMainWnd();
        }
    }
    if (chatRoom_) chatRoom_->FetchCurrentLocation();
}

// The common way back for a failed or cancelled account login. A session that is already logged in
// is logged out first, and the result appears when that has answered.
void LoginManager::ReturnToLogin(int code, const std::string& text) {
    // Late answers of this login's steps are dropped from here on; running stays set until the window is back.
    EndLogin();
    if (session_ && session_->IsLogin()) {
        session_->Logout([this, alive = alive_.Token(), code, text](int, std::string) {
            if (!alive.IsValid()) return;
            VKLOG_INFO("", "%s", kLogoutReturn);
            ShowLoginResult(code, text);
        });
        return;
    }
    VKLOG_INFO("", "%s", kReturn);
    ShowLoginResult(code, text);
}

void LoginManager::ShowLoginResult(int code, const std::string& text) {
    // Logout comes here without passing through ReturnToLogin, so the login is ended here as well.
    // A second call merely raises the number once more.
    EndLogin();
    running_ = false;
    cancelling_ = false;
    // Kept for ShowLoginWnd, which sets flag 2 after a wrong password.
    lastResultCode_ = code;
    if (code != kCodeCancelled) {
        MyMsgBox::Show(loginWnd_ ? loginWnd_->GetHwnd() : nullptr, GetResultText(code, text), kCaptionHint, 0);
    }
    CloseProgressWnd();
    ShowLoginWnd();
}

// Turns a result code into the text for the user. The server's own text is used for code 4 alone;
// codes not listed, such as the 1 used for a missing service, give the general failure text.
std::wstring LoginManager::GetResultText(int code, const std::string& text) {
    switch (code) {
        case 0:
            return L"成功";
        case 2:
            return L"取消";
        case 3:
            return L"网络错误";
        case 4:
            return L"服务器错误：" + base::Utf8ToWide(text);
        case 5:
            return L"密码错误";
        default:
            return L"登录失败";
    }
}

// ---- The login window ----

LoginWnd* LoginManager::GetOrCreateLoginWnd() {
    // An existing window is returned as it is, so the destroy handler is added once per window.
    // The result is null without a window manager.
    if (loginWnd_ || !wnds_) return loginWnd_;
    loginWnd_ = IWndManager::GetOrCreate<LoginWnd>(wnds_);
    if (loginWnd_) {
        loginWnd_->destroyHandlers += [this, alive = alive_.Token()] {
            if (alive.IsValid()) loginWnd_ = nullptr;
        };
    }
    return loginWnd_;
}

void LoginManager::ShowLoginWnd() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    std::string account;
    std::string password;
    int remember = 0;
    // The saved account and password are filled in on the first showing alone. Later showings pass
    // empty values and leave flag 1 unset.
    if (firstShow_) {
        firstShow_ = false;
        if (ConfigStore* global = config_ ? config_->GlobalStore() : nullptr) {
            account = global->Find(kKeyAccount, "");
            remember = global->GetInt(kKeyRemember, 0);
            if (remember != 0) password = LoadPassword();
        }
    }
    // Flag 1 stands for the remembered password, flag 2 for a wrong one. A first showing with a
    // remembered password gives 1; a later one after code 5 gives 2.
    int flags = 0;
    if (remember != 0) flags |= 1;
    if (lastResultCode_ == kCodeWrongPassword) flags |= 2;
    ShowLoginPage(account, password, flags);
}

void LoginManager::ShowLoginPage(const std::string& account, const std::string& password, int flags) {
    LoginWnd* wnd = GetOrCreateLoginWnd();
    if (!wnd) return;
    wnd->Init(account, password, flags,
              [this, alive = alive_.Token()](int action, const std::string& acc, const std::string& secret,
                                             bool passwordLogin) {
                  if (alive.IsValid()) OnLoginWndResult(action, acc, secret, passwordLogin);
              });
}

// Action 0 carries the entered data into Login; another action quits the program.
void LoginManager::OnLoginWndResult(int action, const std::string& account, const std::string& secret,
                                    bool passwordLogin) {
    if (action != 0) {
        if (app_) app_->Quit();
        return;
    }
    Login(account, secret, passwordLogin);
}

void LoginManager::CloseProgressWnd() {
    if (progressWnd_) progressWnd_->Close();  // its destroyed event clears the pointer
    progressWnd_ = nullptr;
}

// Makes the present login's number stale, stops the check timer and sets the step to idle. It
// leaves running_ and cancelling_ alone on purpose: ReturnToLogin needs running_ to stay set while
// the logout is under way, so callers clear the two flags themselves.
void LoginManager::EndLogin() {
    ++loginSeq_;
    StopCheckTimer();
    step_ = Step::kIdle;
}

// ---- Data preparation ----

void LoginManager::BeginDataPrepare(LoginType type) {
    VKLOG_INFO(kTag, "%s", kBeginPrepare);
    step_ = Step::kPrepare;
    prepareType_ = type;
    answeredSteps_ = 0;
    failedSteps_ = 0;
    lastFailingCode_ = 0;
    lastFailingText_.clear();
    personHandle_.reset();
    orgHandle_.reset();
    const uint64_t prepare = ++prepareSeq_;
    auto alive = alive_.Token();

    // The person record and the organisation binding decide the login; the devices only have to be tried.
    if (session_) {
        CancelTokenPtr handle = session_->QueryPersonInfo([this, alive, prepare](int code, std::string text) {
            if (!alive.IsValid() || prepare != prepareSeq_) return;
            personHandle_.reset();
            OnPrepareStep(prepare, code, text, true);
        });
        // The handle is kept just for a request still running in this preparation; storing one
        // already answered would leave something for Logout to cancel in vain.
        if (handle && !handle->Delivered() && prepare == prepareSeq_) personHandle_ = handle;
    } else {
        // A missing session service counts as a failure with code 1; a missing media service
        // further down answers 0, because the devices do not decide the login.
        OnPrepareStep(prepare, 1, std::string(), true);
    }
    if (org_) {
        CancelTokenPtr handle = org_->QueryUserInfoBound([this, alive, prepare](int code, std::string text) {
            if (!alive.IsValid() || prepare != prepareSeq_) return;
            orgHandle_.reset();
            OnPrepareStep(prepare, code, text, true);
        });
        if (handle && !handle->Delivered() && prepare == prepareSeq_) orgHandle_ = handle;
    } else {
        OnPrepareStep(prepare, 1, std::string(), true);
    }
    if (av_) {
        // The devices are stopped and then started, yet the pair gives one answer: a failed stop
        // reports at once and no start follows, otherwise the start reports.
        av_->Stop([this, alive, prepare](int code, std::string text) {
            if (!alive.IsValid() || prepare != prepareSeq_) return;
            if (code != 0) {
                OnPrepareStep(prepare, code, text, false);
                return;
            }
            av_->Start([this, alive, prepare](int startCode, std::string startText) {
                if (!alive.IsValid()) return;
                OnPrepareStep(prepare, startCode, startText, false);
            });
        });
    } else {
        OnPrepareStep(prepare, 0, std::string(), false);
    }
}

// Counts the answers and hands over after the third. With several counted failures the latest code
// and text win. If the person query fails with 3, the binding answers 0 and the devices fail, one
// failure is counted and code 3 is reported.
void LoginManager::OnPrepareStep(uint64_t prepare, int code, const std::string& text, bool counts) {
    if (prepare != prepareSeq_) return;
    if (code != 0) {
        if (counts) {
            lastFailingCode_ = code;
            lastFailingText_ = text;
            ++failedSteps_;
        } else {
            VKLOG_WARN(kTag, kDevicesFailed, code);
        }
    }
    if (++answeredSteps_ < kPrepareSteps) return;
    // Raised before the handlers run, so a further answer for this preparation is dropped.
    ++prepareSeq_;  // this preparation is over
    if (prepareType_ == kAccountLogin) {
        HandleDataPrepare(code, text);
    } else {
        HandleDataPrepareByToken(code, text);
    }
}

// The two arguments belong to whichever step answered last and say nothing about the whole, so
// they are ignored. The failure count and the last failing code decide.
void LoginManager::HandleDataPrepare(int, const std::string&) {
    VKLOG_INFO(kTag, "%s", kEndPrepare);
    sessionHandle_.reset();
    if (failedSteps_ > 0) {
        ReturnToLogin(lastFailingCode_, lastFailingText_);
        return;
    }
    // Cancelled after the counted steps had answered: the session is logged out, so this is no success.
    if (cancelling_) {
        ReturnToLogin(kCodeCancelled, std::string());
        return;
    }
    OnLoginSuccess();
}

// Does for the token login what HandleDataPrepare does for the account login, with other endings:
// a failure quits the program through TokenFailure, and success opens the room from the launch
// parameters.
void LoginManager::HandleDataPrepareByToken(int, const std::string&) {
    VKLOG_INFO(kTag, "%s", kEndPrepareByToken);
    sessionHandle_.reset();
    auto alive = alive_.Token();
    if (failedSteps_ > 0 || cancelling_) {
        // A counted failure goes before the cancel. A cancelled request has already failed with
        // code 2, so both ways end without a message.
        const int code = failedSteps_ > 0 ? lastFailingCode_ : kCodeCancelled;
        const std::string text = failedSteps_ > 0 ? lastFailingText_ : std::string();
        EndLogin();
        if (session_ && session_->IsLogin()) {
            session_->Logout([this, alive, code, text](int, std::string) {
                if (!alive.IsValid()) return;
                VKLOG_INFO(kTag, "%s", kLogoutReturn);
                TokenFailure(code, text);
            });
        } else {
            VKLOG_INFO(kTag, "%s", kReturn);
            TokenFailure(code, text);
        }
        return;
    }
    step_ = Step::kRoom;
    const LaunchParams params = parser_ ? parser_->GetParams() : LaunchParams();
    if (!liveRoom_) {
        CloseSecretWnd();
        EndTokenLogin();
        return;
    }
    const uint64_t login = loginSeq_;
    liveRoom_->Entry().OpenLiveRoom(params.resourceId, params.extra, false, true,
                                    [this, alive, login](int, const std::string&) {
                                        if (!alive.IsValid()) return;
                                        // The loading window goes in either case, but the flags
                                        // are cleared just for the login that opened the room; a
                                        // later login keeps its own.
                                        CloseSecretWnd();
                                        // The token login is over once its room has answered, whatever the answer.
                                        if (login == loginSeq_) EndTokenLogin();
                                    });
}

void LoginManager::EndTokenLogin() {
    EndLogin();
    running_ = false;
    cancelling_ = false;
}

// ---- Token login ----

void LoginManager::LoginByToken() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (running_) return;
    if (wnds_) IWndManager::GetOrCreate<LoadingLoginSecretWnd>(wnds_);
    running_ = true;
    cancelling_ = false;
    // Cleared so that OnLoginSuccess does not take this login's secret for a password worth
    // remembering.
    passwordLogin_ = false;
    step_ = Step::kSession;
    const uint64_t login = ++loginSeq_;
    if (!session_) {
        OnTokenLogin(1, std::string());
        return;
    }
    const LaunchParams p = parser_ ? parser_->GetParams() : LaunchParams();
    CancelTokenPtr handle = session_->LoginByToken(p.pluginId, p.pluginType, p.emplId, p.phone, p.time, p.token,
                                                   [this, alive = alive_.Token(), login](int code, std::string text) {
                                                       if (!alive.IsValid() || login != loginSeq_) return;
                                                       OnTokenLogin(code, text);
                                                   });
    if (handle && !handle->Delivered() && login == loginSeq_ && step_ == Step::kSession) sessionHandle_ = handle;
}

// A refused token has no login window to return to: the server's text is shown and the program
// quits.
void LoginManager::OnTokenLogin(int code, const std::string& text) {
    sessionHandle_.reset();
    if (code != 0) {
        EndTokenLogin();
        CloseSecretWnd();
        MyMsgBox::Show(nullptr, base::Utf8ToWide(text), L"", 0);
        if (app_) app_->Quit();
        return;
    }
    BeginDataPrepare(kTokenLogin);
}

// Ends a token login that failed after the session step. The state is cleared before the message
// box, and code 2 quits without showing one.
void LoginManager::TokenFailure(int code, const std::string& text) {
    CloseSecretWnd();
    EndTokenLogin();
    if (code != kCodeCancelled) MyMsgBox::Show(nullptr, GetResultText(code, text), kCaptionHint, 0);
    if (app_) app_->Quit();
}

void LoginManager::CloseSecretWnd() {
    if (!wnds_) return;
    // Looked up by key, so nothing is created just to be closed; the entry may also hold no
    // window.
    if (const WndEntry* entry = wnds_->FindWnd(IWndManager::KeyOf<LoadingLoginSecretWnd>())) {
        if (entry->wnd) entry->wnd->Close();
    }
}

// ---- Cancelling ----

void LoginManager::Logout() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!running_ || cancelling_) return;
    cancelling_ = true;
    // Cancelled requests answer code 2, which takes the login back to the window without a message.
    if (CancelTokenPtr handle = std::move(sessionHandle_)) handle->Cancel();
    if (CancelTokenPtr handle = std::move(personHandle_)) handle->Cancel();
    if (CancelTokenPtr handle = std::move(orgHandle_)) handle->Cancel();
    // The answer is not needed, since the way back to the window runs through the cancelled steps
    // or the call below.
    if (session_ && session_->IsLogin()) session_->Logout([](int, std::string) {});
    // The app query, the version query and the checks have no handle: the login ends here, their answers are
    // dropped when they come.
    if (step_ == Step::kApps || step_ == Step::kVersion || step_ == Step::kChecks) {
        ShowLoginResult(kCodeCancelled, std::string());
    }
}

// ---- Kick-out and re-login ----

void LoginManager::OnSessionKickOut() { AskRelogin(true); }

// Asks whether to log in again, after a kick-out or a failed attempt; the flag just chooses the
// text. Refusing quits the program. Agreeing reconnects a session that can do so and sends another
// one to the login page.
void LoginManager::AskRelogin(bool kicked) {
    auto ask = [this, alive = alive_.Token(), kicked](void*) {
        if (!alive.IsValid()) return;
        win::HWND owner = nullptr;
        if (wnds_) {
            if (IRoomView* main = roomview::Find(wnds_)) owner = main->GetHwnd();
        }
        const int result = MyMsgBox::Show(owner, kicked ? kAskKicked : kAskFailed, kCaptionLogin, 1);
        if (result != kMsgBoxOk) {
            if (app_) app_->Quit();
            return;
        }
        // Only a password session logs in again by itself; asking again could never end otherwise.
        if (session_ && !session_->CanReconnect()) {
            EndSessionToLoginPage();
            return;
        }
        ReLogin();
    };
    if (trd_) {
        trd_->Send(ITrd::kUiThread, ask, nullptr);
    } else {
        ask(nullptr);
    }
}

// Reconnects in two steps, first the IM connection and then the platform, and brings the room view
// back to its list when both have worked. A failure in either asks again through AskRelogin, so
// the rounds go on until one succeeds or the user declines.
void LoginManager::ReLogin() {
    if (!session_) return;
    auto alive = alive_.Token();
    session_->ConnectImSdk([this, alive](int code, std::string) {
        // The rest runs on the UI thread because it may show the question box. The token is tested
        // inside the posted task, as the manager can go away between the post and its run.
        auto onUi = [this, alive, code](void*) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                VKLOG_ERROR(kSessionTag, "%s", kReloginFailed);
                AskRelogin(false);
                return;
            }
            session_->ConnectQB([this, alive](int qbCode, std::string) {
                if (!alive.IsValid()) return;
                // A failed platform reconnect is no success: ask again, as for a failed IM connection.
                if (qbCode != 0) {
                    VKLOG_ERROR(kSessionTag, "%s", kReloginFailed);
                    AskRelogin(false);
                    return;
                }
                if (!wnds_) return;
                if (IRoomView* main = roomview::Find(wnds_)) main->ReturnToList();
            });
        };
        if (trd_) {
            trd_->Post(ITrd::kUiThread, onUi, nullptr);
        } else {
            onUi(nullptr);
        }
    });
}

void LoginManager::EndSessionToLoginPage() {
    VKLOG_INFO(kTag, "%s", kKickedToLoginPage);
    const SessionUserInfo& user = session_->GetUserInfo();
    // Copied before the logout, since the user data is a reference into the session. The phone
    // number stands in when the account is empty.
    const std::string account = !user.account.empty() ? user.account : user.mobilePhone;
    auto show = [this, alive = alive_.Token(), account] {
        if (!alive.IsValid()) return;
        if (wnds_) {
            if (IRoomView* main = roomview::Find(wnds_)) main->Close();
        }
        // Goes past ShowLoginWnd on purpose: the account is filled in, but no saved password and
        // no flags are passed.
        ShowLoginPage(account, std::string(), 0);
    };
    if (!session_->IsLogin()) {
        show();
        return;
    }
    session_->Logout([show](int, std::string) { show(); });
}

// ---- The remembered password ----

namespace {

// Builds the cipher that SavePassword and LoadPassword share. Both must get the same key, so a
// password stored before login.pwdKey was changed cannot be expected to read back.
AES PasswordCipher(IConfig* config) {
    uint8_t key[16];
    AES::ParseKeyHex(AES::kDefaultKeyHex, key);
    ConfigStore* global = config ? config->GlobalStore() : nullptr;
    const std::string hex = global ? global->Find(kKeyPwdKey, AES::kDefaultKeyHex) : std::string(AES::kDefaultKeyHex);
    if (!AES::ParseKeyHex(hex, key)) {
        VKLOG_WARN(kTag, "%s", kBadKey);
        // Parsed again because the failed attempt may have left part of the bad setting in the
        // buffer.
        AES::ParseKeyHex(AES::kDefaultKeyHex, key);
    }
    return AES(key);
}

}  // namespace

void LoginManager::SavePassword(const std::string& password) {
    ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    if (!global) return;
    const std::optional<std::string> stored = PasswordCipher(config_).EncipherToBase64(password);
    // If enciphering fails, the value stored earlier stays as it was.
    if (stored) global->SetString(kKeyPassword, *stored);
}

// Returns an empty string both when nothing is stored and when the stored value cannot be
// deciphered; the log tells the two apart. The login window then simply opens with an empty
// password box.
std::string LoginManager::LoadPassword() {
    ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    const std::string stored = global ? global->Find(kKeyPassword, "") : std::string();
    if (stored.empty()) return std::string();
    const std::optional<std::string> password = PasswordCipher(config_).DecipherFromBase64(stored);
    if (!password) {
        VKLOG_WARN(kTag, "%s", kBadSavedPassword);
        return std::string();
    }
    return *password;
}
