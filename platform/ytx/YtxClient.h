// The process's own voice-meeting client behind the C API of ytx/YtxApi.h: its callback tables, each call's checks,
// its effect on the hub's router and its reports, the speaker and microphone values, and the trace file. Reports run
// on the hub's callback thread.
//
// An account is a router sign-in; chat rooms and meetings are router rooms (ytx/YtxRouting.h). The client keeps only
// what a client knows of itself: the chat rooms and meetings it entered, so that a logout or an uninitialisation
// leaves them first (router membership outlasts a sign-out). While it is in a meeting its sound is the meeting's
// (ytx/YtxVoice.h): its microphone goes to the other members as droppable room messages, theirs are heard.
//
// Threads: every method is safe from any thread. One lock serialises the calls (and is held around router calls);
// a second one guards the tables and values and is never held around router calls or callbacks.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hub/HubTypes.h"
#include "hub/LayerLog.h"
#include "hub/Party.h"
#include "ytx/YtxApi.h"
#include "ytx/YtxVoice.h"

namespace hub {
class Hub;
}

namespace ytx {

// Which reports an exit from a meeting gives the client that leaves.
enum class ExitReports {
    kBoth,             // the exit result, then the client's own 302
    kOnlyExitResult,   // no own 302
    kOnlyLeftMessage,  // the own 302 only, no exit result
};

class YtxClient : public hub::Party {
public:
    static constexpr unsigned int kDefaultSpeakerVolume = 100;

    explicit YtxClient(hub::Hub& hub);
    YtxClient(const YtxClient&) = delete;
    YtxClient& operator=(const YtxClient&) = delete;

    // ---- the C functions ----
    void SetGeneralCallbacks(const ECGeneralCallbacks* table);
    void SetChatRoomCallbacks(const ECChatRoomCallbacks* table);
    void SetMeetingCallbacks(const ECMeetingCallbacks* table);
    int SetTraceFlag(int level, const char* path, int toConsole, int maxMegabytes, int toFile);
    int Initialize();
    int SetInternalDns(int enable, const char* dns, int port, int flag);
    int SetServerEnvType(int env, const char* configPath);
    int UnInitialize();
    int Login(const ECLoginInfo* info);
    int Logout();
    int JoinMeeting(int type, const char* meetingId, const char* password);
    int ExitMeeting(const char* meetingId);
    int QueryMeetingMembers(unsigned int* matchKey, int type, const char* meetingId);
    int EnterChatRoom(unsigned int* matchKey, const char* roomId, const char* nickName, const char* infoExt,
                      const char* password, int flag);
    int ExitChatRoom(unsigned int* matchKey, const char* roomId, const char* infoExt, int flag);
    int SendChatRoomMessage(unsigned int* matchKey, int type, const char* content, const char* roomId,
                            const char* userData, int flag, const char* senderExtra);
    int SetSpeakerVolume(unsigned int volume);
    int GetSpeakerVolume(unsigned int* volume);
    int SetMute(int mute);
    int GetMuteStatus();

    // ---- for the test controls ----
    // Uninitialised, tables forgotten, nothing entered, values and scripts back to their defaults, trace closed (the
    // router forgets the sign-in on its own reset).
    void Reset();
    bool Initialised() const;
    // Only this app key and token log in from now on (until Reset); before, any non-empty pair does.
    void SetAcceptedApp(const std::string& appKey, const std::string& appToken);
    // The next accepted exits from a meeting give these reports, one script per exit.
    void ScriptExitReports(ExitReports reports);
    // The volume the SDK reports, as it stands (values beyond 255 included).
    void SetSpeakerVolumeRaw(unsigned int volume);
    // Reports raised without a call, posted after everything posted before.
    void PostConnectState(int code, int reason);
    void PostLogOut(int reason);
    void PostMeetingMessage(int type, const std::string& member, const std::string& meetingId, const std::string& note);
    void PostChatRoomMessage(const std::string& content, const std::string& userData, const std::string& roomId,
                             const std::string& sender, const std::string& senderExtra);
    // The trace file's path; empty while none is open.
    std::string TracePath() const;
    YtxVoice& Voice() { return voice_; }

private:
    struct Tables {
        ECGeneralCallbacks general{};
        ECChatRoomCallbacks chatRoom{};
        ECMeetingCallbacks meeting{};
    };

    // hub::Party: what the router routes here (router lock held: post only).
    void OnMessage(const hub::Message& message) override;
    void OnRoomEvent(const hub::RoomEvent& event) override;
    void OnKicked() override;

    // One call with reports: traces and records it, applies a scripted return, refuses before initialisation, reports
    // the login failure (when `needsLogin`) or a scripted failure, else runs `act` and reports its outcome through
    // `report` on the callback thread (outcome code 0: reason 200).
    int RunCall(const char* name, std::vector<std::string> args, bool needsLogin,
                const std::function<hub::Outcome()>& act, std::function<void(const Tables&, int reason)> report);
    // A call without reports: traced, recorded; its scripted return if any.
    std::optional<int> RunPlainCall(const char* name, std::vector<std::string> args);
    void Trace(const char* name, const std::vector<std::string>& args);
    // Posts `report` with the tables as they are when it runs.
    void Post(std::function<void(const Tables&)> report);
    Tables CopyTables() const;
    // Joins the router room of a chat room or meeting (`id` its id) and remembers it (calls lock held).
    hub::Outcome Enter(const std::string& id, const std::string& routerRoom);
    // Leaves every chat room and meeting entered (calls lock held).
    void LeaveAll();
    void Remember(const std::string& routerRoom, bool entered);
    // The sound follows whether a meeting is entered.
    void UpdateVoice();
    // The capture thread's frame, to every meeting entered.
    void SendVoice(const std::string& payload);
    bool Accepts(const std::string& appKey, const std::string& appToken) const;
    static unsigned int NextMatchKey(unsigned int* out);

    hub::Hub& hub_;
    hub::LayerLog trace_;
    std::atomic<bool> initialised_{false};
    std::mutex callMutex_;           // serialises the calls; held around router calls
    mutable std::mutex stateMutex_;  // guards everything below; never held around router calls or callbacks
    Tables tables_;
    std::set<std::string> entered_;  // router rooms of the chat rooms and meetings entered
    std::optional<std::pair<std::string, std::string>> acceptedApp_;
    std::deque<ExitReports> exitScripts_;
    unsigned int speakerVolume_ = kDefaultSpeakerVolume;
    bool muted_ = false;
    YtxVoice voice_;  // last: its capture thread, which sends through this client, ends first
};

}  // namespace ytx
