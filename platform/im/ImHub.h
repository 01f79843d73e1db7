// The in-process IM hub behind the TIM* C API: users, logins, groups and message delivery, with the test controls
// that let one test play the server and other IM clients.
//
// The C API binds the process's own client ("self", ImClient). Tests add peer clients that log in as any
// identifier, join and quit groups, send any element and read what they received. The hub stamps "message_sender"
// with the sending client's logged-in identifier (a client cannot speak for another), "message_server_time" from
// the clock layer, "message_from_cloud" (kTimKeyFromCloud: true only on what the cloud made itself, the group tips
// and the server's messages) and delivers with "message_is_read" false. A message that is not one JSON object, or
// that holds an element only the cloud makes, is not sent. Group messages go to every other logged-in member;
// single-user messages to the addressed identifier while it is logged in, with "message_conv_id" set to the sender.
// Joins and quits send group-tips elements (tip type 1 join, 2 quit, with the member count) to the other logged-in
// members. A second login of an identifier kicks the client that held it: kicked-offline notice, and its later calls
// complete with 6208 until it logs in again. Groups are created on their first join unless
// SetRequireExistingGroups(true). Logins, groups and delivery are the hub core's router (hub/IRouter.h); scripts,
// holds and call records its test controls (hub/TestControls.h). When the process is given a hub server's address
// (VKLIVE_HUB), logins, groups and delivery are the server's, shared with the other processes there; scripts, holds and
// records stay in the process, and Reset forgets this process's part only. There a login needs the signature the
// platform issued for the identifier (TIMLogin's user signature, ImPeer::Login's), a message is what the IM cloud
// carries (im/ImCloudRules.h), and the server's own controls (SetRequireExistingGroups, CreateGroup) are refused:
// they belong to the server's test-control connection. Losing the server is heard by the network-status listener
// (disconnected), and its return too (connected) once the process's logins and groups are back.
//
// Not provided: offline storage (messages to a user who is not logged in are dropped), message history, profiles.
//
// Threads: every method is safe from any thread. Peer operations answer synchronously. Self completions and
// notifications run on the SDK callback thread (hub::CallbackThread); Drain must not be called from that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hub/Hub.h"
#include "hub/HubTypes.h"
#include "im/ImClient.h"

namespace im {

class ImPeer;

// One recorded C API call: its name and its arguments as texts (user data is not recorded; callbacks as "set" or
// "null").
using ImCall = hub::Call;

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
    // The self client's connection to the IM service is lost, or comes back: its network-status listener hears it.
    void DropConnection();
    void RestoreConnection();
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

    // The process's own client, bound by the TIM* C functions.
    ImClient& Client() { return client_; }

    ~ImHub();

private:
    ImHub();

    hub::Hub hub_;  // the client and the peers meet through its router
    ImClient client_;
    mutable std::mutex mutex_;  // guards peers_
    std::vector<std::shared_ptr<ImPeer>> peers_;
};

}  // namespace im
