// The process's own voice-meeting client: the C API's calls over the hub's router and test controls, and its reports.
#include "ytx/YtxClient.h"

#include <memory>

#include "base/SecretMask.h"
#include "hub/Hub.h"
#include "ytx/YtxCodes.h"
#include "ytx/YtxRouting.h"

namespace ytx {
namespace {

// Carries out the C API's calls on the hub's router and turns results and router events into
// callbacks on the hub's thread. A call with a report is traced, checked, carried out and
// completed by a closure that calls the client's tables; router events are posted there too, while
// sound goes straight to voice_. callMutex_ lets one such call run at a time. stateMutex_ guards
// the tables, entered rooms, volume and mute; where both are held it is taken second, and neither
// the router nor voice_ is called under it.
constexpr char kTraceLevel[] = "trace level ";
constexpr uint64_t kBytesPerMegabyte = 1024 * 1024;

std::string Str(const char* s) { return s != nullptr ? s : ""; }
template <typename T>
std::string SetText(const T* table) {
    return table != nullptr ? "set" : "null";
}

// The hub counts 0 as success and the SDK's reports count kReasonOk. This turns one into the other
// and passes failure codes through; OutcomeOf does the reverse, so a successful router result
// becomes 0 and is reported as kReasonOk.
int ReasonOfOutcome(const hub::Outcome& outcome) { return outcome.code == 0 ? kReasonOk : outcome.code; }
hub::Outcome OutcomeOf(hub::Result result) {
    const int reason = ReasonOf(result);
    return {reason == kReasonOk ? 0 : reason, "", ""};
}
hub::Outcome Failed(int reason) { return {reason, "", ""}; }

}  // namespace

// The sender lambda keeps `this`, so the client must stay at one address for as long as voice_ may
// send.
YtxClient::YtxClient(hub::Hub& hub) : hub_(hub), voice_([this](const std::string& payload) { SendVoice(payload); }) {}

// ---------------------------------------------------------------------------------------------------------------
// Reports

YtxClient::Tables YtxClient::CopyTables() const {
    // Callers get a copy so that the client's callbacks run without the lock. A callback may then
    // set a new table or read the volume; under the lock, that would deadlock.
    std::lock_guard<std::mutex> lock(stateMutex_);
    return tables_;
}

void YtxClient::Post(std::function<void(const Tables&)> report) {
    // The tables are read when the report runs, not when it is posted. A table replaced in between
    // gets the report, and an emptied one silences what is still queued.
    hub_.Thread().Post([this, report = std::move(report)] { report(CopyTables()); });
}

void YtxClient::PostConnectState(int code, int reason) {
    Post([code, reason](const Tables& t) {
        if (t.general.onConnectState != nullptr) {
            t.general.onConnectState({code, reason});
        }
    });
}

void YtxClient::PostLogOut(int reason) {
    Post([reason](const Tables& t) {
        if (t.general.onLogOut != nullptr) {
            t.general.onLogOut(reason);
        }
    });
}

void YtxClient::PostMeetingMessage(int type, const std::string& member, const std::string& meetingId,
                                   const std::string& note) {
    // The strings are captured by value because the report runs after the caller's are gone. The
    // message's pointers aim into these copies and end with the report.
    Post([type, member, meetingId, note](const Tables& t) {
        if (t.meeting.onReceiveVoiceMeetingMessage != nullptr) {
            const ECVoiceMeetingMsg message{type, member.c_str(), meetingId.c_str(), note.c_str()};
            t.meeting.onReceiveVoiceMeetingMessage(&message);
        }
    });
}

void YtxClient::PostChatRoomMessage(const std::string& content, const std::string& userData, const std::string& roomId,
                                    const std::string& sender, const std::string& senderExtra) {
    Post([content, userData, roomId, sender, senderExtra](const Tables& t) {
        if (t.chatRoom.onReceiveChatRoomMessage != nullptr) {
            const ECChatroomMsg message{content.c_str(), userData.c_str(), roomId.c_str(), sender.c_str(),
                                        senderExtra.c_str()};
            t.chatRoom.onReceiveChatRoomMessage(&message);
        }
    });
}

// ---------------------------------------------------------------------------------------------------------------
// What the router routes here (router lock held: post only)

void YtxClient::OnMessage(const hub::Message& message) {
    // Taking callMutex_ here could deadlock: a call holds it while it enters the router, whose
    // lock this thread already has.
    if (!initialised_) {
        return;
    }
    const LayerRoom room = ParseRoom(message.room);
    if (room.kind == LayerRoom::Kind::kMeeting) {
        // Sound skips the callback thread, so a slow client callback doesn't hold it up.
        voice_.OnVoice(message.from, message.payload);
        return;
    }
    if (room.kind != LayerRoom::Kind::kChatRoom) {
        return;  // the layer sends nothing else
    }
    // A payload that doesn't decode is dropped without a report.
    std::optional<ChatPayload> chat = DecodeChat(message.payload);
    if (!chat) {
        return;
    }
    PostChatRoomMessage(chat->content, chat->userData, room.id, message.from, chat->senderExtra);
}

void YtxClient::OnRoomEvent(const hub::RoomEvent& event) {
    if (!initialised_) {
        return;
    }
    const LayerRoom room = ParseRoom(event.room);
    if (room.kind != LayerRoom::Kind::kMeeting) {
        return;  // chat rooms tell nobody of their members
    }
    if (event.kind == hub::RoomEvent::Kind::kLeft) {
        voice_.MemberLeft(event.member);
    }
    const int type = event.kind == hub::RoomEvent::Kind::kJoined ? kEcMeetingMemberJoined : kEcMeetingMemberLeft;
    // The count travels as text: an event with memberCount 2 gives the note "2".
    PostMeetingMessage(type, event.member, room.id, std::to_string(event.memberCount));
}

void YtxClient::OnKicked() {
    if (initialised_) {
        // From here on, calls that need a login are reported with kErrKicked for as long as the
        // router's state says kicked; see RunCall.
        PostConnectState(kEcNotConnected, kErrKicked);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Test controls

void YtxClient::Reset() {
    // Waits for a running call to end, so the state isn't cleared halfway through it.
    std::lock_guard<std::mutex> calls(callMutex_);
    initialised_ = false;
    trace_.Close();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        tables_ = {};
        entered_.clear();
        acceptedApp_.reset();
        exitScripts_.clear();
        speakerVolume_ = kDefaultSpeakerVolume;
        muted_ = false;
    }
    // Called after stateMutex_ is released, because SendVoice, which voice_ calls, takes that
    // mutex too. The volume and mute setters and Remember keep to the same order.
    voice_.Reset();
}

bool YtxClient::Initialised() const { return initialised_; }

void YtxClient::SetAcceptedApp(const std::string& appKey, const std::string& appToken) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Replaces an earlier pair. From now on only this exact pair logs in; see Accepts.
    acceptedApp_.emplace(appKey, appToken);
}

void YtxClient::ScriptExitReports(ExitReports reports) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Scripts are used up in order, one per ExitMeeting that has an id: two queued here shape the
    // next two exits, and the third reports both again.
    exitScripts_.push_back(reports);
}

