// The in-process hub behind the voice-meeting SDK's C API (ytx/YtxApi.h): accounts, chat rooms and voice meetings,
// with the test controls that let one test play the service and the other group members.
//
// The C API binds the process's own client (ytx/YtxClient.h). Tests add peers (ytx/YtxPeer.h) that log in as any
// account, enter and leave chat rooms, join and leave meetings, send messages and read what reached them. Accounts are
// the router's sign-ins (a second login of an account kicks the first client, which gets a login report 2 with
// kErrKicked), chat rooms and meetings its rooms (made on their first entry unless SetRequireExistingRooms(true)), a
// chat-room message reaches every other member with its sender, a meeting join tells the other members 301 and a
// leave 302. Every call is recorded by name with its arguments as texts; ScriptReturn makes the next call of a name
// return a code (refused: no effect, no report); ScriptCompletion makes the next accepted call of a name report that
// reason without effect (an exit from a meeting then reports nothing); Hold keeps a call's reports back until Release
// (never released: never reported). Sign-ins, rooms and delivery are the hub core's router (hub/IRouter.h); scripts,
// holds and records its test controls (hub/TestControls.h). When the process is given a hub server's address
// (VKLIVE_HUB), accounts, chat rooms, meetings and delivery are the server's, shared with the other processes there;
// scripts, holds, records, the accepted app and injected reports stay in the process, and Reset forgets this
// process's part only.
//
// Threads: every method is safe from any thread. Reports of the own client run on the hub's callback thread; Drain and
// Reset must not be called from it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hub/Hub.h"
#include "hub/HubTypes.h"
#include "ytx/YtxClient.h"

namespace ytx {

class YtxPeer;

class YtxHub {
public:
    static YtxHub& Instance();
    ~YtxHub();
    YtxHub(const YtxHub&) = delete;
    YtxHub& operator=(const YtxHub&) = delete;

    // The process's own client, bound by the C functions.
    YtxClient& Client() { return client_; }

    // ---- test controls ----
    // Waits for queued reports, then forgets everything: the own client uninitialised with no tables, peers detached
    // (their calls fail with kErrNotInitialised), accounts, rooms, scripts, holds (held reports are dropped uncalled),
    // records and the accepted app.
    void Reset();
    void ScriptReturn(const std::string& call, int value);
    // `reason` not 200: the next accepted call of that name has no effect and reports it.
    void ScriptCompletion(const std::string& call, int reason);
    void Hold(const std::string& call = {});
    void Release(const std::string& call = {});
    size_t HeldCount() const;
    // The next accepted exits from a meeting report only what is given (one script per exit).
    void ScriptExitReports(ExitReports reports);
    // Only this app key and token log in from now on; before, any non-empty pair does.
    void SetAcceptedApp(const std::string& appKey, const std::string& appToken);
    // The speaker volume GetSpeakerVolume reports, as it stands.
    void SetSpeakerVolumeRaw(unsigned int volume);
    // Reports raised without a call.
    void InjectConnectState(int code, int reason);
    void InjectLogOut(int reason);
    void InjectMeetingMessage(int type, const std::string& member, const std::string& meetingId,
                              const std::string& note = {});
    void InjectChatRoomMessage(const std::string& content, const std::string& userData, const std::string& roomId,
                               const std::string& sender, const std::string& senderExtra = {});
    std::vector<hub::Call> Calls() const;
    std::vector<hub::Call> CallsOf(const std::string& name) const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    // Waits until every queued report of the own client has run (held ones excepted).
    bool Drain(uint64_t realTimeoutMs = 30'000);
    std::shared_ptr<YtxPeer> AddPeer();
    void SetRequireExistingRooms(bool require);
    void CreateChatRoom(const std::string& roomId);
    void CreateMeeting(const std::string& meetingId);
    std::vector<std::string> ChatRoomMembers(const std::string& roomId) const;
    std::vector<std::string> MeetingMembers(const std::string& meetingId) const;
    bool SelfInitialised() const;
    bool SelfLoggedIn() const;
    std::string SelfAccount() const;
    std::string TracePath() const;
    // Whether the callback thread runs (it starts with the first report and ECSDK_UnInitialize halts it).
    bool CallbackThreadRunning();
    bool OnCallbackThread();

private:
    YtxHub();

    hub::Hub hub_;  // the client and the peers meet through its router
    YtxClient client_;
    mutable std::mutex mutex_;  // guards peers_
    std::vector<std::shared_ptr<YtxPeer>> peers_;
};

}  // namespace ytx
