// The logged-in user's file cache: <userDir>/temp with <userDir>/svrFile.db, opened at each login in place of the
// previous user's and closed at logout. Before the first login it finds nothing and stores nothing.
//
// Threads: Load, UnLoad and the session's events on the UI thread; the cache operations on any thread.
#pragma once

#include "Service/ServerFile/ServerFileCache.h"

class IUserSession;

class UserFileCacheService : public ServerFileCache {
public:
    UserFileCacheService() = default;
    ~UserFileCacheService() override;

    void Load();
    void UnLoad();

    // Opens the user's cache (the session's login event).
    void OnLogin();
    // Closes it (the session's logout event).
    void OnLogout();

    struct LoginHandler {
        UserFileCacheService* cache;
        void operator()() const { cache->OnLogin(); }
    };
    struct LogoutHandler {
        UserFileCacheService* cache;
        void operator()() const { cache->OnLogout(); }
    };

private:
    IUserSession* session_ = nullptr;
};