// Sets the volume past the API's path: nothing is traced or recorded, no scripted return applies,
// and the client need not be initialised.
void YtxClient::SetSpeakerVolumeRaw(unsigned int volume) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        speakerVolume_ = volume;
    }
    voice_.SetSpeakerVolume(volume);
}

std::string YtxClient::TracePath() const { return trace_.Path(); }

// ---------------------------------------------------------------------------------------------------------------
// Helpers of the calls

unsigned int YtxClient::NextMatchKey(unsigned int* out) {
    // One counter serves queries, chat-room entries, exits and sends, so keys don't repeat between
    // those kinds of call until the counter wraps. It is atomic because keys are drawn before
    // callMutex_ is taken. The first key is 1.
    static std::atomic<unsigned int> last{0};
    const unsigned int key = ++last;
    if (out != nullptr) {
        *out = key;
    }
    return key;
}

void YtxClient::Trace(const char* name, const std::vector<std::string>& args) { trace_.WriteCall(name, args); }

// Traces and records a call and returns the test script's answer, if there is one. Most callers
// take a scripted 0 as "carry on" and another value as the result, with nothing done. It takes no
// lock itself, so Initialize and UnInitialize can use it while they hold callMutex_.
std::optional<int> YtxClient::RunPlainCall(const char* name, std::vector<std::string> args) {
    Trace(name, args);
    hub::TestControls& controls = hub_.Controls();
    controls.Record(name, std::move(args));
    return controls.TakeReturn(name);
}

