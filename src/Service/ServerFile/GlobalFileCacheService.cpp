// The global file cache: opened in the documents folder's "Data" folder at start-up.
#include "Service/ServerFile/GlobalFileCacheService.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Thread/ITrd.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"

namespace {
// Ties the shared cache to the application's life: Load passes the needed modules to the base
// class and subscribes to the start-up and quit events, OnStartup opens the database, and OnQuit
// or UnLoad closes it.
constexpr const char* kStartupLine = "enter GlobalFileCacheService.OnStartUp";
constexpr const char* kCacheFolder = "Data/temp";
constexpr const char* kDbFile = "Data/svrFile.db";
}  // namespace

GlobalFileCacheService::~GlobalFileCacheService() = default;

void GlobalFileCacheService::Load() {
    IApp* app = Get<IApp>();
    TakeModules(app, Get<ITrd>(), Get<IHttpClient>());
    // The flag keeps a repeated Load from subscribing twice, which would run OnStartup twice.
    if (app && !subscribed_) {
        app->StartUpEvent += StartupHandler{this};
        app->QuitEvent += QuitHandler{this};
        subscribed_ = true;
    }
}

void GlobalFileCacheService::UnLoad() {
    if (subscribed_ && app_) {
        app_->StartUpEvent -= StartupHandler{this};
        app_->QuitEvent -= QuitHandler{this};
    }
    subscribed_ = false;
    // After a quit event this is the second CloseDb, so CloseDb must tolerate an already closed
    // database.
    CloseDb();
    Stop();
}

void GlobalFileCacheService::OnStartup() {
    VKLOG_INFO(nullptr, "%s", kStartupLine);
    if (app_ == nullptr) return;
    const std::string& documents = app_->GetDocumentDir();
    OpenDb(FileUtil::CombinePath(documents, kCacheFolder) + "/", FileUtil::CombinePath(documents, kDbFile), true);
}

void GlobalFileCacheService::OnQuit() { CloseDb(); }
