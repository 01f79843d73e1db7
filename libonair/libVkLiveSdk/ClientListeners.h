// The client's listeners and the stored completions of the SDK object, behind one lock: the caller replaces them on
// its thread while IM, HTTP, core-library and player threads call through them. Readers take a copy under the lock
// and call it outside; a completion is taken out (moved) before it is called, so it runs at most once.
//
// The listener objects stay owned by the client, who keeps them alive while they are registered.
//
// Threads: any thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {

class ClientListeners {
public:
    using PushCompletion = std::function<void(int code, std::string text)>;

    struct Question {
        ILiveQuestionEvent* listener = nullptr;
        void* userData = nullptr;
    };
    struct DeviceChange {
        DeviceChangeCallback fn = nullptr;
        void* userData = nullptr;
    };
    // The stored completions by role.
    enum class Slot { Init, UnInit, EnterRoom, LeaveRoom };

    void setIM(TVelkanExIMCallback* listener);
    TVelkanExIMCallback* im() const;
    void setForceOffline(TVelkanIMForceOfflineCallBack* listener);
    TVelkanIMForceOfflineCallBack* forceOffline() const;
    void setConn(TIMConnCallBack* listener);
    TIMConnCallBack* conn() const;
    void setRoomEvent(ILiveRoomEvent* listener);
    ILiveRoomEvent* roomEvent() const;
    void setQuestion(Question question);
    Question question() const;
    void setDeviceChange(DeviceChange change);
    DeviceChange deviceChange() const;
    void setDisconnect(SdkCompletion fn);
    SdkCompletion disconnect() const;

    // The completion of a slot: stored (replacing one that waits), taken out, or looked at.
    void store(Slot slot, SdkCompletion fn);
    SdkCompletion take(Slot slot);
    bool has(Slot slot) const;
    // A copy of the completion of a slot, which stays stored.
    SdkCompletion peek(Slot slot) const;

    // Push completions, one per stream key, each with the start that stored it (`owner`, for identity only).
    void storePush(const std::string& key, PushCompletion fn, const void* owner = nullptr);
    // The completion under `key`, whoever stored it.
    PushCompletion takePush(const std::string& key);
    // The completion under `key` only when `owner` stored it: a start's late work never takes a newer start's.
    PushCompletion takePushOf(const std::string& key, const void* owner);
    // Forgets every push completion uncalled.
    void clearPush();

private:
    // The member of a slot (const or not, as `self` is).
    template <typename Self>
    static auto& SlotOf(Self& self, Slot slot) {
        switch (slot) {
            case Slot::Init:
                return self.init_;
            case Slot::UnInit:
                return self.unInit_;
            case Slot::EnterRoom:
                return self.enterRoom_;
            case Slot::LeaveRoom:
                break;
        }
        return self.leaveRoom_;
    }

    mutable std::mutex lock_;
    TVelkanExIMCallback* im_ = nullptr;
    TVelkanIMForceOfflineCallBack* forceOffline_ = nullptr;
    TIMConnCallBack* conn_ = nullptr;
    ILiveRoomEvent* roomEvent_ = nullptr;
    Question question_;
    DeviceChange deviceChange_;
    SdkCompletion disconnect_;
    SdkCompletion init_;
    SdkCompletion unInit_;
    SdkCompletion enterRoom_;
    SdkCompletion leaveRoom_;
    struct StoredPush {
        PushCompletion fn;
        const void* owner = nullptr;
    };
    std::map<std::string, StoredPush> push_;
};

}  // namespace NS_VelkanliveSdk