int YtxClient::RunCall(const char* name, std::vector<std::string> args, bool needsLogin,
                       const std::function<hub::Outcome()>& act,
                       std::function<void(const Tables&, int reason)> report) {
    // Held until the hub's RunCall returns, so two threads' calls can't mix their router steps.
    // The mutex isn't recursive: `act` must not start another call that takes it.
    std::lock_guard<std::mutex> lock(callMutex_);
    // Must come before the hub's RunCall, which takes the arguments by move.
    Trace(name, args);
    hub::IRouter& router = hub_.Router();
    hub::TestControls::CallSteps steps;
    // A refusal goes back as the return value and no report follows, whereas a failure from
    // `preempt` or `act` reaches the client as a report. The steps up to `act` hold references to
    // this call's locals and so must run before it returns.
    steps.refuse = [&] { return initialised_ ? 0 : kErrNotInitialised; };
    steps.preempt = [&]() -> std::optional<hub::Outcome> {
        if (!needsLogin) {
            return std::nullopt;
        }
        const hub::PartyState state = router.StateOf(*this);
        // Asked before signedIn, so that a client that was kicked learns this and not merely that
        // it isn't logged in.
        if (state.kicked) {
            return Failed(kErrKicked);
        }
        if (!state.signedIn) {
            return Failed(kErrNotLoggedIn);
        }
        return std::nullopt;
    };
    steps.act = act;
    // Runs later on the callback thread, so it owns the report by move and refers to no local of
    // this call.
    steps.complete = [this, report = std::move(report)](const hub::Outcome& outcome) {
        report(CopyTables(), ReasonOfOutcome(outcome));
    };
    return hub_.Controls().RunCall(name, std::move(args), steps);
}

// Keeps entered_ in step with the router and then lets voice_ know. Removing a room that isn't
// listed does no harm.
void YtxClient::Remember(const std::string& routerRoom, bool entered) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (entered) {
            entered_.insert(routerRoom);
        } else {
            entered_.erase(routerRoom);
        }
    }
    // Outside the block above, since UpdateVoice locks stateMutex_ again.
    UpdateVoice();
}

// Works the answer out from the whole set and not from the last change: leaving one of two
// meetings keeps the sound on, and entering a chat room doesn't start it.
void YtxClient::UpdateVoice() {
    bool inMeeting = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        for (const std::string& room : entered_) {
            inMeeting = inMeeting || ParseRoom(room).kind == LayerRoom::Kind::kMeeting;
        }
    }
    voice_.SetInMeeting(inMeeting);
}

// Called by voice_ with a finished payload. The meetings are copied first so that the router is
// entered without stateMutex_; a client in two meetings sends the payload twice, once to each.
void YtxClient::SendVoice(const std::string& payload) {
    std::vector<std::string> meetings;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        for (const std::string& room : entered_) {
            if (ParseRoom(room).kind == LayerRoom::Kind::kMeeting) meetings.push_back(room);
        }
    }
    for (const std::string& room : meetings) {
        hub_.Router().SendDroppableToRoom(*this, room, payload);
    }
}

hub::Outcome YtxClient::Enter(const std::string& id, const std::string& routerRoom) {
    // The plain id is tested, because routerRoom is the name built from it for the router.
    if (id.empty()) {
        return Failed(kErrInvalidParam);
    }
    const hub::Result result = hub_.Router().Join(*this, routerRoom);
    // Remembered only once the router agrees, so a refused entry neither turns the sound on nor is
    // left again later.
    if (result == hub::Result::kOk) {
        Remember(routerRoom, true);
    }
    return OutcomeOf(result);
}

void YtxClient::LeaveAll() {
    std::set<std::string> rooms;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Takes the whole list in one step: a SendVoice from now on finds no meeting, and a second
        // LeaveAll has nothing to do.
        rooms.swap(entered_);
    }
    // The sound stops before the rooms are left.
    UpdateVoice();
    for (const auto& room : rooms) {
        hub_.Router().Leave(*this, room);  // a room left meanwhile (another login of the account) stays left
    }
}

// With a pair set, both texts must match it. Without one, any key and token pass as long as
// neither is empty.
bool YtxClient::Accepts(const std::string& appKey, const std::string& appToken) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (acceptedApp_) {
        return appKey == acceptedApp_->first && appToken == acceptedApp_->second;
    }
    return !appKey.empty() && !appToken.empty();
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up

