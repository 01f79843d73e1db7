// The server-file caches' module interface: a cache shared by every user of the machine and one for the user who
// is logged in.
//
// Threads: any thread; the caches live as long as the module.
#pragma once

class IServerFile;

class IFileCache {
public:
    virtual ~IFileCache() = default;

    // The cache every user shares (opened at the application's start-up).
    virtual IServerFile* GetGlobalCache() = 0;
    // The logged-in user's cache (opened at each login, closed at logout).
    virtual IServerFile* GetUserCache() = 0;
};
