// The user session: who is logged in and how they got there (the login chains, logout, the IM connection and the
// forced-offline notice), the platform's server contexts, and the logged-in user's profile and side queries.
//
// Guarantees: every operation but OnForceOffline is called on the UI thread, and every completion runs there,
// exactly once (a refused call answers before it returns unless its text says it is posted). OnForceOffline may
// come from any thread; the event it raises fires on the UI thread. Every event fires on the UI thread.
//
// Threads: UI thread only, except OnForceOffline (any thread).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Module/HandlerList.h"
#include "Service/UserSession/SessionUserInfo.h"

namespace Json {
class Value;
}
class Company;
class DomainInfo;
class Employee;
class GreenScreenInfo;
class HttpContext;
class PersonInfo;
class SpecialWords;

class IUserSession {
public:
    // (code, text, apps): the records are valid during the call; a receiver that keeps one adds a reference.
    using DomainListCallback = std::function<void(int, std::string, const std::vector<DomainInfo*>&)>;
    // (code, text, answer) of the anchor and bankrupt checks.
    using CheckCallback = std::function<void(int, std::string, bool)>;
    // (code, reply document) as the HTTP service gave them.
    using ReplyCallback = std::function<void(int, Json::Value&)>;

    virtual ~IUserSession() = default;

    // Where an account's avatar is copied for the login progress window: "avatar_png/<account>.png" in the documents
    // folder. The account is typed by the user, so it names only a file directly in that folder; empty when it cannot
    // (a separator, "." or "..").
    static std::string AvatarCopyPath(const std::string& documentDir, const std::string& account);

    // loginState is 0 (logged in).
    virtual bool IsLogin() = 0;
    // imState is 0 (connected).
    virtual bool IsImConnected() = 0;
    // The logged-in user's record (empty before the first login; kept after logout).
    virtual const SessionUserInfo& GetUserInfo() = 0;
    virtual const PersonInfo& GetPersonInfo() = 0;
    // The organisation service's current employee, or null.
    virtual Employee* GetCurEmployee() = 0;
    // The current employee's enterprise, or null.
    virtual Company* GetCurCompany() = 0;
    // The green-screen list, sorted in place by sortId (stable) first; each entry holds one reference of the list.
    virtual std::vector<GreenScreenInfo*>& GetGreenScreenList() = 0;
    virtual std::string GetDefaultVideoUrl() = 0;
    // Account login by password (`isPassword`) or verification code. Answers the chain's handle, or null when
    // refused (after calling `done` with 1). `done` gets 0 success, 1 refused state or unreadable reply, 2
    // cancelled, 3 a later step failed, 4 refused by the platform, 5 wrong password, or the request's own code.
    virtual CancelTokenPtr Login(const std::string& account, const std::string& secret, const std::string& appId,
                                 const std::string& appName, bool companyLimit, bool isPassword,
                                 ResultCallback done) = 0;
    // Login with the launch parameters of a URL-scheme start; results as Login.
    virtual CancelTokenPtr LoginByToken(const std::string& pluginId, const std::string& pluginType,
                                        const std::string& emplId, const std::string& phone, const std::string& time,
                                        const std::string& token, ResultCallback done) = 0;
    // Stops the SDK for the user; ends logged out in every case, then fires LogoutEvent.
    virtual void Logout(ResultCallback done) = 0;
    // Logs in to the platform again with the stored credentials (after a password login only).
    virtual CancelTokenPtr ConnectQB(ResultCallback done) = 0;
    // Whether ConnectQB can log the user in again by itself: only after a password login, whose password it sends
    // again. After an SMS-code login (the code is spent) or a token login it cannot.
    virtual bool CanReconnect() = 0;
    // Starts the SDK with IM login for the user.
    virtual void ConnectImSdk(ResultCallback done) = 0;
    // Stops the SDK; `done` is always posted.
    virtual void Disconnect(ResultCallback done) = 0;
    // The application server's context for platform requests (the argument is ignored; callers pass 1).
    virtual HttpContext* GetAppContext(int kind) = 0;
    // The login server's context.
    virtual HttpContext* GetLoginContext() = 0;
    // The person detail of the session user into GetPersonInfo (emptying localAvatar).
    virtual CancelTokenPtr QueryPersonInfo(ResultCallback done) = 0;
    // Fetches the avatar into the user file cache and copies it to "avatar_png/<account>.png".
    virtual void DownloadAvatar(ResultCallback done) = 0;
    // The user was forced offline (from the HTTP service's "-4" on the UI thread, or from an SDK thread).
    virtual void OnForceOffline() = 0;
    virtual bool IsForceOffline() = 0;
    virtual void ClearForceOffline() = 0;
    // The apps an account name and password open.
    virtual void loginAppAndCompany(const std::string& userName, const std::string& password,
                                    DomainListCallback done) = 0;
    // Refreshes the green-screen list (at most four attempts, 1000 ms apart).
    virtual void QueryGreenScreenList() = 0;
    // Refreshes the interactive sentences (retrying every 1000 ms while the login lasts).
    virtual void QueryInteractiveSentence() = 0;
    // The last sentences received; the references stay with the session.
    virtual std::vector<SpecialWords*> GetSpecialWords() = 0;
    // Asks the platform to send a verification code by text message; `ignored` is not used.
    virtual void sendVerCode(const std::string& mobilePhone, const std::string& ignored, const std::string& deviceId,
                             ResultCallback done) = 0;
    // The apps a phone number and verification code open.
    virtual void queryUserAppIdsWithVerCode(const std::string& userName, const std::string& verCode,
                                            DomainListCallback done) = 0;
    // Reports task 4 as finished.
    virtual void upFinishTask(ReplyCallback done) = 0;
    // Whether the user is an anchor; retries every 1000 ms until an answer (while the login lasts).
    virtual void IsAnchor(CheckCallback done) = 0;
    // Whether the user is bankrupt, kept for IsBankrupt; retries like IsAnchor.
    virtual void CheckIsBankrupt(CheckCallback done) = 0;
    virtual bool IsBankrupt() = 0;
    // The real-name status into GetPersonInfo's verifyStatus.
    virtual void getUserRealNameVerifyStatus(ResultCallback done) = 0;

    // Fired after a login has succeeded and the user's data folder exists.
    HandlerList<void()> LoginEvent;
    // Fired at the end of Logout.
    HandlerList<void()> LogoutEvent;
    // Fired once per forced offline, until ClearForceOffline.
    HandlerList<void()> ForceOfflineEvent;
    // Fired on the UI thread when the IM connection of a connected session is lost.
    HandlerList<void()> ImDisconnectedEvent;
    // Fired right after LoginEvent, and after a successful ConnectQB.
    HandlerList<void()> PlatformConnectedEvent;
    HandlerList<void()> UnusedEvent;  // fired and subscribed by nobody
    // Raised by the live-room controller after it has dealt with a forced offline.
    HandlerList<void()> KickOutEvent;
    // Fired when a green-screen refresh changed the list.
    HandlerList<void()> GreenScreenChangedEvent;
};
