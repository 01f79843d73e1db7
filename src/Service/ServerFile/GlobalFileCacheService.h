// The file cache every user of the machine shares: <documents>/Data/temp with <documents>/Data/svrFile.db, opened
// at the application's start-up and closed at its quit event or at unload, whichever comes first.
//
// Threads: Load, UnLoad and the application's events on the UI thread; the cache operations on any thread.
#pragma once

#include "Service/ServerFile/ServerFileCache.h"

class GlobalFileCacheService : public ServerFileCache {
public:
    GlobalFileCacheService() = default;
    ~GlobalFileCacheService() override;

    void Load();
    void UnLoad();

    // Opens the cache (the application's start-up event).
    void OnStartup();
    // Closes the database (the application's quit event).
    void OnQuit();

    struct StartupHandler {
        GlobalFileCacheService* cache;
        void operator()() const { cache->OnStartup(); }
    };
    struct QuitHandler {
        GlobalFileCacheService* cache;
        void operator()() const { cache->OnQuit(); }
    };

private:
    bool subscribed_ = false;
};
