// The process's own IM client: the TIM* calls over the hub's router and test controls, and its notices.
#include "im/ImClient.h"

#include <cstdio>

#include "hub/Hub.h"
#include "im/ImCodes.h"
#include "im/ImJson.h"

namespace im {
namespace {

// Runs this process's TIM calls against the hub and turns what the router delivers into notices
// for the registered callbacks. Calls with a completion go through RunCall, which keeps mutex_
// while the test controls record, check and act; Init and Uninit do their own recording and take
// scripted returns themselves. Router callbacks just post to the callback thread, because the call
// that caused them may already hold mutex_. The posted work locks mutex_ to copy the registrations
// and then calls out without it. Login is accepted after a successful Init, and the group,
// conversation and message calls need a login.
constexpr char kDescOk[] = "OK";
constexpr char kDescKicked[] = "kicked offline";
constexpr char kDescJoinFailed[] = "join group failed";
constexpr char kDescQuitFailed[] = "quit group failed";
constexpr char kDescSendFailed[] = "send failed";
constexpr char kDescConnected[] = "connected";
constexpr char kDescDisconnected[] = "the connection to the IM service was lost";
constexpr char kLogDropped[] = "im: a message that is not one JSON object was dropped\n";

// Null becomes empty text so that it can be recorded and captured. Checks that must tell null from
// empty therefore look at the raw pointer instead.
std::string Str(const char* s) { return s != nullptr ? s : ""; }
// A record says whether a callback was given, not its address, so records stay comparable between
// runs.
template <typename Cb>
std::string CbText(Cb cb) {
    return cb != nullptr ? "set" : "null";
}
bool KnownConvType(int type) { return type == kTimConvC2C || type == kTimConvGroup; }

hub::Outcome Succeeded(std::string data = {}) { return {kOk, kDescOk, std::move(data)}; }
hub::Outcome OutcomeOf(hub::Result result, const char* failure) {
    const int code = CodeOf(result);
    return {code, code == kOk ? kDescOk : failure, ""};
}

// A notice argument as the callback takes it.
const char* Pass(const std::string& text) { return text.c_str(); }
// Takes notice arguments that are not strings. For a std::string both overloads match equally
// well, and the plain function above wins over the template.
template <typename T>
T Pass(T value) {
    return value;
}

}  // namespace

ImClient::ImClient(hub::Hub& hub) : hub_(hub) {}

// The slot is a pointer to a member, so the registration is looked up when the notice runs: one
// replaced or cleared after posting gets the new callback or no call. Arguments are copied into
// the closure because the caller's may be gone by then. The closure also holds `this`, so the
// client must outlive the posted work.
template <typename Cb, typename... Args>
void ImClient::PostNotice(Registered<Cb> ImClient::*slot, Args... args) {
    hub_.Thread().Post([this, slot, args...] {
        Registered<Cb> r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            r = this->*slot;
        }
        // mutex_ is released by now, so the callback may make TIM calls that lock it. Text
        // arguments point into the closure and last for this call.
        if (r.cb != nullptr) {
            r.cb(Pass(args)..., r.ud);
        }
    });
}

template <typename Cb>
void ImClient::Register(const char* name, Registered<Cb>& slot, Cb cb, const void* ud) {
    // Recording and storing under one lock keeps the records in the order the slots changed. A
    // null callback is stored as well, which ends that notice.
    std::lock_guard<std::mutex> lock(mutex_);
    hub_.Controls().Record(name, {CbText(cb)});
    slot = {cb, ud};
}

// ---------------------------------------------------------------------------------------------------------------
// Test controls

void ImClient::Reset() {
    // Clears this client's own state; the router's sign-in and the controls' records are not
    // touched here.
    std::lock_guard<std::mutex> lock(mutex_);
    initialised_ = false;
    ClearNotices();
}

bool ImClient::Initialised() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialised_;
}

size_t ImClient::RegisteredNotices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each receive registration counts, repeats of the same callback included, while the other
    // four notices have one slot each.
    size_t n = recvCbs_.size();
    n += networkCb_.cb != nullptr ? 1 : 0;
    n += kickedCb_.cb != nullptr ? 1 : 0;
    n += sigExpiredCb_.cb != nullptr ? 1 : 0;
    n += tipsCb_.cb != nullptr ? 1 : 0;
    return n;
}

