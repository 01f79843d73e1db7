// Loads, logs and saves the global and per-user configuration stores.
#include "Service/Config/ConfigService.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/SecretMask.h"
#include "base/TextConv.h"

namespace {
constexpr char kTag[] = "config";
constexpr char kGlobalFile[] = "app.config";
constexpr char kUserFile[] = "user.config";
constexpr char kStartUpLine[] = "enter ConfigService.OnStartUp";
constexpr char kLoadGlobalLine[] = "start load global config from: ";
constexpr char kDroppedLine[] = "config line %d of %s has no '=', dropped";
constexpr char kUnreadableLine[] = "config file %s exists but cannot be read; it will not be saved over";
constexpr char kSkipSaveLine[] = "config save to %s skipped: the file was not read";
constexpr char kNoFolderLine[] = "no configuration folder: the global store stays empty and unsaved";
constexpr int kSaveDelayMs = 500;
constexpr mode_t kFileMode = 0600;

std::string Masked(const std::string& value) { return base::MaskValue(value); }
}  // namespace

// The words match anywhere in the key, whatever its case: "LoginPwd" and "accessToken" are masked,
// and so is a harmless "hotKey". "ansiCodePage" contains none of them and is logged in clear.
bool ConfigService::IsSecretKey(const std::string& key) {
    static const char* const kWords[] = {"pwd", "password", "secret", "token", "key", "sign", "cert"};
    std::string lower = key;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII keys can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](const char* w) { return lower.find(w) != std::string::npos; });
}

void ConfigService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Both slots start without a path, a timer or write permission. The store pointers must be set
    // before LoadFile, which reads through them.
    globalSave_ = SaveSlot{};
    globalSave_.store = &global_;
    userSave_ = SaveSlot{};
    userSave_.store = &user_;

    app_ = Get<IApp>();
    if (app_) app_->StartUpEvent += StartUpHandler{this};
    session_ = Get<IUserSession>();
    if (session_) session_->LoginEvent += LoginHandler{this};
    timer_ = Get<ITimer>();

    std::string folder = app_ ? app_->GetConfigDir() : std::string();
    // The name is appended directly, so the folder has to end with its separator. With an empty
    // folder the path is only logged and the slot stays unwritable, which makes Write refuse later
    // saves.
    std::string path = folder + kGlobalFile;
    VKLOG_INFO(kTag, "%s%s", kLoadGlobalLine, path.c_str());
    if (folder.empty()) {
        VKLOG_ERROR(kTag, "%s", kNoFolderLine);  // never a file in whatever the current folder is
    } else {
        LoadFile(globalSave_, path);
    }
    std::string codePage = global_.Find(kCodePageKey, "");
    if (!codePage.empty()) base::SetAnsiCodePage(codePage);

    // Subscribed only once the file is loaded, so nothing that happens during the load is logged
    // as a change or schedules a save.
    global_.changeEvent += GlobalChangeHandler{this};
}

void ConfigService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Pending changes are written, not dropped: a change made just before shut-down is kept.
    FlushPending(globalSave_);
    FlushPending(userSave_);
    global_.changeEvent -= GlobalChangeHandler{this};
    user_.changeEvent -= UserChangeHandler{this, ""};
    if (app_) app_->StartUpEvent -= StartUpHandler{this};
    if (session_) session_->LoginEvent -= LoginHandler{this};
}

void ConfigService::OnStartUp() { VKLOG_INFO(kTag, "%s", kStartUpLine); }

// The event also fires when a value is set to what it already was, so such a call still logs a
// line and restarts the save delay.
void ConfigService::OnGlobalChanged(const std::string& key, const std::string& oldValue, const std::string& newValue) {
    bool secret = IsSecretKey(key);
    VKLOG_INFO(kTag, "config change: [%s] %s ==>%s", key.c_str(), (secret ? Masked(oldValue) : oldValue).c_str(),
               (secret ? Masked(newValue) : newValue).c_str());
    ScheduleSave(globalSave_);
}

