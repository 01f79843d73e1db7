// The IM manager over the IM SDK's C API (TIM* functions): login, group entry and exit, message sending and the
// receive dispatch of the joined group's messages.
//
// Threads: any thread for the operations; the IM SDK's callback thread runs completions, notices and the receive
// dispatch; each group entry runs its join request on a thread of its own, which leaving the group, Uninit, destruction
// and the library's unload join (entries_). One lock (stateMutex_) guards the entry time, the current group id, the own
// user id, the prefix and both result slots; result functions are taken out under it and called after it is released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <string>

#include "libim/IMManager.h"
#include "win/ThreadGroup.h"

class TXIM : public IMManager {
public:
    TXIM();
    ~TXIM() override;

    using IMManager::init;
    int init(const char* appId, const char* accountType, const char* reserved1, const char* reserved2,
             const char* reserved3, const char* reserved4, const char* logDir, const char* prefix) override;
    void Uninit() override;
    int loginEx(const IMLoginInfo& info, ResultFn fn, void* userData) override;
    int login(const IMLoginInfo& info) override;
    int logoutEx(ResultFn fn, void* userData) override;
    int logout() override;
    bool isLogin() override;
    void EntryChatGroup(const std::string& groupId) override;
    void QuitChatGroup(const std::string& groupId) override;
    void sendGroupText(const std::string& groupId, const std::string& text, int reserved, int priority) override;
    void sendC2CText(const std::string& userId, const std::string& text, int reserved, int priority) override;
    void sendGroupCustom(const std::string& groupId, const IMCustomMsg& msg, int reserved, int priority) override;
    void sendC2CCustom(const std::string& userId, const IMCustomMsg& msg, int reserved, int priority) override;
    void sendGroupSysMsg(const std::string& groupId, const IMLiveSysMsg* msg, int reserved, int priority) override;
    void sendC2CSysMsg(const std::string& userId, const IMLiveSysMsg* msg, int reserved, int priority) override;
    int getState() override;

    // The id without the business prefix where it begins with it; otherwise unchanged.
    std::string StripPrefix(const std::string& id) const;
    // Waits (real time, at most timeoutMs) until every group-entry thread has made its join request and ended.
    bool WaitEntryThreads(uint64_t timeoutMs);
    // Group-entry threads started and not yet joined.
    size_t UnjoinedEntryThreads() const;

    // Entry points of the IM SDK's completions and notices (user data: the manager).
    void OnLogin(int code, const char* desc);
    void OnLogout(int code, const char* desc);
    void OnJoin(int code, const char* desc);
    void OnQuit(int code, const char* desc);
    void OnKickedOffline();
    // A state of the network-status listener: a lost or regained connection reaches the receiver.
    void OnNetworkStatus(int status, const char* desc);
    void OnNewMessage(const char* json);

private:
    using Slot = std::function<void(int code, const std::string& text)>;

    void HandleError(int type, int code, const std::string& text);
    void JoinGroupNow();
    void sendMsg(int convType, int elemType, const std::string& id, const std::string& data, const std::string& desc,
                 int priority);
    void sendSysMsg(int convType, const std::string& id, const IMLiveSysMsg* msg, int priority);
    void DispatchBatch(json_t* batch);
    std::string CurrentGroup() const;

    std::atomic<bool> loggedIn_{false};
    // The connection as last reported: none yet, up or down.
    enum { kNetUnknown, kNetUp, kNetDown };
    std::atomic<int> netState_{kNetUnknown};
    // Guarded by stateMutex_.
    std::string groupId_;
    std::string ownUserId_;
    Slot loginSlot_;
    Slot logoutSlot_;

    std::mutex entryMutex_;
    std::condition_variable entryIdle_;
    int entryThreads_ = 0;
    // The group-entry threads; last, so it joins them before the members they use go.
    win::ThreadGroup entries_{"im-entry"};
};
