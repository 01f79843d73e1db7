// The user session module: loading, the login chains, ConnectQB, Logout and the organisation pass-throughs.
#include "Service/UserSession/UserSession.h"

#include <json/value.h>

#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Org/Employee.h"
#include "Service/Org/IOrg.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/GetUserSigResp.h"
#include "Service/UserSession/GreenScreenInfo.h"
#include "Service/UserSession/LoginCancelToken.h"
#include "Service/UserSession/LoginQBResp.h"
#include "Service/UserSession/SpecialWords.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/PathSanitizer.h"
#include "base/SecretMask.h"
#include "vk_sdk/AvSdkByVK.h"
#include "win/Message.h"

namespace {

constexpr const char* kTagLogin = "us.login";
constexpr const char* kTagConnect = "us.connect";
constexpr const char* kTagLogout = "us.logout";
constexpr const char* kTagSdkLog = "sdklog";

constexpr const char* kLogStartUp = "enter UserSession.OnStartUp";
constexpr const char* kLogLoginStart = "login start account:";
constexpr const char* kLogLoginBadState = "login fail on invalid state. cur state:";
constexpr const char* kTextLoginBadState = "can not login at current state:";
constexpr const char* kLogCancelPlatform = "login cancel on login quibra";
constexpr const char* kLogFailPlatform = "login fail on login quibra. code:";
constexpr const char* kLogCancelImSig = "login cancel on get user IM sig failed";
constexpr const char* kLogFailImSig = "login fail on get user IM sig failed";
constexpr const char* kLogCancelLiveToken = "login cancel on get user sig";
constexpr const char* kLogFailLiveToken = "login fail on get user sig";
constexpr const char* kLogFailIm = "login fail on login im";
constexpr const char* kLogBadUserId = "login fail on unusable user id:";
constexpr const char* kLogLoginSuccess = "login success";
constexpr const char* kLogConnectStart = "connect quibra start";
constexpr const char* kLogConnectCancel = "connect quibra cancel";
constexpr const char* kLogConnectFail = "connect quibra fail. code:";
constexpr const char* kLogConnectNoPassword = "connect quibra fail: the last login was not by password";
constexpr const char* kTextConnectFail = "connect quibra fail";
constexpr const char* kLogConnectSuccess = "connect quibra success";
constexpr const char* kLogLogoutStart = "logout start";
constexpr const char* kLogLogoutBadState = "logout fail on invalid state. cur state:";
constexpr const char* kTextCurState = "cur state:";
constexpr const char* kTextLogoutFail = "logout fail on logout im";
constexpr const char* kLogLogoutSuccess = "logout success";
constexpr const char* kLogSdkLogDir = "log dir:";

constexpr const char* kAppNameDefault = "Quibra";
constexpr const char* kSdkLogSub = "vkSdk/";
constexpr int kSdkLogLevel = 405;

constexpr const char* kKeyVkSdkAppId = "vksdk.appId";
constexpr const char* kKeyVkSdkEnv = "vksdk.env";
constexpr const char* kKeyImAppId = "txsdk.appId";
constexpr const char* kKeyImAccountType = "txsdk.account_type";
constexpr const char* kKeyDefaultVideoUrl = "server.quibra.defaultVideoUrl";
constexpr const char* kDefaultVideoUrl = "https://file.quibra.example/course/sample/default.mp4";

// Event handlers, each a type of its own so it can be unsubscribed.
struct StartUpHandler {
    // UnLoad ends a subscription by handing over a handler of this type built from the same
    // session pointer, so the pointer is part of what identifies it.
    UserSession* session;
    void operator()() const { VKLOG_INFO("", kLogStartUp); }
};
// Runs on LoginEvent, which OnImConnected fires at the end of a full login. The platform re-login
// of ConnectQB fires PlatformConnectedEvent alone, so it does not repeat these two queries.
struct OwnLoginHandler {
    UserSession* session;
    void operator()() const {
        session->QueryGreenScreenList();
        session->QueryInteractiveSentence();
    }
};
struct QuitHandler {
    UserSession* session;
    void operator()() const {
        session->LoginEvent.clear();
        session->LogoutEvent.clear();
        session->ForceOfflineEvent.clear();
        session->PlatformConnectedEvent.clear();
        session->UnusedEvent.clear();
    }
};

}  // namespace

