// The in-process IM hub behind the TIM* C API: users, logins, groups and message delivery, with the test controls
// that let one test play the server and other IM clients.
//
// The C API binds the process's own client ("self"). Tests add peer clients that log in as any identifier, join and
// quit groups, send any element and read what they received. The hub stamps "message_sender" with the sending
// client's logged-in identifier (a client cannot speak for another), "message_server_time" from the clock layer and
// delivers with "message_is_read" false. Group messages go to every other logged-in member; single-user messages to
// the addressed identifier while it is logged in, with "message_conv_id" set to the sender. Joins and quits send
// group-tips elements (tip type 1 join, 2 quit, with the member count) to the other logged-in members. A second login
// of an identifier kicks the client that held it: kicked-offline notice, and its later calls complete with 6208 until
// it logs in again. Groups are created on their first join unless SetRequireExistingGroups(true).
//
// Not provided: offline storage (messages to a user who is not logged in are dropped), message history, profiles.
//
// Threads: every method is safe from any thread. Peer operations answer synchronously. Self completions and
// notifications run on the SDK callback thread (ImCallbackThread); Drain must not be called from that thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "im/TimApi.h"

namespace im {

class ImCallbackThread;
class ImPeer;

// One recorded C API call: its name and its arguments as texts (user data is not recorded; callbacks as "set" or
// "null").
struct ImCall {
    std::string name;
    std::vector<std::string> args;
};

class ImHub {
public:
    static ImHub& Instance();

    // ---- test controls ----
    // Waits for queued deliveries, then forgets everything: self uninitialised and logged out, notices unregistered,
    // peers detached (their calls fail with kErrNotInitialised), groups, scripts, holds (held completions are dropped
    // uncalled) and records.
    void Reset();
    // The next call of that name returns `value` (non-zero: refused, no effect, no completion).
    void ScriptReturn(const std::string& call, int value);
    // The next accepted call of that name completes with (code, desc); a non-zero code means the call had no effect.
    void ScriptCompletion(const std::string& call, int code, const std::string& desc);
    // Holds completions of the named call (empty name: of every call) until Release. The call's effect still happens
    // at once, as a server acts before its acknowledgement arrives.
    void Hold(const std::string& call = {});
    // Posts the held completions of that call (empty: all of them) in call order and ends that hold.
    void Release(const std::string& call = {});
    size_t HeldCount() const;
    // Hands a raw batch (any text, malformed too) to the self client's new-message callbacks.
    void InjectMessages(const std::string& raw);
    void InjectKickedOffline();
    void InjectUserSigExpired();
    void InjectNetworkStatus(int status, int code, const std::string& desc);
    void InjectGroupTipsEvent(const std::string& json);
    std::vector<ImCall> Calls() const;
    std::vector<ImCall> CallsOf(const std::string& name) const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    // Waits until every queued delivery and completion of the self client has run (held ones excepted).
    bool Drain(uint64_t realTimeoutMs = 30'000);
    void SetRequireExistingGroups(bool require);
    void CreateGroup(const std::string& groupId);
    std::vector<std::string> GroupMembers(const std::string& groupId) const;
    std::shared_ptr<ImPeer> AddPeer();
    bool SelfInitialised() const;
    bool SelfLoggedIn() const;
    std::string SelfIdentifier() const;
    // Number of notification callbacks the self client has registered (network, kick, signature, tips, messages).
    size_t RegisteredNotices() const;

    // ---- entry points of the TIM* C functions ----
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

private:
    friend class ImPeer;

    // A logged-in party: the self client or a peer.
    struct Endpoint {
        ImPeer* peer = nullptr;  // null for self
        std::string identifier;
        bool loggedIn = false;
        bool kicked = false;
    };
    struct Group {
        std::set<std::string> members;  // identifiers
    };
    struct Script {
        std::deque<int> returns;
        std::deque<std::pair<int, std::string>> completions;
    };
    struct Held {
        std::string call;
        std::function<void()> run;
    };
    template <typename Cb>
    struct Registered {
        Cb cb = nullptr;
        const void* ud = nullptr;
    };

    ImHub();

    // All below run with mutex_ held.
    void Record(const char* name, std::vector<std::string> args);
    std::optional<int> TakeReturn(const char* name);
    std::optional<std::pair<int, std::string>> TakeCompletion(const char* name);
    void Complete(const char* name, TIMCommCallback cb, const void* ud, int code, std::string desc, std::string json);
    enum class CallNeeds { kNothing, kInit, kLogin };
    struct Outcome {
        int code = 0;
        std::string desc = "OK";
        std::string json;
    };
    // One self call: records it, applies the scripted return, refuses before init (and login where needed) or when
    // `check` answers non-zero, completes with 6208 while kicked, applies a scripted completion, else runs `act`
    // (which answers the completion) and completes.
    int RunCall(const char* name, std::vector<std::string> args, CallNeeds needs, TIMCommCallback cb, const void* ud,
                const std::function<int()>& check, const std::function<Outcome()>& act);
    // One peer operation (takes the mutex).
    int PeerOp(const ImPeer* peer, bool needLogin, const std::function<int(Endpoint&)>& op);
    int DoLogin(Endpoint& ep, const std::string& id);
    int DoLogout(Endpoint& ep);
    int DoJoin(Endpoint& ep, const std::string& groupId);
    int DoQuit(Endpoint& ep, const std::string& groupId);
    // Sends one message object (text) from ep; answers the completion code and fills `stamped` with what was sent.
    int DoSend(Endpoint& ep, const std::string& convId, int type, const std::string& msgJson, std::string& stamped);
    void DeliverTo(Endpoint& ep, const std::string& messageJson);
    void DeliverTips(const std::string& groupId, const std::string& opUser, int tipType);
    void KickEndpoint(Endpoint& ep);
    Endpoint* LoggedIn(const std::string& identifier);
    void PostSelf(std::function<void()> task);
    void PostMessagesToSelf(const std::string& arrayJson);

    mutable std::mutex mutex_;
    std::unique_ptr<ImCallbackThread> thread_;
    Endpoint self_;
    bool initialised_ = false;
    bool requireExistingGroups_ = false;
    std::map<std::string, Group> groups_;
    std::map<std::string, Endpoint*> logins_;  // identifier -> endpoint holding it
    std::vector<std::shared_ptr<ImPeer>> peers_;
    std::map<const ImPeer*, Endpoint> peerEndpoints_;
    std::map<std::string, Script> scripts_;
    std::set<std::string> holds_;
    bool holdAll_ = false;
    std::vector<Held> held_;
    std::vector<ImCall> calls_;
    Registered<TIMNetworkStatusListenerCallback> networkCb_;
    Registered<TIMKickedOfflineCallback> kickedCb_;
    Registered<TIMUserSigExpiredCallback> sigExpiredCb_;
    Registered<TIMGroupTipsEventCallback> tipsCb_;
    std::vector<Registered<TIMRecvNewMsgCallback>> recvCbs_;
};

}  // namespace im