void YtxClient::SetGeneralCallbacks(const ECGeneralCallbacks* table) {
    // The function returns nothing to the client, so a scripted return is taken and ignored.
    RunPlainCall("SetGeneralCallBackFuction", {SetText(table)});
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Only this part of the tables changes; the chat-room and meeting callbacks stay as they are.
    // The same holds for the two setters below.
    tables_.general = table != nullptr ? *table : ECGeneralCallbacks{};
}

void YtxClient::SetChatRoomCallbacks(const ECChatRoomCallbacks* table) {
    RunPlainCall("SetChatRoomCallBackFuction", {SetText(table)});
    std::lock_guard<std::mutex> lock(stateMutex_);
    tables_.chatRoom = table != nullptr ? *table : ECChatRoomCallbacks{};
}

void YtxClient::SetMeetingCallbacks(const ECMeetingCallbacks* table) {
    RunPlainCall("SetMeetingCallBackFuction", {SetText(table)});
    std::lock_guard<std::mutex> lock(stateMutex_);
    tables_.meeting = table != nullptr ? *table : ECMeetingCallbacks{};
}

int YtxClient::SetTraceFlag(int level, const char* path, int toConsole, int maxMegabytes, int toFile) {
    const std::string file = Str(path);
    if (auto scripted = RunPlainCall("SetTraceFlagEX", {std::to_string(level), file, std::to_string(toConsole),
                                                        std::to_string(maxMegabytes), std::to_string(toFile)});
        scripted && *scripted != 0) {
        return *scripted;
    }
    // Comes before the path check, so tracing can be switched off with an empty or null path.
    if (toFile == 0) {
        trace_.Close();
        return 0;
    }
    if (file.empty()) {
        return kErrInvalidParam;
    }
    // Worked out in 64 bits: 4096 megabytes are 4294967296 bytes, one more than 32 bits can hold.
    // A negative limit counts as none, like 0.
    const uint64_t maxBytes = maxMegabytes > 0 ? static_cast<uint64_t>(maxMegabytes) * kBytesPerMegabyte : 0;
    if (!trace_.Open(file, maxBytes)) {
        return kErrInvalidParam;
    }
    // RunPlainCall traced this call before the new file was opened, so the level is written
    // separately.
    trace_.Write(kTraceLevel + std::to_string(level));
    return 0;
}

int YtxClient::Initialize() {
    std::lock_guard<std::mutex> lock(callMutex_);
    // A scripted failure leaves initialised_ as it was. Without one, a repeated call simply
    // succeeds again.
    if (auto scripted = RunPlainCall("ECSDK_Initialize", {}); scripted && *scripted != 0) {
        return *scripted;
    }
    initialised_ = true;
    return 0;
}

int YtxClient::SetInternalDns(int enable, const char* dns, int port, int flag) {
    auto scripted =
        RunPlainCall("SetInternalDNS", {std::to_string(enable), Str(dns), std::to_string(port), std::to_string(flag)});
    return scripted.value_or(0);
}

int YtxClient::SetServerEnvType(int env, const char* configPath) {
    return RunPlainCall("SetServerEnvType", {std::to_string(env), Str(configPath)}).value_or(0);
}

