// The process's own IM client behind the TIM* C API: initialisation, registered notices, and each call's checks,
// effect on the hub's router and completion. Self completions and notices run on the hub's callback thread.
//
// Threads: every method is safe from any thread. One lock serialises the calls; the posted notices take it only to
// read the registered callback, never while calling it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "hub/Party.h"
#include "im/TimApi.h"

namespace hub {
class Hub;
}

namespace im {

class ImClient : public hub::Party {
public:
    explicit ImClient(hub::Hub& hub);
    ImClient(const ImClient&) = delete;
    ImClient& operator=(const ImClient&) = delete;

    // ---- the TIM* C functions ----
    int SetConfig(const char* json, TIMCommCallback cb, const void* ud);
    int Init(uint64_t appId, const char* json);
    int Uninit();
    void SetNetworkCallback(TIMNetworkStatusListenerCallback cb, const void* ud);
    void SetKickedCallback(TIMKickedOfflineCallback cb, const void* ud);
    void SetSigExpiredCallback(TIMUserSigExpiredCallback cb, const void* ud);
    void SetGroupTipsCallback(TIMGroupTipsEventCallback cb, const void* ud);
    void AddRecvCallback(TIMRecvNewMsgCallback cb, const void* ud);
    int Login(const char* id, const char* sig, TIMCommCallback cb, const void* ud);
    int Logout(TIMCommCallback cb, const void* ud);
    int GroupJoin(const char* groupId, const char* hello, TIMCommCallback cb, const void* ud);
    int GroupQuit(const char* groupId, TIMCommCallback cb, const void* ud);
    int ConvCreate(const char* convId, int type, TIMCommCallback cb, const void* ud);
    int ConvDelete(const char* convId, int type, TIMCommCallback cb, const void* ud);
    int SendNewMsg(const char* convId, int type, const char* json, TIMCommCallback cb, const void* ud);
    int ReportReaded(const char* convId, int type, const char* json, TIMCommCallback cb, const void* ud);

    // ---- for the test controls ----
    // Uninitialised, every notice unregistered (the router forgets the sign-in on its own reset).
    void Reset();
    bool Initialised() const;
    // Number of notices registered (network, kick, signature, tips, one per message callback).
    size_t RegisteredNotices() const;
    // Post one notice to the registered callbacks, after everything posted before.
    void PostMessages(const std::string& arrayJson);
    void PostKicked();
    void PostSigExpired();
    void PostNetworkStatus(int status, int code, const std::string& desc);
    void PostGroupTips(const std::string& json);

private:
    template <typename Cb>
    struct Registered {
        Cb cb = nullptr;
        const void* ud = nullptr;
    };
    enum class Needs { kNothing, kInit, kLogin };

    // hub::Party: what the router routes to this client.
    void OnMessage(const hub::Message& message) override;
    void OnRoomEvent(const hub::RoomEvent& event) override;
    void OnKicked() override;
    // The hub server's connection: the network-status listener hears it lost and back.
    void OnConnection(bool up) override;

    // One call with a completion: records it, applies the scripted return, refuses before init (and login where
    // needed) or when `check` answers non-zero, completes with 6208 while kicked, applies a scripted completion, else
    // runs `act` and completes with its outcome.
    int RunCall(const char* name, std::vector<std::string> args, Needs needs, TIMCommCallback cb, const void* ud,
                const std::function<int()>& check, const std::function<hub::Outcome()>& act);
    // Records a callback registration and stores it.
    template <typename Cb>
    void Register(const char* name, Registered<Cb>& slot, Cb cb, const void* ud);
    // Posts a call of the registered callback in `slot` (read when the task runs).
    template <typename Cb, typename... Args>
    void PostNotice(Registered<Cb> ImClient::*slot, Args... args);
    void ClearNotices();

    hub::Hub& hub_;
    mutable std::mutex mutex_;
    bool initialised_ = false;
    Registered<TIMNetworkStatusListenerCallback> networkCb_;
    Registered<TIMKickedOfflineCallback> kickedCb_;
    Registered<TIMUserSigExpiredCallback> sigExpiredCb_;
    Registered<TIMGroupTipsEventCallback> tipsCb_;
    std::vector<Registered<TIMRecvNewMsgCallback>> recvCbs_;
};

}  // namespace im
