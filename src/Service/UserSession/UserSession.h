// The user session module: who is logged in and how they got there. Runs the login chains (platform login, IM
// signature, live token, SDK start with IM login, user folder, login events), logout and the platform re-login,
// keeps the IM connection state and the forced-offline flag, holds the two platform server contexts, and keeps
// the user's profile with the platform's side queries.
//
// Threads: UI thread only, except OnForceOffline (any thread; it hops to the UI thread) and the library's
// callbacks (its threads; they hop to the UI thread before touching any state). Completions and events run on the
// UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/QBAppContext.h"
#include "Service/UserSession/QBLoginContext.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {
class AvSdkByVK;
}
class GetUserSigResp;
class IApp;
class IAVService;
class IConfig;
class IFileCache;
class IHttpClient;
class IOrg;
class ITimer;
class ITrd;
class LoginCancelToken;
class LoginQBResp;
class LoginQBRespToken;
namespace base {
class Url;
}  // namespace base

class UserSession : public ModuleSingleton<UserSession, IUserSession>,
                    public NS_VelkanliveSdk::TIMConnCallBack,
                    public NS_VelkanliveSdk::TVelkanIMForceOfflineCallBack {
public:
    // loginState values.
    static constexpr int kLoggedIn = 0;
    static constexpr int kLoggingIn = 1;
    static constexpr int kLoggedOut = 2;
    static constexpr int kLoggingOut = 3;
    // imState values.
    static constexpr int kImConnected = 0;
    static constexpr int kImConnecting = 1;
    static constexpr int kImDisconnected = 2;
    static constexpr int kImDisconnecting = 3;

    // Reply completions of the platform login requests: (code, text, record; null unless code 0).
    using LoginRespCallback = std::function<void(int, std::string, LoginQBResp*)>;
    using TokenRespCallback = std::function<void(int, std::string, LoginQBRespToken*)>;
    using SigRespCallback = std::function<void(int, std::string, GetUserSigResp*)>;

    // IModule
    void Load() override;
    void UnLoad() override;

    // IUserSession
    bool IsLogin() override { return loginState_ == kLoggedIn; }
    bool IsImConnected() override { return imState_ == kImConnected; }
    const SessionUserInfo& GetUserInfo() override { return user_; }
    const PersonInfo& GetPersonInfo() override { return person_; }
    Employee* GetCurEmployee() override;
    Company* GetCurCompany() override;
    std::vector<GreenScreenInfo*>& GetGreenScreenList() override;
    std::string GetDefaultVideoUrl() override { return defaultVideoUrl_; }
    CancelTokenPtr Login(const std::string& account, const std::string& secret, const std::string& appId,
                         const std::string& appName, bool companyLimit, bool isPassword, ResultCallback done) override;
    CancelTokenPtr LoginByToken(const std::string& pluginId, const std::string& pluginType, const std::string& emplId,
                                const std::string& phone, const std::string& time, const std::string& token,
                                ResultCallback done) override;
    void Logout(ResultCallback done) override;
    CancelTokenPtr ConnectQB(ResultCallback done) override;
    bool CanReconnect() override { return lastLoginKind_ == LoginKind::kPassword; }
    void ConnectImSdk(ResultCallback done) override;
    void Disconnect(ResultCallback done) override;
    HttpContext* GetAppContext(int kind) override;
    HttpContext* GetLoginContext() override;
    CancelTokenPtr QueryPersonInfo(ResultCallback done) override;
    void DownloadAvatar(ResultCallback done) override;
    void OnForceOffline() override;
    bool IsForceOffline() override { return forceOffline_; }
    void ClearForceOffline() override { forceOffline_ = false; }
    void loginAppAndCompany(const std::string& userName, const std::string& password, DomainListCallback done) override;
    void QueryGreenScreenList() override;
    void QueryInteractiveSentence() override;
    std::vector<SpecialWords*> GetSpecialWords() override { return sentences_; }
    void sendVerCode(const std::string& mobilePhone, const std::string& ignored, const std::string& deviceId,
                     ResultCallback done) override;
    void queryUserAppIdsWithVerCode(const std::string& userName, const std::string& verCode,
                                    DomainListCallback done) override;
    void upFinishTask(ReplyCallback done) override;
    void IsAnchor(CheckCallback done) override;
    void CheckIsBankrupt(CheckCallback done) override;
    bool IsBankrupt() override { return bankrupt_; }
    void getUserRealNameVerifyStatus(ResultCallback done) override;

    // TIMConnCallBack: registered with the library while the IM SDK is connected; called on an IM thread.
    void OnConnected() override;
    void OnDisconnected() override;

    // The platform login requests of the chains; each answers the request's handle.
    CancelTokenPtr _LoginQuibra(const std::string& account, const std::string& password, const std::string& appId,
                                LoginRespCallback done);
    CancelTokenPtr LoginWithVerCode(const std::string& account, const std::string& verCode, const std::string& appId,
                                    LoginRespCallback done);
    CancelTokenPtr LoginQuibraToken(const std::string& pluginId, const std::string& pluginType,
                                    const std::string& emplId, const std::string& phone, const std::string& time,
                                    const std::string& token, TokenRespCallback done);
    CancelTokenPtr GetUserIMSig(const std::string& userId, SigRespCallback done);
    CancelTokenPtr GetUserSig(const std::string& sid, const std::string& userName, SigRespCallback done);
    CancelTokenPtr PostSigRequest(base::Url url, const char* failLine, const char* bodyKey, SigRespCallback done);
    // Configures and starts the library for the user; `done` gets (0, "") or (1, "login sdk fail") on the UI
    // thread. The account type argument is not used (the configuration's are).
    void LoginImSdk(const std::string& appId, const std::string& accountType, const std::string& userId,
                    const std::string& token, const std::string& userSig, ResultCallback done);

    // The text a failed platform reply shows: "服务器错误", "网络异常", "json格式错误", "unzip错误" for 4, 3, 6, 10,
    // else the reply's "message".
    static std::string MappedText(int code, const Json::Value& reply);

private:
    friend class ModuleSingleton<UserSession, IUserSession>;
    UserSession();
    ~UserSession() override;

    enum class LoginKind { kNone, kPassword, kVerCode, kToken };
    struct LoginArgs {
        std::string account;
        std::string secret;
        std::string appId;
        std::string appName;
        bool companyLimit = false;
        bool isPassword = false;
        bool byToken = false;
        std::string phone;
    };
    using TokenPtr = std::shared_ptr<LoginCancelToken>;

    // The chain's steps.
    void OnPlatformLogin(const TokenPtr& token, const LoginArgs& args, int code, const std::string& text,
                         LoginQBResp* reply);
    void OnImSig(const TokenPtr& token, const LoginArgs& args, int code, const std::string& text,
                 GetUserSigResp* reply);
    void OnLiveToken(const TokenPtr& token, const LoginArgs& args, int code, const std::string& text,
                     GetUserSigResp* reply);
    void OnImConnected(const TokenPtr& token, const LoginArgs& args, int code, const std::string& text);
    void FailChain(const TokenPtr& token, int code, const std::string& text);
    TokenPtr StartChain(ResultCallback done);
    // Hands the bound employee of a login reply to the organisation service.
    void BindEmployee(const LoginQBResp& reply);
    void OnConnectQbReply(int code, const std::string& text, LoginQBResp* reply, const ResultCallback& done);
    // The forced-offline check, on the UI thread.
    void CheckForceOffline();
    // Runs `task` on the UI thread if the session still exists then.
    void PostToUi(std::function<void()> task);
    // The same from any thread, with what was taken from the session on the UI thread.
    static void PostGuarded(ITrd* trd, base::WeakToken::Ref alive, std::function<void()> task);
    bool OnUiThread() const;
    // Ends what the current login serves: its retries stop.
    void EndLoginGeneration() { ++loginGeneration_; }

    // Account-login reply reader (both account requests).
    void ReadLoginReply(int code, Json::Value& value, const LoginRespCallback& done);
    // The app-list reply reader of both app-list queries.
    static void ReadDomainReply(int code, Json::Value& value, const DomainListCallback& done);
    // The shared path of the anchor and bankrupt checks.
    void RunCheck(const char* path, const char* key, bool keepBankrupt, CheckCallback done, uint64_t generation);
    void RunSentenceQuery(uint64_t generation);
    // One attempt of refresh `run` with `retriesLeft` retries after it. One attempt runs at a time: a refresh asked
    // for meanwhile starts when it ends, and replaces the earlier refresh's retries.
    void RunGreenScreenAttempt(int retriesLeft, uint64_t generation, uint64_t run);
    void EndGreenScreenAttempt(int code, int retriesLeft, uint64_t generation, uint64_t run);
    void MergeGreenScreens(const std::vector<GreenScreenInfo*>& fresh);
    void FetchThumbnails(int retriesLeft, uint64_t generation, uint64_t run);
    // The file caches' part: the global cache's copy of a background, and a thumbnail fetched into the user cache
    // (`done` gets the code and the local file on the UI thread).
    std::string GreenScreenLocalPath(const std::string& pcPath);
    void DownloadThumbnail(const std::string& thumbPath, std::function<void(int, std::string)> done);
    // Runs `task` after 1000 ms when the login of `generation` still lasts then.
    void RetryLater(uint64_t generation, std::function<void()> task);
    std::string ReadGlobal(const std::string& key) const;

    // Members, in the order the module keeps them.
    bool forceOffline_ = false;
    int loginState_ = kLoggedOut;
    int imState_ = kImDisconnected;
    SessionUserInfo user_;
    PersonInfo person_;
    std::vector<GreenScreenInfo*> greenScreens_;
    QBAppContext appContext_;
    QBLoginContext loginContext_;
    std::vector<SpecialWords*> sentences_;
    std::string vkSdkAppId_;
    std::string imAppId_;
    std::string imAccountType_;
    bool greenScreenChanged_ = false;
    bool greenScreenBusy_ = false;    // an attempt's request or thumbnails are out
    bool greenScreenQueued_ = false;  // a refresh was asked for while busy
    uint64_t greenScreenRun_ = 0;
    bool bankrupt_ = false;
    ITimer* timer_ = nullptr;
    IApp* app_ = nullptr;
    ITrd* trd_ = nullptr;
    IConfig* config_ = nullptr;
    IHttpClient* http_ = nullptr;
    IOrg* org_ = nullptr;
    IFileCache* fileCache_ = nullptr;
    IAVService* avService_ = nullptr;
    NS_VelkanliveSdk::AvSdkByVK* sdk_ = nullptr;
    std::string defaultVideoUrl_;

    LoginKind lastLoginKind_ = LoginKind::kNone;
    uint64_t loginGeneration_ = 0;
    uint32_t uiThreadId_ = 0;
    bool loaded_ = false;
    // Posted tasks and late replies find this expired once the module is gone.
    base::WeakToken alive_;
    // The UI thread, checked in debug builds by every operation the header limits to it.
    VK_THREAD_CHECKER(ownerThread_);
};
