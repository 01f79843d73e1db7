// The configuration module: loads app.config at start-up and user.config at each login, logs every change and
// writes a changed store back 500 ms after its last change.
//
// Threads: UI thread only (stores, change events and save timers all run there).
#pragma once

#include <cstdint>
#include <string>

#include "Module/ModuleSingleton.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "base/ThreadChecker.h"

class IApp;
class ITimer;
class IUserSession;

class ConfigService : public ModuleSingleton<ConfigService, IConfig> {
public:
    ConfigService() = default;
    ~ConfigService() override = default;

    ConfigStore* GlobalStore() override { return &global_; }
    ConfigStore* UserStore() override { return &user_; }
    ConfigStore* MemoryStore() override { return &memory_; }

    void Load() override;
    void UnLoad() override;

    // The setting that names the ANSI code page handed to the text functions.
    static constexpr const char* kCodePageKey = "ansiCodePage";
    // Whether a key's values are masked in change lines.
    static bool IsSecretKey(const std::string& key);

private:
    // One saved store: its file, its pending save timer, and whether the file may be written.
    struct SaveSlot {
        ConfigStore* store = nullptr;
        std::string path;
        uint64_t timerId = 0;
        bool writable = false;  // false while no file is loaded, or the existing file could not be read
    };

    struct StartUpHandler {
        ConfigService* self;
        void operator()() const { self->OnStartUp(); }
    };
    struct LoginHandler {
        ConfigService* self;
        void operator()() const { self->OnLogin(); }
    };
    struct GlobalChangeHandler {
        ConfigService* self;
        void operator()(const std::string& key, const std::string& oldValue, const std::string& newValue) const {
            self->OnGlobalChanged(key, oldValue, newValue);
        }
    };
    // The current user's change handler: logs under its user id and saves to its user's file.
    struct UserChangeHandler {
        ConfigService* self;
        std::string userId;
        void operator()(const std::string& key, const std::string& oldValue, const std::string& newValue) const;
    };

    void OnStartUp();
    void OnLogin();
    void OnGlobalChanged(const std::string& key, const std::string& oldValue, const std::string& newValue);
    // Loads `path` into `slot`'s store (created empty when missing); false when an existing file was unreadable.
    bool LoadFile(SaveSlot& slot, const std::string& path);
    void ScheduleSave(SaveSlot& slot);
    // Kills a pending save timer and writes the store at once.
    void FlushPending(SaveSlot& slot);
    void Write(SaveSlot& slot);

    ConfigStore global_;
    ConfigStore user_;
    ConfigStore memory_;
    SaveSlot globalSave_;
    SaveSlot userSave_;
    IApp* app_ = nullptr;
    ITimer* timer_ = nullptr;
    IUserSession* session_ = nullptr;
    // The UI thread, checked in debug builds by every operation the header limits to it.
    VK_THREAD_CHECKER(ownerThread_);
};