void ConfigService::UserChangeHandler::operator()(const std::string& key, const std::string& oldValue,
                                                  const std::string& newValue) const {
    bool secret = IsSecretKey(key);
    VKLOG_INFO(kTag, "user %s config change: [%s] %s ==>%s", userId.c_str(), key.c_str(),
               (secret ? Masked(oldValue) : oldValue).c_str(), (secret ? Masked(newValue) : newValue).c_str());
    self->ScheduleSave(self->userSave_);
}

void ConfigService::OnLogin() {
    if (!session_) return;
    const SessionUserInfo& user = session_->GetUserInfo();
    std::string path = FileUtil::CombinePath(user.userDir, kUserFile);
    VKLOG_INFO(kTag, "start load user %s config from: %s", user.userId.c_str(), path.c_str());

    // The previous user's pending change goes to the previous user's own file before the store is refilled, and
    // the previous user's handler goes before the new one comes, so one handler logs and saves.
    FlushPending(userSave_);
    user_.changeEvent -= UserChangeHandler{this, ""};
    user_.Clear();
    user_.ClearComments();
    // This points the slot at the new user's file. A save still pending from before would then
    // write to that path, which is why the flush above has to come first.
    LoadFile(userSave_, path);
    user_.changeEvent += UserChangeHandler{this, user.userId};
}

// `writable` stays false until the read succeeds. After a failed read the store does not reflect
// the file, and Write then leaves the file on disk as it is instead of replacing it.
bool ConfigService::LoadFile(SaveSlot& slot, const std::string& path) {
    slot.path = path;
    slot.writable = false;
    // Creating a missing file first lets a first run take the normal path: an empty file is read
    // and the slot becomes writable.
    FileUtil::MakesureFileExist(path);
    chmod(path.c_str(), kFileMode);
    std::vector<int> dropped;
    const base::FileResult read = slot.store->ReadFile(path, &dropped);
    if (!read.Ok()) {
        FileUtil::LogFailure(read, path, "ConfigService::LoadFile");
        VKLOG_ERROR(kTag, kUnreadableLine, path.c_str());
        return false;
    }
    slot.writable = true;
    for (int line : dropped) VKLOG_INFO(kTag, kDroppedLine, line, path.c_str());
    return true;
}

// Each change kills the pending timer and starts a new one, so a burst ends in a single write.
// Changes at 0, 300 and 450 ms give one save at about 950 ms.
void ConfigService::ScheduleSave(SaveSlot& slot) {
    if (!timer_) return;
    if (slot.timerId != 0) timer_->KillTimer(slot.timerId);
    // The callback keeps a pointer to the slot, a member of this service, and reads its path only
    // when it fires. The service must therefore outlive the timer; UnLoad ends pending ones
    // through FlushPending.
    SaveSlot* target = &slot;
    slot.timerId = timer_->SetOnceTimer(kSaveDelayMs, [this, target](uint64_t) {
        // Cleared before the write because the timer has fired: a nonzero id would make a later
        // FlushPending kill a spent timer and write again.
        target->timerId = 0;
        Write(*target);
    });
}

void ConfigService::FlushPending(SaveSlot& slot) {
    // A nonzero timer id is the only mark of unsaved changes, so a store without one is not
    // rewritten.
    if (slot.timerId == 0) return;
    if (timer_) timer_->KillTimer(slot.timerId);
    slot.timerId = 0;
    Write(slot);
}

void ConfigService::Write(SaveSlot& slot) {
    if (!slot.writable) {
        VKLOG_ERROR(kTag, kSkipSaveLine, slot.path.c_str());
        return;
    }
    FileUtil::LogFailure(slot.store->WriteFile(slot.path), slot.path, "ConfigService::Write");
    // The mode is set again after each write, so the file stays readable by its owner alone even
    // if writing created it anew.
    chmod(slot.path.c_str(), kFileMode);
}