UserSession::UserSession() = default;

// The two lists hold counted references, given back here rather than in UnLoad, so raw pointers
// handed out by the list getters must not outlive the session.
UserSession::~UserSession() {
    for (GreenScreenInfo* entry : greenScreens_) SafeRelease(entry);
    for (SpecialWords* words : sentences_) SafeRelease(words);
}

// Answers empty text when the configuration module or its global store is missing, so callers need
// no null checks of their own.
std::string UserSession::ReadGlobal(const std::string& key) const {
    ConfigStore* store = config_ ? config_->GlobalStore() : nullptr;
    return store ? store->Find(key, "") : std::string();
}

void UserSession::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // OnUiThread compares against this id, so Load itself has to run on the UI thread.
    uiThreadId_ = win::GetCurrentThreadId();
    timer_ = Get<ITimer>();
    trd_ = Get<ITrd>();
    config_ = Get<IConfig>();
    http_ = Get<IHttpClient>();
    org_ = Get<IOrg>();
    fileCache_ = Get<IFileCache>();
    sdk_ = NS_VelkanliveSdk::GetAvSdkByVK();
    app_ = Get<IApp>();

    if (app_) {
        app_->StartUpEvent += StartUpHandler{this};
        app_->QuitEvent += QuitHandler{this};
    }
    LoginEvent += OwnLoginHandler{this};
    avService_ = Get<IAVService>();

    // Reads go through config_, which must be set by now: ReadGlobal without it would answer empty
    // text for each key.
    auto reader = [this](const std::string& key) { return ReadGlobal(key); };
    appContext_.Load(reader);
    loginContext_.Load(reader);
    vkSdkAppId_ = ReadGlobal(kKeyVkSdkAppId);
    imAppId_ = ReadGlobal(kKeyImAppId);
    imAccountType_ = ReadGlobal(kKeyImAccountType);
    ConfigStore* store = config_ ? config_->GlobalStore() : nullptr;
    // Read directly instead of through ReadGlobal because this key has a fallback that is not
    // empty. The built-in address also serves when there is no store.
    defaultVideoUrl_ = store ? store->Find(kKeyDefaultVideoUrl, kDefaultVideoUrl) : std::string(kDefaultVideoUrl);

    if (sdk_) {
        sdk_->SetEnvMode(store ? store->GetInt(kKeyVkSdkEnv, 0) : 0);
        // The parts are joined without a separator, so GetLogDir has to end with one. Without an
        // app module the path is the relative "vkSdk/".
        const std::string logDir = (app_ ? app_->GetLogDir() : std::string()) + kSdkLogSub;
        // The folder is made before the SDK is given its path, so the SDK never starts logging
        // into a folder nobody has created yet.
        FileUtil::MakesureDirExist(logDir);
        sdk_->SetLogPath(logDir.c_str());
        sdk_->SetLogLevel(kSdkLogLevel);
        VKLOG_INFO(kTagSdkLog, "%s%s", kLogSdkLogDir, logDir.c_str());
    }
    loaded_ = true;
}

void UserSession::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Nothing may call into a session that is about to go: its subscriptions to other modules end here.
    if (app_) {
        app_->StartUpEvent -= StartUpHandler{this};
        app_->QuitEvent -= QuitHandler{this};
    }
    // Raises the generation number, so retries tagged with the earlier number no longer match and
    // stop.
    EndLoginGeneration();
    loaded_ = false;
}

Employee* UserSession::GetCurEmployee() { return org_ ? org_->GetCurEmployee() : nullptr; }

Company* UserSession::GetCurCompany() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    Employee* employee = GetCurEmployee();
    return employee ? employee->GetCompany() : nullptr;
}