int YtxClient::UnInitialize() {
    {
        // Let go before the Halt below. Halt waits for the running report, and that report may
        // itself be in an API call waiting for callMutex_; holding it would leave both threads
        // stuck.
        std::lock_guard<std::mutex> lock(callMutex_);
        if (auto scripted = RunPlainCall("ECSDK_UnInitialize", {}); scripted && *scripted != 0) {
            return *scripted;
        }
        if (!initialised_) {
            return kErrNotInitialised;
        }
        // Rooms are left while the account is still signed in, then the sign-out follows.
        LeaveAll();
        hub_.Router().SignOut(*this);
        initialised_ = false;
        trace_.Close();
        // Taken only now because LeaveAll locks the same mutex.
        std::lock_guard<std::mutex> state(stateMutex_);
        tables_ = {};
    }
    // A report running now finishes; queued ones are dropped. From its own thread the tables' emptying suffices.
    if (!hub_.Thread().OnThread()) {
        hub_.Thread().Halt();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Calls

int YtxClient::Login(const ECLoginInfo* info) {
    std::vector<std::string> args;
    // A null `info` leaves the list empty and the texts below blank; the `refuse` step then turns
    // the call down.
    if (info != nullptr) {
        args = {std::to_string(info->authType),
                Str(info->userName),
                Str(info->password),
                Str(info->appKey),
                Str(info->appToken),
                Str(info->reserved1),
                Str(info->reserved2)};
    }
    const std::string account = info != nullptr ? Str(info->userName) : "";
    const std::string appKey = info != nullptr ? Str(info->appKey) : "";
    const std::string appToken = info != nullptr ? Str(info->appToken) : "";
    std::lock_guard<std::mutex> lock(callMutex_);
    // The trace gets a masked copy, while the hub is given the arguments as they came. Positions 2
    // and 4 are the password and the app token in the list above, so a change in that order must
    // be made here too.
    std::vector<std::string> traced = args;
    if (!traced.empty()) {
        traced[2] = base::MaskValue(traced[2]);
        traced[4] = base::MaskValue(traced[4]);
    }
    Trace("Login", traced);
    hub::IRouter& router = hub_.Router();
    hub::TestControls::CallSteps steps;
    steps.refuse = [&] {
        if (!initialised_) {
            return kErrNotInitialised;
        }
        return info == nullptr ? kErrInvalidParam : 0;
    };
    steps.act = [&] {
        // Unlike a null `info`, an empty account is a failure with a report: the call is accepted
        // and the client hears "not connected" with the reason.
        if (account.empty()) {
            return Failed(kErrInvalidParam);
        }
        if (!Accepts(appKey, appToken)) {
            return Failed(kErrAppRefused);
        }
        const hub::PartyState state = router.StateOf(*this);
        // Logging in again under the same account keeps its rooms. Going from account "a" to "b"
        // leaves the rooms of "a" first, so "b" doesn't inherit them in entered_.
        if (state.signedIn && state.identifier != account) {
            LeaveAll();  // the previous account leaves before it signs out
        }
        return OutcomeOf(router.SignIn(*this, account));
    };
    // Both states go out in one task with one copy of the tables, so no other report falls between
    // them. A refused key still gives two: connecting with kReasonOk, then not connected with
    // kErrAppRefused.
    steps.complete = [this](const hub::Outcome& outcome) {
        const int reason = ReasonOfOutcome(outcome);
        const Tables t = CopyTables();
        if (t.general.onConnectState == nullptr) {
            return;
        }
        t.general.onConnectState({kEcConnecting, kReasonOk});
        t.general.onConnectState({reason == kReasonOk ? kEcConnected : kEcNotConnected, reason});
    };
    // Goes to the hub directly, since the client's own RunCall would trace the unmasked arguments
    // and lock callMutex_ a second time.
    return hub_.Controls().RunCall("Login", std::move(args), steps);
}

int YtxClient::Logout() {
    return RunCall(
        "Logout", {}, true,
        [this] {
            // The rooms go first, while the router still has the account signed in.
            LeaveAll();
            return OutcomeOf(hub_.Router().SignOut(*this));
        },
        [](const Tables& t, int reason) {
            if (t.general.onLogOut != nullptr) {
                t.general.onLogOut(reason);
            }
        });
}

int YtxClient::JoinMeeting(int type, const char* meetingId, const char* password) {
    // Copied because the report runs after this call has returned, when the caller's text may be
    // gone.
    const std::string id = Str(meetingId);
    return RunCall(
        "JoinMeeting", {std::to_string(type), id, Str(password)}, true, [this, id] { return Enter(id, MeetingOf(id)); },
        [id](const Tables& t, int reason) {
            if (t.meeting.onJoinMeeting != nullptr) {
                t.meeting.onJoinMeeting(reason, id.c_str());
            }
        });
}

int YtxClient::ExitMeeting(const char* meetingId) {
    const std::string id = Str(meetingId);
    // What the exit did, for its reports: which of them the script asks for, and whether the client left (and so
    // hears its own 302, with the member count after it).
    struct Exit {
        ExitReports reports = ExitReports::kBoth;
        std::string account;
        std::optional<size_t> countAfter;
    };
    // Shared by the two closures: `act` fills it in during the call, and the report reads it later
    // on the callback thread.
    auto exit = std::make_shared<Exit>();
    return RunCall(
        "ExitMeeting", {id}, false,
        [this, id, exit] {
            if (id.empty()) {
                return Failed(kErrInvalidParam);
            }
            {
                // A call with an empty id has already failed, so it uses up no script.
                std::lock_guard<std::mutex> lock(stateMutex_);
                if (!exitScripts_.empty()) {
                    exit->reports = exitScripts_.front();
                    exitScripts_.pop_front();
                }
            }
            hub::IRouter& router = hub_.Router();
            const std::string room = MeetingOf(id);
            const hub::PartyState state = router.StateOf(*this);
            // Not in the meeting (or not logged in): the client is out of it as asked, and no one is told.
            if (state.signedIn && router.Leave(*this, room) == hub::Result::kOk) {
                exit->account = state.identifier;
                // Counted after the leave, so the client itself isn't in it: one of three members
                // leaving gives the note "2". Left unset when the client wasn't in the meeting,
                // which holds back its own 302.
                exit->countAfter = router.Members(room).size();
            }
            // Done even when the router had nothing to leave, so entered_ and the sound don't hold
            // on to a meeting the client is out of.
            Remember(room, false);
            return hub::Outcome{};
        },
        [id, exit](const Tables& t, int reason) {
            if (reason != kReasonOk) {
                return;  // the exit report carries no reason: a refused exit is not reported
            }
            // With kBoth the exit result comes first and the 302 second. Each of the other two
            // settings holds back one of them.
            if (exit->reports != ExitReports::kOnlyLeftMessage && t.meeting.onExitMeeting != nullptr) {
                t.meeting.onExitMeeting(id.c_str());
            }
            if (exit->reports != ExitReports::kOnlyExitResult && exit->countAfter &&
                t.meeting.onReceiveVoiceMeetingMessage != nullptr) {
                const std::string note = std::to_string(*exit->countAfter);
                const ECVoiceMeetingMsg message{kEcMeetingMemberLeft, exit->account.c_str(), id.c_str(), note.c_str()};
                t.meeting.onReceiveVoiceMeetingMessage(&message);
            }
        });
}

int YtxClient::QueryMeetingMembers(unsigned int* matchKey, int type, const char* meetingId) {
    const unsigned int key = NextMatchKey(matchKey);
    const std::string id = Str(meetingId);
    // Shared so that the names found during the call are still there when the report runs.
    auto members = std::make_shared<std::vector<std::string>>();
    return RunCall(
        "QueryMeetingMembers", {std::to_string(key), std::to_string(type), id}, true,
        [this, id, members] {
            if (id.empty()) {
                return Failed(kErrInvalidParam);
            }
            *members = hub_.Router().Members(MeetingOf(id));
            return hub::Outcome{};
        },
        [key, id, members](const Tables& t, int reason) {
            if (t.meeting.onQueryMeetingMembers == nullptr) {
                return;
            }
            // The entries only point into the strings of `members`, which the closure keeps alive
            // until the callback returns. After a failure the list stays empty, and the callback
            // gets count 0 and a null pointer.
            std::vector<ECMeetingMemberInfo> infos;
            if (reason == kReasonOk) {
                for (const auto& member : *members) {
                    infos.push_back({member.c_str()});
                }
            }
            t.meeting.onQueryMeetingMembers(key, reason, id.c_str(), static_cast<int>(infos.size()),
                                            infos.empty() ? nullptr : infos.data());
        });
}

int YtxClient::EnterChatRoom(unsigned int* matchKey, const char* roomId, const char* nickName, const char* infoExt,
                             const char* password, int flag) {
    const unsigned int key = NextMatchKey(matchKey);
    const std::string id = Str(roomId);
    // Only the id decides what is entered. The nickname, extra text, password and flag are
    // recorded and go no further.
    return RunCall(
        "ytx_EnterChatroom",
        {std::to_string(key), id, Str(nickName), Str(infoExt), Str(password), std::to_string(flag)}, true,
        [this, id] { return Enter(id, ChatRoomOf(id)); },
        [key, id](const Tables& t, int reason) {
            if (t.chatRoom.onEnterChatRoom != nullptr) {
                t.chatRoom.onEnterChatRoom(key, reason, id.c_str());
            }
        });
}

int YtxClient::ExitChatRoom(unsigned int* matchKey, const char* roomId, const char* infoExt, int flag) {
    const unsigned int key = NextMatchKey(matchKey);
    const std::string id = Str(roomId);
    return RunCall(
        "ytx_ExitChatroom", {std::to_string(key), id, Str(infoExt), std::to_string(flag)}, true,
        [this, id] {
            if (id.empty()) {
                return Failed(kErrInvalidParam);
            }
            // Unlike ExitMeeting, the router's refusal is passed on to the client as the reason.
            // The room is forgotten either way.
            const hub::Result result = hub_.Router().Leave(*this, ChatRoomOf(id));
            Remember(ChatRoomOf(id), false);
            return OutcomeOf(result);
        },
        [key, id](const Tables& t, int reason) {
            if (t.chatRoom.onExitChatRoom != nullptr) {
                t.chatRoom.onExitChatRoom(key, reason, id.c_str());
            }
        });
}

int YtxClient::SendChatRoomMessage(unsigned int* matchKey, int type, const char* content, const char* roomId,
                                   const char* userData, int flag, const char* senderExtra) {
    const unsigned int key = NextMatchKey(matchKey);
    const std::string id = Str(roomId);
    // The three texts travel as one payload, which OnMessage takes apart again at the receiver.
    // The struct owns its copies, so the caller's pointers aren't needed after this line.
    ChatPayload chat{Str(content), Str(userData), Str(senderExtra)};
    return RunCall(
        "ytx_SendChatRoomMessage",
        {std::to_string(key), std::to_string(type), chat.content, id, chat.userData, std::to_string(flag),
         chat.senderExtra},
        true,
        [this, id, chat] {
            // An empty text fails with a report that carries the match key, not through the return
            // value.
            if (id.empty() || chat.content.empty()) {
                return Failed(kErrInvalidParam);
            }
            return OutcomeOf(hub_.Router().SendToRoom(*this, ChatRoomOf(id), EncodeChat(chat)));
        },
        [key, id](const Tables& t, int reason) {
            if (t.chatRoom.onSendChatRoomMessage != nullptr) {
                t.chatRoom.onSendChatRoomMessage(key, reason, id.c_str());
            }
        });
}

// ---------------------------------------------------------------------------------------------------------------
// Speaker and microphone

int YtxClient::SetSpeakerVolume(unsigned int volume) {
    // The speaker and microphone calls don't take callMutex_, so they don't wait for a login or a
    // join that is under way. A scripted failure returns before the volume changes.
    if (auto scripted = RunPlainCall("SetSpeakerVolume", {std::to_string(volume)}); scripted && *scripted != 0) {
        return *scripted;
    }
    if (!initialised_) {
        return kErrNotInitialised;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        speakerVolume_ = volume;
    }
    voice_.SetSpeakerVolume(volume);
    return 0;
}

int YtxClient::GetSpeakerVolume(unsigned int* volume) {
    if (auto scripted = RunPlainCall("GetSpeakerVolume", {}); scripted && *scripted != 0) {
        return *scripted;
    }
    if (!initialised_) {
        return kErrNotInitialised;
    }
    // Checked after initialisation, so a null pointer before ECSDK_Initialize gives
    // kErrNotInitialised. On a failure `volume` isn't written.
    if (volume == nullptr) {
        return kErrInvalidParam;
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    *volume = speakerVolume_;
    return 0;
}

int YtxClient::SetMute(int mute) {
    if (auto scripted = RunPlainCall("SetMute", {std::to_string(mute)}); scripted && *scripted != 0) {
        return *scripted;
    }
    if (!initialised_) {
        return kErrNotInitialised;
    }
    // Another value, such as 2, is turned down before the state changes, so the earlier mute
    // setting stays.
    if (mute != 0 && mute != 1) {
        return kErrInvalidParam;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        muted_ = mute == 1;
    }
    voice_.SetMuted(mute == 1);
    return 0;
}

int YtxClient::GetMuteStatus() {
    // The return value is the status itself, not an error code, so a scripted 0 counts here and is
    // returned as "not muted".
    if (auto scripted = RunPlainCall("GetMuteStatus", {})) {
        return *scripted;
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    // There is no way to report an error here, so a client that isn't initialised reads as not
    // muted, whatever muted_ holds.
    return initialised_ && muted_ ? 1 : 0;
}

}  // namespace ytx
