// The scripted stand-in for the library adapter: records the configuration it is given and answers initSdk and
// unInitSdk once each, on a thread of its own, with the scripted code.
//
// Threads: any thread. Completions run on a short-lived thread of the double (never the caller's).
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "vk_sdk/AvSdkByVK.h"
#include "vk_sdk/VKLivePlayerDouble.h"

namespace NS_VelkanliveSdk {

class AvSdkByVKDouble : public AvSdkByVK {
public:
    ~AvSdkByVKDouble() override;

    int SetEnvMode(int env) override;
    int SetLogPath(const std::string& folder) override;
    int SetLogLevel(int level) override;
    int SetJoinLiveInfo(const std::string& info) override;
    int SetIMSDK(const std::string& imToken, const std::string& businessNo, const std::string& accountType,
                 const std::string& imAppId) override;
    void initSdk(const std::string& appId, const std::string& userId, const std::string& liveToken,
                 const std::string& accountType, SdkCompletion done) override;
    void unInitSdk(SdkCompletion done) override;
    void SetDeviceChangeCallback(DeviceChangeFn fn, void* userData) override;
    // Hands out a new player double (none while FailMediaPlayers is set); DestroyMediaPlayer deletes it.
    IVKLivePlayer* CreateMediaPlayer() override;
    void DestroyMediaPlayer(IVKLivePlayer* player) override;

    // Test controls.
    void ScriptInit(int code, std::string text = "");
    void ScriptUnInit(int code, std::string text = "");
    // Waits until every completion started so far has run.
    void WaitIdle();
    // Calls made so far, as "name(args)" lines.
    std::vector<std::string> Calls() const;
    DeviceChangeFn DeviceChangeFunction() const;
    // The players handed out and not given back, oldest first.
    std::vector<VKLivePlayerDouble*> LivePlayers() const;
    void FailMediaPlayers(bool fail);
    void Reset();

    // The process-wide object as the double (null when the real adapter is in place).
    static AvSdkByVKDouble* Instance();

private:
    void Record(std::string call);
    void Answer(SdkCompletion done, int code, std::string text);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::thread> answers_;
    int initCode_ = 0;
    std::string initText_;
    int unInitCode_ = 0;
    std::string unInitText_;
    DeviceChangeFn deviceFn_ = nullptr;
    void* deviceUserData_ = nullptr;
    std::vector<VKLivePlayerDouble*> players_;
    bool failPlayers_ = false;
};

}  // namespace NS_VelkanliveSdk
