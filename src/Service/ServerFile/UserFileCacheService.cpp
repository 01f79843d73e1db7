// The per-user file cache: follows the session's logins and logouts.
#include "Service/ServerFile/UserFileCacheService.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"

namespace {
constexpr const char* kCacheFolder = "temp/";
constexpr const char* kDbFile = "svrFile.db";
}  // namespace

UserFileCacheService::~UserFileCacheService() = default;

void UserFileCacheService::Load() {
    TakeModules(Get<IApp>(), Get<ITrd>(), Get<IHttpClient>());
    // A repeated Load takes the modules again but does not subscribe twice.
    if (session_ == nullptr) {
        session_ = Get<IUserSession>();
        if (session_) {
            session_->LoginEvent += LoginHandler{this};
            session_->LogoutEvent += LogoutHandler{this};
        }
    }
}

void UserFileCacheService::UnLoad() {
    // Unsubscribes before closing, so a later login event cannot reopen the database.
    if (session_) {
        session_->LoginEvent -= LoginHandler{this};
        session_->LogoutEvent -= LogoutHandler{this};
        session_ = nullptr;
    }
    CloseDb();
    Stop();
}

void UserFileCacheService::OnLogin() {
    if (session_ == nullptr) return;
    std::string userDir = session_->GetUserInfo().userDir;
    if (userDir.empty()) return;
    // With or without the final slash, "/u/7" gives copies in "/u/7/temp/" and the database
    // "/u/7/svrFile.db". The false argument keeps the user's directory out of the open-failure log
    // line.
    if (userDir.back() != '/') userDir += '/';
    OpenDb(userDir + kCacheFolder, userDir + kDbFile, false);
}

void UserFileCacheService::OnLogout() { CloseDb(); }