void ImClient::PostMessages(const std::string& arrayJson) {
    hub_.Thread().Post([this, arrayJson] {
        std::vector<Registered<TIMRecvNewMsgCallback>> cbs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Works on a copy, so a callback that registers another one does not change the vector
            // being walked. The new one is first called by the next posted work that runs.
            cbs = recvCbs_;
        }
        for (const auto& r : cbs) {
            if (r.cb != nullptr) {
                r.cb(arrayJson.c_str(), r.ud);
            }
        }
    });
}

void ImClient::PostKicked() { PostNotice(&ImClient::kickedCb_); }

void ImClient::PostSigExpired() { PostNotice(&ImClient::sigExpiredCb_); }

void ImClient::PostNetworkStatus(int status, int code, const std::string& desc) {
    PostNotice(&ImClient::networkCb_, status, code, desc);
}

void ImClient::PostGroupTips(const std::string& json) { PostNotice(&ImClient::tipsCb_, json); }

// Runs with mutex_ held by the caller, as Reset and Uninit do; locking here would deadlock.
void ImClient::ClearNotices() {
    networkCb_ = {};
    kickedCb_ = {};
    sigExpiredCb_ = {};
    tipsCb_ = {};
    recvCbs_.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// What the router routes here (router lock held: post only)

void ImClient::OnMessage(const hub::Message& message) {
    const std::optional<std::string> received = ReceivedMessage(message);
    if (!received) {
        std::fputs(kLogDropped, stderr);
        return;
    }
    // The receive callback takes a JSON array, so the single message is wrapped in brackets.
    PostMessages("[" + *received + "]");
}

void ImClient::OnRoomEvent(const hub::RoomEvent& event) {
    // A membership change is told twice: first as a message to the receive callbacks, then as a
    // bare element to the group tips callback.
    PostMessages("[" + GroupTipsMessage(event) + "]");
    PostGroupTips(GroupTipsElement(event));
}

void ImClient::OnKicked() { PostKicked(); }

void ImClient::OnConnection(bool up) {
    PostNetworkStatus(up ? kTimNetConnected : kTimNetDisconnected, 0, up ? kDescConnected : kDescDisconnected);
}

// ---------------------------------------------------------------------------------------------------------------
// Calls

int ImClient::RunCall(const char* name, std::vector<std::string> args, Needs needs, TIMCommCallback cb, const void* ud,
                      const std::function<int()>& check, const std::function<hub::Outcome()>& act) {
    // Held until the controls are done, which serialises the calls as the controls require. The
    // check and act steps run under it and must not lock mutex_ again.
    std::lock_guard<std::mutex> lock(mutex_);
    hub::IRouter& router = hub_.Router();
    hub::TestControls::CallSteps steps;
    // Capturing by reference is fine for refuse and preempt, as the controls run them before this
    // function returns.
    steps.refuse = [&] {
        if (needs != Needs::kNothing && !initialised_) {
            return kErrNotInitialised;
        }
        if (needs == Needs::kLogin) {
            const hub::PartyState state = router.StateOf(*this);
            // A kicked client passes although it is not signed in: the call is accepted, and
            // preempt then fails it through the completion. A client that is neither signed in nor
            // kicked gets the error as the return value and no completion.
            if (!state.signedIn && !state.kicked) {
                return kErrNotLoggedIn;
            }
        }
        // State comes before arguments: a call with a bad argument before Init answers
        // kErrNotInitialised.
        return check ? check() : 0;
    };
    steps.preempt = [&]() -> std::optional<hub::Outcome> {
        if (needs == Needs::kLogin && router.StateOf(*this).kicked) {
            return hub::Outcome{kErrKickedOffline, kDescKicked, ""};
        }
        return std::nullopt;
    };
    steps.act = act ? act : [] { return Succeeded(); };
    if (cb != nullptr) {
        // This closure outlives the call, so cb and ud are captured by value and ud must stay
        // valid until it has run. The texts passed to cb belong to the outcome, so a callback that
        // needs them later has to copy them.
        steps.complete = [cb, ud](const hub::Outcome& out) { cb(out.code, out.desc.c_str(), out.data.c_str(), ud); };
    }
    return hub_.Controls().RunCall(name, std::move(args), steps);
}

int ImClient::SetConfig(const char* json, TIMCommCallback cb, const void* ud) {
    const std::string text = Str(json);
    // Needs::kNothing lets the configuration be set before Init. The completion hands the same
    // text back as its data.
    return RunCall(
        "TIMSetConfig", {text, CbText(cb)}, Needs::kNothing, cb, ud,
        [&] { return json != nullptr && ParseJson(text) ? 0 : kErrInvalidJson; }, [&] { return Succeeded(text); });
}

int ImClient::Init(uint64_t appId, const char* json) {
    std::lock_guard<std::mutex> lock(mutex_);
    hub::TestControls& controls = hub_.Controls();
    // There is no completion here, so the first steps of RunCall are done by hand: record,
    // scripted return, then the checks.
    controls.Record("TIMInit", {std::to_string(appId), Str(json)});
    if (auto r = controls.TakeReturn("TIMInit"); r && *r != 0) {
        return *r;
    }
    // Checked before the app id, so when both are wrong the JSON error is the one returned.
    if (json == nullptr || !ParseJson(json)) {
        return kErrInvalidJson;
    }
    if (appId == 0) {
        return kErrInvalidParam;
    }
    initialised_ = true;
    return kOk;
}

int ImClient::Uninit() {
    std::lock_guard<std::mutex> lock(mutex_);
    hub::TestControls& controls = hub_.Controls();
    controls.Record("TIMUninit", {});
    if (auto r = controls.TakeReturn("TIMUninit"); r && *r != 0) {
        return *r;
    }
    if (!initialised_) {
        return kErrNotInitialised;
    }
    // The result is not looked at, so an uninit without a login still returns kOk.
    hub_.Router().SignOut(*this);
    initialised_ = false;
    // Notices posted earlier that have not run yet find the slots empty and call nothing.
    ClearNotices();
    return kOk;
}

void ImClient::SetNetworkCallback(TIMNetworkStatusListenerCallback cb, const void* ud) {
    Register("TIMSetNetworkStatusListenerCallback", networkCb_, cb, ud);
}

void ImClient::SetKickedCallback(TIMKickedOfflineCallback cb, const void* ud) {
    Register("TIMSetKickedOfflineCallback", kickedCb_, cb, ud);
}

void ImClient::SetSigExpiredCallback(TIMUserSigExpiredCallback cb, const void* ud) {
    Register("TIMSetUserSigExpiredCallback", sigExpiredCb_, cb, ud);
}

void ImClient::SetGroupTipsCallback(TIMGroupTipsEventCallback cb, const void* ud) {
    Register("TIMSetGroupTipsEventCallback", tipsCb_, cb, ud);
}

void ImClient::AddRecvCallback(TIMRecvNewMsgCallback cb, const void* ud) {
    std::lock_guard<std::mutex> lock(mutex_);
    hub_.Controls().Record("TIMAddRecvNewMsgCallback", {CbText(cb)});
    // A null callback is recorded but not added. The same callback added twice is called twice per
    // message.
    if (cb != nullptr) {
        recvCbs_.push_back({cb, ud});
    }
}

int ImClient::Login(const char* id, const char* sig, TIMCommCallback cb, const void* ud) {
    const std::string idText = Str(id);
    // Asks for Init but no login, so a kicked client can log in again. An empty id or signature is
    // refused by the return value; what the router answers comes through the completion.
    return RunCall(
        "TIMLogin", {idText, Str(sig), CbText(cb)}, Needs::kInit, cb, ud,
        [&] { return idText.empty() || sig == nullptr || *sig == '\0' ? kErrInvalidParam : 0; },
        [&] { return OutcomeOf(hub_.Router().SignIn(*this, idText, Str(sig)), kDescOk); });
}

int ImClient::Logout(TIMCommCallback cb, const void* ud) {
    // For a kicked client this completes with kErrKickedOffline and does not reach SignOut.
    return RunCall("TIMLogout", {CbText(cb)}, Needs::kLogin, cb, ud, nullptr,
                   [&] { return OutcomeOf(hub_.Router().SignOut(*this), kDescOk); });
}

int ImClient::GroupJoin(const char* groupId, const char* hello, TIMCommCallback cb, const void* ud) {
    const std::string group = Str(groupId);
    // The return value tells whether the call was accepted. When the router turns the join down,
    // the call still returns 0 and the completion carries the code with "join group failed".
    return RunCall(
        "TIMGroupJoin", {group, Str(hello), CbText(cb)}, Needs::kLogin, cb, ud,
        [&] { return group.empty() ? kErrInvalidParam : 0; },
        [&] { return OutcomeOf(hub_.Router().Join(*this, group), kDescJoinFailed); });
}

int ImClient::GroupQuit(const char* groupId, TIMCommCallback cb, const void* ud) {
    const std::string group = Str(groupId);
    return RunCall(
        "TIMGroupQuit", {group, CbText(cb)}, Needs::kLogin, cb, ud,
        [&] { return group.empty() ? kErrInvalidParam : 0; },
        [&] { return OutcomeOf(hub_.Router().Leave(*this, group), kDescQuitFailed); });
}

int ImClient::ConvCreate(const char* convId, int type, TIMCommCallback cb, const void* ud) {
    const std::string conv = Str(convId);
    // Stores nothing and does not tell the router: the effect is the answer itself, which repeats
    // the id and type as JSON.
    return RunCall(
        "TIMConvCreate", {conv, std::to_string(type), CbText(cb)}, Needs::kLogin, cb, ud,
        [&] { return conv.empty() || !KnownConvType(type) ? kErrInvalidParam : 0; },
        [&] {
            JsonPtr j(json_pack("{s:s,s:i}", "conv_id", conv.c_str(), "conv_type", type));
            return Succeeded(DumpJson(j.get()));
        });
}

int ImClient::ConvDelete(const char* convId, int type, TIMCommCallback cb, const void* ud) {
    const std::string conv = Str(convId);
    // With a null act, the default of RunCall applies: success with empty data.
    return RunCall(
        "TIMConvDelete", {conv, std::to_string(type), CbText(cb)}, Needs::kLogin, cb, ud,
        [&] { return conv.empty() || !KnownConvType(type) ? kErrInvalidParam : 0; }, nullptr);
}

int ImClient::SendNewMsg(const char* convId, int type, const char* json, TIMCommCallback cb, const void* ud) {
    const std::string conv = Str(convId);
    const std::string text = Str(json);
    return RunCall(
        "TIMMsgSendNewMsg", {conv, std::to_string(type), text, CbText(cb)}, Needs::kLogin, cb, ud,
        [&] { return CheckMessage(convId, type, json); },
        [&] {
            hub::IRouter& router = hub_.Router();
            std::optional<StampedMessage> msg = StampMessage(text, router.StateOf(*this).identifier, conv, type);
            if (!msg) {
                return hub::Outcome{kErrInvalidJson, kDescSendFailed, ""};
            }
            // For a group, conv is the room to send to; otherwise it is the identifier of the
            // receiving party. `delivered` is what gets routed, while `sent` is kept for the
            // caller's own completion.
            const hub::Result result = type == kTimConvGroup ? router.SendToRoom(*this, conv, msg->delivered)
                                                             : router.SendToParty(*this, conv, msg->delivered);
            hub::Outcome out = OutcomeOf(result, kDescSendFailed);
            // The stamped message goes back as data when the send succeeded; a failed send
            // completes with empty data.
            if (out.code == kOk) {
                out.data = std::move(msg->sent);
            }
            return out;
        });
}

int ImClient::ReportReaded(const char* convId, int type, const char* json, TIMCommCallback cb, const void* ud) {
    const std::string conv = Str(convId);
    const std::string text = Str(json);
    return RunCall(
        "TIMMsgReportReaded", {conv, std::to_string(type), text, CbText(cb)}, Needs::kLogin, cb, ud,
        [&] {
            // The type is checked before the JSON, and the text must parse as an object. Past
            // these checks nothing is stored or routed, as there is no act.
            if (!KnownConvType(type)) {
                return kErrInvalidParam;
            }
            JsonPtr msg = ParseJson(text);
            return msg && json_is_object(msg.get()) ? 0 : kErrInvalidJson;
        },
        nullptr);
}

}  // namespace im
