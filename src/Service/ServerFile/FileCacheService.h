// The server-file caches' module: the global cache and the logged-in user's cache.
//
// Threads: created, loaded and unloaded on the UI thread; the caches may be used from any thread.
#pragma once

#include <memory>

#include "Module/ModuleSingleton.h"
#include "Service/ServerFile/IFileCache.h"

class UserFileCacheService;
class GlobalFileCacheService;

class FileCacheService : public ModuleSingleton<FileCacheService, IFileCache> {
public:
    // IModule
    void Load() override;
    void UnLoad() override;

    // IFileCache
    IServerFile* GetGlobalCache() override;
    IServerFile* GetUserCache() override;

private:
    friend class ModuleSingleton<FileCacheService, IFileCache>;
    FileCacheService();
    ~FileCacheService() override;

    std::unique_ptr<UserFileCacheService> user_;
    std::unique_ptr<GlobalFileCacheService> global_;
};
