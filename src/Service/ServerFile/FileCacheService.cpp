// The server-file caches' module: loads the per-user cache, then the global one.
#include "Service/ServerFile/FileCacheService.h"

#include "Service/ServerFile/GlobalFileCacheService.h"
#include "Service/ServerFile/UserFileCacheService.h"

// Owns the two caches and forwards load and unload to them, the user's cache first each time.
FileCacheService::FileCacheService()
    : user_(std::make_unique<UserFileCacheService>()), global_(std::make_unique<GlobalFileCacheService>()) {}

// Defined here because unique_ptr needs the complete cache types to delete them, and the header
// only declares them.
FileCacheService::~FileCacheService() = default;

void FileCacheService::Load() {
    user_->Load();
    global_->Load();
}

void FileCacheService::UnLoad() {
    user_->UnLoad();
    global_->UnLoad();
}

IServerFile* FileCacheService::GetGlobalCache() { return global_.get(); }

IServerFile* FileCacheService::GetUserCache() { return user_.get(); }