// The kind is ignored and the same member is answered each time. The pointer belongs to the
// session and must not be deleted or kept beyond it.
HttpContext* UserSession::GetAppContext(int /*kind*/) { return &appContext_; }

HttpContext* UserSession::GetLoginContext() { return &loginContext_; }

bool UserSession::OnUiThread() const { return win::GetCurrentThreadId() == uiThreadId_; }

void UserSession::PostToUi(std::function<void()> task) { PostGuarded(trd_, alive_.Token(), std::move(task)); }

// Static, so a caller on another thread touches no session member: it passes the thread service
// and the token it took earlier. The token is tested when the task runs, not when it is posted, so
// a task that captured the session is dropped if the session went away in between.
void UserSession::PostGuarded(ITrd* trd, base::WeakToken::Ref alive, std::function<void()> task) {
    auto guarded = [alive = std::move(alive), task = std::move(task)](void*) {
        if (!alive.IsValid()) return;
        task();
    };
    // Without a thread service the task runs at once on the calling thread, still behind the token
    // test.
    if (trd == nullptr) {
        guarded(nullptr);
        return;
    }
    trd->Post(ITrd::kUiThread, std::move(guarded), nullptr);
}

// --- The login chains.

UserSession::TokenPtr UserSession::StartChain(ResultCallback done) {
    // Callers must have checked for kLoggedOut first. Setting the state before any request goes
    // out makes a second Login or LoginByToken refuse until this chain ends.
    loginState_ = kLoggingIn;
    // A new login's requests never carry the previous session's id; its retries end.
    appContext_.SetSid("");
    EndLoginGeneration();
    // The caller may keep the returned handle longer than the session lives, so the callback
    // stored in it tests this token before it writes loginState_.
    base::WeakToken::Ref alive = alive_.Token();
    return std::make_shared<LoginCancelToken>(std::move(done), [this, alive] {
        if (alive.IsValid()) loginState_ = kLoggedOut;
    });
}

CancelTokenPtr UserSession::Login(const std::string& account, const std::string& secret, const std::string& appId,
                                  const std::string& appName, bool companyLimit, bool isPassword, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagLogin, "%s%s", kLogLoginStart, account.c_str());
    // A refused login reports through done before returning and answers null, so a caller must be
    // ready for done to run inside the call. While another login is running the state is 1 and the
    // text reads "can not login at current state:1".
    if (loginState_ != kLoggedOut) {
        VKLOG_ERROR(kTagLogin, "%s%d", kLogLoginBadState, loginState_);
        if (done) done(1, kTextLoginBadState + std::to_string(loginState_));
        return nullptr;
    }
    TokenPtr token = StartChain(std::move(done));
    // A copy of the arguments travels through each step by value, because the references passed in
    // are gone by the time a reply arrives. The account and secret reach user_ only in
    // OnImConnected.
    LoginArgs args{account, secret, appId, appName, companyLimit, isPassword, false, std::string()};
    auto reply = [this, token, args](int code, std::string text, LoginQBResp* resp) {
        OnPlatformLogin(token, args, code, text, resp);
    };
    // The same secret parameter is a password or a verification code, and isPassword picks the
    // request that understands it.
    CancelTokenPtr request = isPassword ? _LoginQuibra(account, secret, appId, std::move(reply))
                                        : LoginWithVerCode(account, secret, appId, std::move(reply));
    token->SetRequest(std::move(request));
    // The handle stands for the whole chain, not for one request: the steps swap the request
    // inside it as they advance.
    return token;
}

