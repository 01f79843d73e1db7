// The group-chat adapter: the one module that talks to the voice-meeting SDK. It logs the user in, enters and leaves
// the breakout groups' chat rooms and voice meetings, sends and receives their messages, lists meeting members and
// sets the speaker volume and microphone mute, and hands every outcome to the UI thread.
//
// The SDK reports on its own thread through the static functions below. A report only copies its values into a task
// posted to the UI thread; the completions are tested, run and emptied there alone, and a task queued when the module
// unloads does nothing. Each pending completion ends after ytx.replyTimeoutMs with -1.
//
// Threads: the IYuntx operations, Load and UnLoad on the UI thread; the static report functions on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Ytx/IYuntx.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IApp;
class IConfig;
class ITimer;
class ITrd;
class IUserSession;
struct _ECConnectState;
struct _ECVoiceMeetingMsg;
struct _ECMeetingMemberInfo;
struct _ECChatroomMsg;

class YtxImpl : public ModuleSingleton<YtxImpl, IYuntx> {
public:
    // Connection states of the latest login report.
    enum : int32_t { kConnected = 0, kConnecting = 1, kNotConnected = 2 };

    YtxImpl() = default;
    ~YtxImpl() override;

    void Load() override;
    void UnLoad() override;

    // ---- IYuntx ----
    void SendChatRoomMessage(std::string roomId, std::string content, std::string userData) override;
    void YLogin(ResultCallback done) override;
    void YLogout(ResultCallback done) override;
    void QueryMeetingMembers(std::string meetingId, MembersCallback done) override;
    void JoinVoiceMeeting(std::string meetingId, ResultCallback done) override;
    void EnterLiveChatRoom(std::string displayName, std::string roomId, ResultCallback done) override;
    void ExitVoiceMeeting(std::string meetingId, ResultCallback done) override;
    void ExitLiveChatRoom(std::string roomId, ResultCallback done) override;
    void SetSpeakerVolume(unsigned volume) override;
    unsigned GetSpeakerVolume() override;
    bool SetMute(bool mute) override;
    bool GetMuteStatus() override;

    // The connection state of the latest login report (kNotConnected until the first one).
    int32_t ConnectionState() const { return connState_.load(); }
    // Empties both event lists (on the application's quit).
    void ClearEvents();

    // ---- the SDK's reports (any thread) ----
    static void onLogIn(_ECConnectState state);
    static void onLogOut(int reason);
    static void onJoinMeeting(int reason, const char* meetingId);
    static void onExitMeeting(const char* meetingId);
    static void onReceiveVoiceMeetingMessage(const _ECVoiceMeetingMsg* message);
    static void onQueryMeetingMembers(unsigned int matchKey, int reason, const char* meetingId, int count,
                                      const _ECMeetingMemberInfo* members);
    static void onEnterChatRoom(unsigned int matchKey, int reason, const char* roomId);
    static void onExitChatRoom(unsigned int matchKey, int reason, const char* roomId);
    static void onReceiveChatRoomMessage(const _ECChatroomMsg* message);
    static void onSendChatRoomMessage(unsigned int matchKey, int reason, const char* roomId);

private:
    // A pending completion and the timer that ends it at the reply time limit.
    template <class Fn>
    struct Slot {
        Fn done;
        uint64_t limitTimer = 0;
    };
    struct QuitHandler {
        YtxImpl* self;
        void operator()() const { self->ClearEvents(); }
    };

    // Queues `task` for the UI thread from a report; it runs only while the adapter that was loaded then still is.
    static void PostReport(std::function<void(YtxImpl&)> task);
    // Stores a completion in its slot (replacing a pending one) and starts its time limit.
    template <class Fn>
    void Arm(Slot<Fn>& slot, Fn done, const char* operation);
    // Empties the slot and answers what it held.
    template <class Fn>
    Fn Take(Slot<Fn>& slot);
    // Completes the slot's pending completion, if any, with (code, "").
    void Finish(Slot<ResultCallback>& slot, int code);
    void LogoutFrom(ResultCallback done, uint64_t startMs);
    // The account as the rest of the client knows it: a member's user id. An account is its holder's enterprise id
    // followed by his user id: the user's own login name gives his id; an account that begins with the user's own
    // enterprise id loses it; one that ends with the id of a member the current room names (its anchors, assistants
    // and viewers on stage, the longest such id) gives that id; any other account stays as it is.
    std::string Own(const std::string& account);
    std::string UserId();
    int LimitMs(const char* key, int defaultMs) const;

    IUserSession* session_ = nullptr;
    ITrd* trd_ = nullptr;
    IApp* app_ = nullptr;
    ITimer* timer_ = nullptr;
    IConfig* config_ = nullptr;
    Slot<ResultCallback> login_;
    Slot<ResultCallback> logout_;
    Slot<ResultCallback> joinMeeting_;
    Slot<ResultCallback> exitMeeting_;
    Slot<ResultCallback> enterRoom_;
    Slot<ResultCallback> exitRoom_;
    Slot<MembersCallback> members_;
    std::atomic<int32_t> connState_{kNotConnected};
    std::string loginName_;             // the name of the latest login
    std::string loginEnterprise_;       // the enterprise id in front of it
    std::set<uint64_t> logoutRetries_;  // pending retry timers of YLogout
    base::WeakToken alive_;             // ends every posted task and timer at UnLoad
    VK_THREAD_CHECKER(uiThread_);
};
