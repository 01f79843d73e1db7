// The scripted adapter double and the process-wide object.
#include "vk_sdk/AvSdkByVKDouble.h"

namespace NS_VelkanliveSdk {

namespace {
// Made during static initialisation, before main and before any module; never deleted.
AvSdkByVKDouble* const g_adapter = new AvSdkByVKDouble;
}  // namespace

// Returns the same object as Instance(), so whatever is scripted there shapes the answers callers
// get through this pointer, and their calls land in the record Calls() returns.
AvSdkByVK* GetAvSdkByVK() { return g_adapter; }

AvSdkByVKDouble* AvSdkByVKDouble::Instance() { return g_adapter; }

AvSdkByVKDouble::~AvSdkByVKDouble() { WaitIdle(); }

// Takes mutex_ itself, and std::mutex is not recursive, so no caller may hold the lock here.
void AvSdkByVKDouble::Record(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

int AvSdkByVKDouble::SetEnvMode(int env) {
    Record("SetEnvMode(" + std::to_string(env) + ")");
    return 0;
}

int AvSdkByVKDouble::SetLogPath(const std::string& folder) {
    Record("SetLogPath(" + folder + ")");
    return 0;
}

int AvSdkByVKDouble::SetLogLevel(int level) {
    Record("SetLogLevel(" + std::to_string(level) + ")");
    return 0;
}

int AvSdkByVKDouble::SetJoinLiveInfo(const std::string& info) {
    Record("SetJoinLiveInfo(" + info + ")");
    return 0;
}

int AvSdkByVKDouble::SetIMSDK(const std::string& /*imToken*/, const std::string& businessNo,
                              const std::string& accountType, const std::string& imAppId) {
    // The IM token is a secret: it is not kept in the record.
    Record("SetIMSDK(***," + businessNo + "," + accountType + "," + imAppId + ")");
    return 0;
}

void AvSdkByVKDouble::initSdk(const std::string& appId, const std::string& userId, const std::string& /*liveToken*/,
                              const std::string& accountType, SdkCompletion done) {
    // The live token is masked like the IM token: app "a", user "u" and account type "t" give
    // "initSdk(a,u,***,t)".
    Record("initSdk(" + appId + "," + userId + ",***," + accountType + ")");
    int code;
    std::string text;
    {
        // The scripted result is copied at call time, so a later ScriptInit does not change an
        // answer already under way. The scope ends before Answer, which takes the same lock.
        std::lock_guard<std::mutex> lock(mutex_);
        code = initCode_;
        text = initText_;
    }
    Answer(std::move(done), code, std::move(text));
}

void AvSdkByVKDouble::unInitSdk(SdkCompletion done) {
    // Leaves its own entry, so one call records "SetDeviceChangeCallback(null)" and then
    // "unInitSdk()".
    SetDeviceChangeCallback(nullptr, nullptr);
    Record("unInitSdk()");
    int code;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        code = unInitCode_;
        text = unInitText_;
    }
    Answer(std::move(done), code, std::move(text));
}

void AvSdkByVKDouble::SetDeviceChangeCallback(DeviceChangeFn fn, void* userData) {
    Record(fn ? "SetDeviceChangeCallback(fn)" : "SetDeviceChangeCallback(null)");
    std::lock_guard<std::mutex> lock(mutex_);
    deviceFn_ = fn;
    deviceUserData_ = userData;
}

// Runs each completion on a thread of its own, without mutex_, so the completion may call back
// into the double. Answers to separate calls can arrive in any order.
void AvSdkByVKDouble::Answer(SdkCompletion done, int code, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.emplace_back([done = std::move(done), code, text = std::move(text)] {
        // The text belongs to the lambda, so the pointer is valid only until the thread ends; a
        // completion that needs it longer must copy it.
        if (done) done(code, text.c_str());
    });
}

void AvSdkByVKDouble::ScriptInit(int code, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    initCode_ = code;
    initText_ = std::move(text);
}

void AvSdkByVKDouble::ScriptUnInit(int code, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    unInitCode_ = code;
    unInitText_ = std::move(text);
}

// Joins the answers started before the swap. Joining happens outside the lock because a completion
// may need mutex_ to finish. Must not be called from a completion, whose thread could then try to
// join itself.
void AvSdkByVKDouble::WaitIdle() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(answers_);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

IVKLivePlayer* AvSdkByVKDouble::CreateMediaPlayer() {
    Record("CreateMediaPlayer()");
    std::lock_guard<std::mutex> lock(mutex_);
    // A scripted failure still leaves its "CreateMediaPlayer()" entry.
    if (failPlayers_) return nullptr;
    players_.push_back(new VKLivePlayerDouble);
    return players_.back();
}

void AvSdkByVKDouble::DestroyMediaPlayer(IVKLivePlayer* player) {
    Record("DestroyMediaPlayer()");
    if (player == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = players_.begin(); it != players_.end(); ++it) {
        // Only players in the list are deleted; an unknown or already destroyed pointer is
        // ignored.
        if (static_cast<IVKLivePlayer*>(*it) == player) {
            delete *it;
            players_.erase(it);
            return;
        }
    }
}

// The list is a copy but the players stay owned by the double: DestroyMediaPlayer or Reset leaves
// such pointers dangling.
std::vector<VKLivePlayerDouble*> AvSdkByVKDouble::LivePlayers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return players_;
}

void AvSdkByVKDouble::FailMediaPlayers(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failPlayers_ = fail;
}

std::vector<std::string> AvSdkByVKDouble::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

DeviceChangeFn AvSdkByVKDouble::DeviceChangeFunction() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceFn_;
}

void AvSdkByVKDouble::Reset() {
    // Comes before the lock, since waiting with it held would deadlock with a completion that
    // calls the double. Calls recorded by those completions are cleared too.
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    initCode_ = unInitCode_ = 0;
    initText_.clear();
    unInitText_.clear();
    deviceFn_ = nullptr;
    deviceUserData_ = nullptr;
    for (auto* player : players_) delete player;
    players_.clear();
    failPlayers_ = false;
}

}  // namespace NS_VelkanliveSdk