CancelTokenPtr UserSession::LoginByToken(const std::string& pluginId, const std::string& pluginType,
                                         const std::string& emplId, const std::string& phone, const std::string& time,
                                         const std::string& token, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The token is a credential, so only its masked form goes into the log.
    VKLOG_INFO(kTagLogin, "%s%s", kLogLoginStart, base::MaskValue(token).c_str());
    if (loginState_ != kLoggedOut) {
        VKLOG_ERROR(kTagLogin, "%s%d", kLogLoginBadState, loginState_);
        if (done) done(1, kTextLoginBadState + std::to_string(loginState_));
        return nullptr;
    }
    TokenPtr chain = StartChain(std::move(done));
    // Account and secret stay empty in these arguments. With byToken set, OnImConnected skips the
    // block that would otherwise copy those empty values into user_.
    LoginArgs args;
    args.byToken = true;
    args.phone = phone;
    auto reply = [this, chain, args](int code, std::string text, LoginQBRespToken* resp) {
        // The record is passed on as its base type LoginQBResp. The byToken flag is what tells
        // OnPlatformLogin that it may cast back.
        OnPlatformLogin(chain, args, code, text, resp);
    };
    chain->SetRequest(LoginQuibraToken(pluginId, pluginType, emplId, phone, time, token, std::move(reply)));
    return chain;
}

// The state is reset before the token finishes, so a completion that starts a new login straight
// away is not refused.
void UserSession::FailChain(const TokenPtr& token, int code, const std::string& text) {
    loginState_ = kLoggedOut;
    token->Finish(code, text);
}

void UserSession::BindEmployee(const LoginQBResp& reply) {
    if (org_ == nullptr) return;
    // Both objects are created here with a reference of their own, which is released only after
    // the object has been handed on. Releasing earlier could destroy it before its new holder has
    // it.
    auto* company = new Company;
    company->enterpriseId = reply.enterpriseId;
    company->enterpriseName = reply.enterpriseName;
    auto* employee = new Employee;
    employee->empId = reply.boundEmplId;
    employee->empName = reply.boundEmplName;
    employee->SetCompany(company);
    company->Release();
    org_->AddEmployee(employee);
    org_->SetCurEmployee(employee);
    employee->Release();
}

// First step of both chains. It stores the identity from the reply, then asks for the IM
// signature; OnImSig, OnLiveToken and OnImConnected follow in that order, each started only by the
// success of the one before.
void UserSession::OnPlatformLogin(const TokenPtr& token, const LoginArgs& args, int code, const std::string& text,
                                  LoginQBResp* reply) {
    TokenPtr hold = token;  // the chain lives to the end of this step
    // Code 2 means the request was cancelled. The step neither finishes the chain nor touches the
    // state; the callback given to the token in StartChain is what sets kLoggedOut.
    if (code == 2) {
        VKLOG_ERROR(kTagLogin, "%s", kLogCancelPlatform);
        return;
    }
    // A reply can arrive after its chain has ended, when a newer login may already be running.
    // Going on would overwrite user_ or reset loginState_ under that newer login.
    if (hold->Ended()) return;
    if (code != 0 || reply == nullptr) {
        VKLOG_ERROR(kTagLogin, "%s%d", kLogFailPlatform, code);
        // Success without a record is a failure too and is reported as 1, since passing on 0 would
        // look like a login. Other codes pass unchanged here, while the later steps replace
        // theirs.
        FailChain(hold, code != 0 ? code : 1, text);
        return;
    }
    user_.userId = reply->userId;
    user_.sid = reply->sid;
    if (args.byToken) {
        // The cast holds only because LoginByToken alone sets byToken, and its reply type is
        // LoginQBRespToken. A new login path that sets the flag must deliver the same type.
        auto* tokenReply = static_cast<LoginQBRespToken*>(reply);
        user_.appId = tokenReply->appId;
        // The app id decides, not the name: with an empty id the name becomes "Quibra" even if the
        // reply carries another one.
        user_.appName = tokenReply->appId.empty() ? kAppNameDefault : tokenReply->appName;
        user_.mobilePhone = args.phone;
        user_.companyLimit = false;
    } else {
        user_.enterpriseId = reply->enterpriseId;
        user_.mobilePhone = reply->mobilePhone;
        user_.companyLimit = args.companyLimit;
    }
    // Set before the next request is made, because StartChain left the context with an empty
    // session id.
    appContext_.SetSid(reply->sid);
    BindEmployee(*reply);
    auto next = [this, hold, args](int c, std::string t, GetUserSigResp* r) { OnImSig(hold, args, c, t, r); };
    // Replaces the finished platform request in the handle, so the handle refers to the request
    // that is now out.
    hold->SetRequest(GetUserIMSig(user_.userId, std::move(next)));
}

void UserSession::OnImSig(const TokenPtr& token, const LoginArgs& args, int code, const std::string& text,
                          GetUserSigResp* reply) {
    TokenPtr hold = token;
    if (code == 2) {
        VKLOG_ERROR(kTagLogin, "%s", kLogCancelImSig);
        return;
    }
    if (hold->Ended()) return;
    if (code != 0 || reply == nullptr) {
        VKLOG_ERROR(kTagLogin, "%s", kLogFailImSig);
        // The server's code is not passed on: a reply with code 7 reaches the caller as 3, with
        // its text kept. The live token and IM steps do the same.
        FailChain(hold, 3, text);
        return;
    }
    user_.userSig = reply->sig;
    // The handle returned by GetUserSig below is not stored, so the token holds no request during
    // that step. A cancel then takes effect through the Ended test in OnLiveToken.
    hold->ClearRequest();
    auto next = [this, hold, args](int c, std::string t, GetUserSigResp* r) { OnLiveToken(hold, args, c, t, r); };
    GetUserSig(user_.sid, args.byToken ? std::string() : args.account, std::move(next));
}

void UserSession::OnLiveToken(const TokenPtr& token, const LoginArgs& args, int code, const std::string& text,
                              GetUserSigResp* reply) {
    TokenPtr hold = token;
    if (code == 2) {
        VKLOG_ERROR(kTagLogin, "%s", kLogCancelLiveToken);
        return;
    }
    if (hold->Ended()) return;
    if (code != 0 || reply == nullptr) {
        VKLOG_ERROR(kTagLogin, "%s", kLogFailLiveToken);
        FailChain(hold, 3, text);
        return;
    }
    // Both signature requests answer the same record type. The IM signature went to userSig; this
    // second one is the live token and goes to token.
    user_.token = reply->sig;
    hold->ClearRequest();
    ConnectImSdk([this, hold, args](int c, std::string t) { OnImConnected(hold, args, c, t); });
}

// Last step. ConnectImSdk offers no handle and there is no separate branch for code 2, so a
// cancelled chain is caught by Ended and any other nonzero code fails the login with 3.
void UserSession::OnImConnected(const TokenPtr& token, const LoginArgs& args, int code, const std::string& text) {
    TokenPtr hold = token;
    if (hold->Ended()) return;
    if (code != 0) {
        VKLOG_ERROR(kTagLogin, "%s", kLogFailIm);
        FailChain(hold, 3, text);
        return;
    }
    // Credentials enter the record only once IM is connected. ConnectQB sends them again later, so
    // they must belong together and come from the same login.
    if (!args.byToken) {
        user_.account = args.account;
        user_.secret = args.secret;
        user_.appId = args.appId;
        user_.appName = args.appId.empty() ? kAppNameDefault : args.appName;
    }
    // The user id comes from the server: it names a folder only when it stays inside the documents folder.
    const std::string docs = app_ ? app_->GetDocumentDir() : std::string();
    // An empty result means the id was refused, and the login then fails with code 4. Without a
    // documents folder the path is built under the working directory, ".".
    const std::string userDir = base::PathSanitizer::Join(docs.empty() ? std::string(".") : docs, user_.userId);
    if (userDir.empty()) {
        VKLOG_ERROR(kTagLogin, "%s%s", kLogBadUserId, user_.userId.c_str());
        FailChain(hold, 4, std::string());
        return;
    }
    // The closing slash is what the record promises its readers: a joined path "D:/docs/1001" is
    // stored as "D:/docs/1001/".
    user_.userDir = userDir + "/";
    FileUtil::MakesureDirExist(user_.userDir);
    VKLOG_INFO(kTagLogin, "%s", kLogLoginSuccess);
    // Recorded before the completion and the events run, since their handlers may ask
    // CanReconnect.
    lastLoginKind_ = args.byToken ? LoginKind::kToken : (args.isPassword ? LoginKind::kPassword : LoginKind::kVerCode);
    // The state changes before Finish and the events, so code they run already sees IsLogin answer
    // true. The caller's completion comes first, then LoginEvent, then PlatformConnectedEvent.
    loginState_ = kLoggedIn;
    hold->Finish(0, text);
    LoginEvent.Fire();
    PlatformConnectedEvent.Fire();
}

// --- ConnectQB and Logout.

CancelTokenPtr UserSession::ConnectQB(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Repeats only the platform login; the IM connection, signatures and user folder are left
    // alone. IsLogin answers false from here until the reply arrives.
    loginState_ = kLoggingIn;
    VKLOG_INFO(kTagConnect, "%s", kLogConnectStart);
    // Only a password login left a password in the record: a spent code or another account's secret is never sent.
    if (!CanReconnect()) {
        VKLOG_ERROR(kTagConnect, "%s", kLogConnectNoPassword);
        loginState_ = kLoggedOut;
        if (done) done(1, kTextConnectFail);
        return nullptr;
    }
    // This answers the bare request handle, not a chain token. No stored callback resets the state
    // on a cancel, so OnConnectQbReply has to do it for code 2.
    return _LoginQuibra(
        user_.account, user_.secret, user_.appId,
        [this, done](int code, std::string text, LoginQBResp* reply) { OnConnectQbReply(code, text, reply, done); });
}

void UserSession::OnConnectQbReply(int code, const std::string& text, LoginQBResp* reply, const ResultCallback& done) {
    if (code == 2) {
        VKLOG_ERROR(kTagConnect, "%s", kLogConnectCancel);
        loginState_ = kLoggedOut;
        // Unlike the login chains, a cancelled re-login is reported to the caller from here, with
        // code 2.
        if (done) done(2, kLogConnectCancel);
        return;
    }
    if (code != 0 || reply == nullptr) {
        if (code == 0) code = 1;
        VKLOG_ERROR(kTagConnect, "%s%d msg:%s", kLogConnectFail, code, text.c_str());
        loginState_ = kLoggedOut;
        // The caller gets a fixed text; the server's own message goes only to the log line above.
        if (done) done(code, kTextConnectFail);
        return;
    }
    loginState_ = kLoggedIn;
    forceOffline_ = false;
    // Only the user id and session id are renewed. The rest of the record stays from the full
    // login, and the context must get the same new id as the record.
    user_.userId = reply->userId;
    user_.sid = reply->sid;
    appContext_.SetSid(reply->sid);
    VKLOG_INFO(kTagConnect, "%s", kLogConnectSuccess);
    if (done) done(0, text);
    PlatformConnectedEvent.Fire();
}

void UserSession::Logout(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagLogout, "%s", kLogLogoutStart);
    // Only a completed login can be logged out. Called when already logged out, it reports code 1
    // with "cur state:2"; a second call during a running logout gets "cur state:3".
    if (loginState_ != kLoggedIn) {
        VKLOG_ERROR(kTagLogout, "%s%d", kLogLogoutBadState, loginState_);
        if (done) done(1, kTextCurState + std::to_string(loginState_));
        return;
    }
    loginState_ = kLoggingOut;
    Disconnect([this, done](int code, std::string text) {
        // The session ends here whatever Disconnect reported. A failure changes only what the
        // caller is told, so a failed logout still leaves the user logged out and still fires
        // LogoutEvent.
        loginState_ = kLoggedOut;
        appContext_.SetSid("");
        // Stops retries that were scheduled for the login that has just ended.
        EndLoginGeneration();
        if (code != 0) {
            VKLOG_ERROR(kTagLogout, "%s", kTextLogoutFail);
            if (done) done(1, kTextLogoutFail);
        } else {
            VKLOG_INFO(kTagLogout, "%s", kLogLogoutSuccess);
            if (done) done(0, text);
        }
        LogoutEvent.Fire();
    });
}
