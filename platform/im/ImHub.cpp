// The in-process IM hub: logins, groups and message delivery behind the TIM* C API, and its test controls.
#include "im/ImHub.h"

#include <jansson.h>

#include <algorithm>
#include <cstdlib>

#include "im/ImCallbackThread.h"
#include "im/ImCodes.h"
#include "im/ImPeer.h"
#include "win/Clock.h"
#include "win/LibraryUnload.h"

namespace im {
namespace {

constexpr char kDescOk[] = "OK";
constexpr char kDescKicked[] = "kicked offline";
constexpr char kDescScripted[] = "scripted";

struct JsonDeleter {
    void operator()(json_t* j) const { json_decref(j); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

JsonPtr Parse(const std::string& text) {
    json_error_t error;
    return JsonPtr(json_loads(text.c_str(), JSON_REJECT_DUPLICATES, &error));
}

std::string Dump(const json_t* j) {
    char* s = json_dumps(j, JSON_COMPACT);
    if (s == nullptr) {
        return {};
    }
    std::string out(s);
    free(s);
    return out;
}

std::string Str(const char* s) { return s != nullptr ? s : ""; }
std::string CbText(const void* cb) { return cb != nullptr ? "set" : "null"; }
int64_t NowSeconds() { return win::WallMs() / 1000; }

// Refusal code of a message argument: 0 when it is a JSON object with an element array.
int CheckMessage(const char* convId, int type, const char* json) {
    if (convId == nullptr || *convId == '\0' || (type != kTimConvC2C && type != kTimConvGroup)) {
        return kErrInvalidParam;
    }
    if (json == nullptr) {
        return kErrInvalidJson;
    }
    JsonPtr msg = Parse(json);
    if (!msg) {
        return kErrInvalidJson;
    }
    if (!json_is_object(msg.get()) || !json_is_array(json_object_get(msg.get(), "message_elem_array"))) {
        return kErrInvalidParam;
    }
    return 0;
}

}  // namespace

ImHub& ImHub::Instance() {
    // Lives for the whole process, so IM callbacks may run while static objects are being destroyed; a library that
    // holds this layer deletes it (joining its callback thread) when it is unloaded.
    static ImHub* hub = [] {
        auto* made = new ImHub();
        win::OnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *hub;
}

ImHub::ImHub() : thread_(std::make_unique<ImCallbackThread>()) {}

// ---------------------------------------------------------------------------------------------------------------
// Test controls

void ImHub::Reset() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& peer : peers_) {
        peer->detached_ = true;
    }
    peers_.clear();
    peerEndpoints_.clear();
    groups_.clear();
    logins_.clear();
    self_ = Endpoint{};
    initialised_ = false;
    requireExistingGroups_ = false;
    scripts_.clear();
    holds_.clear();
    holdAll_ = false;
    held_.clear();
    calls_.clear();
    networkCb_ = {};
    kickedCb_ = {};
    sigExpiredCb_ = {};
    tipsCb_ = {};
    recvCbs_.clear();
}

void ImHub::ScriptReturn(const std::string& call, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[call].returns.push_back(value);
}

void ImHub::ScriptCompletion(const std::string& call, int code, const std::string& desc) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[call].completions.emplace_back(code, desc);
}

void ImHub::Hold(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (call.empty()) {
        holdAll_ = true;
        return;
    }
    holds_.insert(call);
}

void ImHub::Release(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (call.empty()) {
        holdAll_ = false;
        holds_.clear();
    } else {
        holds_.erase(call);
    }
    std::vector<Held> keep;
    for (auto& h : held_) {
        if (call.empty() || h.call == call) {
            PostSelf(std::move(h.run));
        } else {
            keep.push_back(std::move(h));
        }
    }
    held_ = std::move(keep);
}

size_t ImHub::HeldCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
}

void ImHub::InjectMessages(const std::string& raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    PostMessagesToSelf(raw);
}

void ImHub::InjectKickedOffline() {
    std::lock_guard<std::mutex> lock(mutex_);
    PostSelf([this] {
        Registered<TIMKickedOfflineCallback> r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            r = kickedCb_;
        }
        if (r.cb != nullptr) {
            r.cb(r.ud);
        }
    });
}

void ImHub::InjectUserSigExpired() {
    std::lock_guard<std::mutex> lock(mutex_);
    PostSelf([this] {
        Registered<TIMUserSigExpiredCallback> r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            r = sigExpiredCb_;
        }
        if (r.cb != nullptr) {
            r.cb(r.ud);
        }
    });
}

void ImHub::InjectNetworkStatus(int status, int code, const std::string& desc) {
    std::lock_guard<std::mutex> lock(mutex_);
    PostSelf([this, status, code, desc] {
        Registered<TIMNetworkStatusListenerCallback> r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            r = networkCb_;
        }
        if (r.cb != nullptr) {
            r.cb(status, code, desc.c_str(), r.ud);
        }
    });
}

void ImHub::InjectGroupTipsEvent(const std::string& json) {
    std::lock_guard<std::mutex> lock(mutex_);
    PostSelf([this, json] {
        Registered<TIMGroupTipsEventCallback> r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            r = tipsCb_;
        }
        if (r.cb != nullptr) {
            r.cb(json.c_str(), r.ud);
        }
    });
}

std::vector<ImCall> ImHub::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<ImCall> ImHub::CallsOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ImCall> out;
    for (const auto& c : calls_) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> ImHub::CallNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : calls_) {
        out.push_back(c.name);
    }
    return out;
}

void ImHub::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

bool ImHub::Drain(uint64_t realTimeoutMs) {
    if (thread_->OnThread()) {
        return false;
    }
    return thread_->WaitIdle(realTimeoutMs);
}

void ImHub::SetRequireExistingGroups(bool require) {
    std::lock_guard<std::mutex> lock(mutex_);
    requireExistingGroups_ = require;
}

void ImHub::CreateGroup(const std::string& groupId) {
    std::lock_guard<std::mutex> lock(mutex_);
    groups_[groupId];
}

std::vector<std::string> ImHub::GroupMembers(const std::string& groupId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = groups_.find(groupId);
    if (it == groups_.end()) {
        return {};
    }
    return {it->second.members.begin(), it->second.members.end()};
}

std::shared_ptr<ImPeer> ImHub::AddPeer() {
    auto peer = std::make_shared<ImPeer>(this);
    std::lock_guard<std::mutex> lock(mutex_);
    peers_.push_back(peer);
    peerEndpoints_[peer.get()].peer = peer.get();
    return peer;
}

bool ImHub::SelfInitialised() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialised_;
}

bool ImHub::SelfLoggedIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return self_.loggedIn;
}

std::string ImHub::SelfIdentifier() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return self_.identifier;
}

size_t ImHub::RegisteredNotices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = recvCbs_.size();
    n += networkCb_.cb != nullptr ? 1 : 0;
    n += kickedCb_.cb != nullptr ? 1 : 0;
    n += sigExpiredCb_.cb != nullptr ? 1 : 0;
    n += tipsCb_.cb != nullptr ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Helpers (mutex_ held)

void ImHub::Record(const char* name, std::vector<std::string> args) { calls_.push_back({name, std::move(args)}); }

std::optional<int> ImHub::TakeReturn(const char* name) {
    auto it = scripts_.find(name);
    if (it == scripts_.end() || it->second.returns.empty()) {
        return std::nullopt;
    }
    int v = it->second.returns.front();
    it->second.returns.pop_front();
    return v;
}

std::optional<std::pair<int, std::string>> ImHub::TakeCompletion(const char* name) {
    auto it = scripts_.find(name);
    if (it == scripts_.end() || it->second.completions.empty()) {
        return std::nullopt;
    }
    auto v = it->second.completions.front();
    it->second.completions.pop_front();
    return v;
}

void ImHub::Complete(const char* name, TIMCommCallback cb, const void* ud, int code, std::string desc,
                     std::string json) {
    if (cb == nullptr) {
        return;
    }
    auto run = [cb, ud, code, desc = std::move(desc), json = std::move(json)] {
        cb(code, desc.c_str(), json.c_str(), ud);
    };
    if (holdAll_ || holds_.count(name) != 0) {
        held_.push_back({name, std::move(run)});
        return;
    }
    PostSelf(std::move(run));
}

int ImHub::RunCall(const char* name, std::vector<std::string> args, CallNeeds needs, TIMCommCallback cb, const void* ud,
                   const std::function<int()>& check, const std::function<Outcome()>& act) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record(name, std::move(args));
    if (auto r = TakeReturn(name); r && *r != 0) {
        return *r;
    }
    if (needs != CallNeeds::kNothing && !initialised_) {
        return kErrNotInitialised;
    }
    if (needs == CallNeeds::kLogin && !self_.loggedIn && !self_.kicked) {
        return kErrNotLoggedIn;
    }
    if (check) {
        if (int refuse = check(); refuse != 0) {
            return refuse;
        }
    }
    if (needs == CallNeeds::kLogin && self_.kicked) {
        Complete(name, cb, ud, kErrKickedOffline, kDescKicked, "");
        return 0;
    }
    auto scripted = TakeCompletion(name);
    if (scripted && scripted->first != 0) {
        Complete(name, cb, ud, scripted->first, scripted->second, "");
        return 0;
    }
    Outcome out = act ? act() : Outcome{};
    if (scripted) {
        out.desc = scripted->second;
    }
    Complete(name, cb, ud, out.code, std::move(out.desc), std::move(out.json));
    return 0;
}

ImHub::Endpoint* ImHub::LoggedIn(const std::string& identifier) {
    auto it = logins_.find(identifier);
    if (it == logins_.end() || !it->second->loggedIn) {
        return nullptr;
    }
    return it->second;
}

void ImHub::PostSelf(std::function<void()> task) { thread_->Post(std::move(task)); }

void ImHub::PostMessagesToSelf(const std::string& arrayJson) {
    PostSelf([this, arrayJson] {
        std::vector<Registered<TIMRecvNewMsgCallback>> cbs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cbs = recvCbs_;
        }
        for (const auto& r : cbs) {
            if (r.cb != nullptr) {
                r.cb(arrayJson.c_str(), r.ud);
            }
        }
    });
}

void ImHub::KickEndpoint(Endpoint& ep) {
    ep.loggedIn = false;
    ep.kicked = true;
    if (ep.peer != nullptr) {
        ep.peer->kickedNotices_++;
        return;
    }
    PostSelf([this] {
        Registered<TIMKickedOfflineCallback> r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            r = kickedCb_;
        }
        if (r.cb != nullptr) {
            r.cb(r.ud);
        }
    });
}

int ImHub::DoLogin(Endpoint& ep, const std::string& id) {
    if (ep.loggedIn && ep.identifier != id) {
        DoLogout(ep);
    }
    if (Endpoint* other = LoggedIn(id); other != nullptr && other != &ep) {
        KickEndpoint(*other);
    }
    ep.identifier = id;
    ep.loggedIn = true;
    ep.kicked = false;
    logins_[id] = &ep;
    return kOk;
}

int ImHub::DoLogout(Endpoint& ep) {
    auto it = logins_.find(ep.identifier);
    if (it != logins_.end() && it->second == &ep) {
        logins_.erase(it);
    }
    ep.loggedIn = false;
    ep.kicked = false;
    return kOk;
}

int ImHub::DoJoin(Endpoint& ep, const std::string& groupId) {
    auto it = groups_.find(groupId);
    if (it == groups_.end()) {
        if (requireExistingGroups_) {
            return kErrGroupNotFound;
        }
        it = groups_.emplace(groupId, Group{}).first;
    }
    if (!it->second.members.insert(ep.identifier).second) {
        return kOk;  // already a member
    }
    DeliverTips(groupId, ep.identifier, kTimGroupTipJoin);
    return kOk;
}

int ImHub::DoQuit(Endpoint& ep, const std::string& groupId) {
    auto it = groups_.find(groupId);
    if (it == groups_.end()) {
        return kErrGroupNotFound;
    }
    if (it->second.members.erase(ep.identifier) == 0) {
        return kErrNotGroupMember;
    }
    DeliverTips(groupId, ep.identifier, kTimGroupTipQuit);
    return kOk;
}

void ImHub::DeliverTips(const std::string& groupId, const std::string& opUser, int tipType) {
    const Group& group = groups_.at(groupId);
    JsonPtr elem(json_object());
    json_object_set_new(elem.get(), "elem_type", json_integer(kTimElemGroupTips));
    json_object_set_new(elem.get(), "group_tips_elem_tip_type", json_integer(tipType));
    json_object_set_new(elem.get(), "group_tips_elem_group_id", json_string(groupId.c_str()));
    json_object_set_new(elem.get(), "group_tips_elem_member_num", json_integer(json_int_t(group.members.size())));
    const std::string elemText = Dump(elem.get());
    JsonPtr msg(json_object());
    json_object_set_new(msg.get(), "message_elem_array", json_pack("[O]", elem.get()));
    json_object_set_new(msg.get(), "message_sender", json_string(opUser.c_str()));
    json_object_set_new(msg.get(), "message_client_time", json_integer(NowSeconds()));
    json_object_set_new(msg.get(), "message_server_time", json_integer(NowSeconds()));
    json_object_set_new(msg.get(), "message_conv_id", json_string(groupId.c_str()));
    json_object_set_new(msg.get(), "message_conv_type", json_integer(kTimConvGroup));
    json_object_set_new(msg.get(), "message_is_read", json_false());
    const std::string msgText = Dump(msg.get());
    for (const auto& member : group.members) {
        if (member == opUser) {
            continue;
        }
        Endpoint* ep = LoggedIn(member);
        if (ep == nullptr) {
            continue;
        }
        DeliverTo(*ep, msgText);
        if (ep->peer == nullptr) {
            PostSelf([this, elemText] {
                Registered<TIMGroupTipsEventCallback> r;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    r = tipsCb_;
                }
                if (r.cb != nullptr) {
                    r.cb(elemText.c_str(), r.ud);
                }
            });
        }
    }
}

void ImHub::DeliverTo(Endpoint& ep, const std::string& messageJson) {
    if (ep.peer != nullptr) {
        ep.peer->inbox_.push_back(messageJson);
        return;
    }
    PostMessagesToSelf("[" + messageJson + "]");
}

int ImHub::DoSend(Endpoint& ep, const std::string& convId, int type, const std::string& msgJson, std::string& stamped) {
    if (type == kTimConvGroup) {
        auto it = groups_.find(convId);
        if (it == groups_.end()) {
            return kErrGroupNotFound;
        }
        if (it->second.members.count(ep.identifier) == 0) {
            return kErrNotGroupMember;
        }
    }
    JsonPtr msg = Parse(msgJson);
    if (!msg) {
        return kErrInvalidJson;
    }
    const int64_t now = NowSeconds();
    json_object_set_new(msg.get(), "message_sender", json_string(ep.identifier.c_str()));
    json_object_set_new(msg.get(), "message_server_time", json_integer(now));
    json_object_set_new(msg.get(), "message_conv_type", json_integer(type));
    json_object_set_new(msg.get(), "message_conv_id", json_string(convId.c_str()));
    json_object_set_new(msg.get(), "message_is_read", json_true());
    stamped = Dump(msg.get());
    json_object_set_new(msg.get(), "message_is_read", json_false());
    if (type == kTimConvGroup) {
        const std::string text = Dump(msg.get());
        for (const auto& member : groups_.at(convId).members) {
            if (member == ep.identifier) {
                continue;
            }
            if (Endpoint* to = LoggedIn(member); to != nullptr) {
                DeliverTo(*to, text);
            }
        }
        return kOk;
    }
    // The addressee sees the conversation under the sender's id.
    json_object_set_new(msg.get(), "message_conv_id", json_string(ep.identifier.c_str()));
    if (Endpoint* to = LoggedIn(convId); to != nullptr) {
        DeliverTo(*to, Dump(msg.get()));
    }
    return kOk;
}

// ---------------------------------------------------------------------------------------------------------------
// C API entry points

int ImHub::SetConfig(const char* json, TIMCommCallback cb, const void* ud) {
    const std::string text = Str(json);
    return RunCall(
        "TIMSetConfig", {text, CbText(reinterpret_cast<const void*>(cb))}, CallNeeds::kNothing, cb, ud,
        [&] { return json != nullptr && Parse(text) ? 0 : kErrInvalidJson; },
        [&] {
            return Outcome{kOk, kDescOk, text};
        });
}

int ImHub::Init(uint64_t appId, const char* json) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("TIMInit", {std::to_string(appId), Str(json)});
    if (auto r = TakeReturn("TIMInit"); r && *r != 0) {
        return *r;
    }
    if (json == nullptr || !Parse(json)) {
        return kErrInvalidJson;
    }
    if (appId == 0) {
        return kErrInvalidParam;
    }
    initialised_ = true;
    return kOk;
}

int ImHub::Uninit() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("TIMUninit", {});
    if (auto r = TakeReturn("TIMUninit"); r && *r != 0) {
        return *r;
    }
    if (!initialised_) {
        return kErrNotInitialised;
    }
    DoLogout(self_);
    initialised_ = false;
    networkCb_ = {};
    kickedCb_ = {};
    sigExpiredCb_ = {};
    tipsCb_ = {};
    recvCbs_.clear();
    return kOk;
}

void ImHub::SetNetworkCallback(TIMNetworkStatusListenerCallback cb, const void* ud) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("TIMSetNetworkStatusListenerCallback", {CbText(reinterpret_cast<const void*>(cb))});
    networkCb_ = {cb, ud};
}

void ImHub::SetKickedCallback(TIMKickedOfflineCallback cb, const void* ud) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("TIMSetKickedOfflineCallback", {CbText(reinterpret_cast<const void*>(cb))});
    kickedCb_ = {cb, ud};
}

void ImHub::SetSigExpiredCallback(TIMUserSigExpiredCallback cb, const void* ud) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("TIMSetUserSigExpiredCallback", {CbText(reinterpret_cast<const void*>(cb))});
    sigExpiredCb_ = {cb, ud};
}

void ImHub::SetGroupTipsCallback(TIMGroupTipsEventCallback cb, const void* ud) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("TIMSetGroupTipsEventCallback", {CbText(reinterpret_cast<const void*>(cb))});
    tipsCb_ = {cb, ud};
}

void ImHub::AddRecvCallback(TIMRecvNewMsgCallback cb, const void* ud) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("TIMAddRecvNewMsgCallback", {CbText(reinterpret_cast<const void*>(cb))});
    if (cb != nullptr) {
        recvCbs_.push_back({cb, ud});
    }
}

int ImHub::Login(const char* id, const char* sig, TIMCommCallback cb, const void* ud) {
    const std::string idText = Str(id);
    return RunCall(
        "TIMLogin", {idText, Str(sig), CbText(reinterpret_cast<const void*>(cb))}, CallNeeds::kInit, cb, ud,
        [&] { return idText.empty() || sig == nullptr || *sig == '\0' ? kErrInvalidParam : 0; },
        [&] {
            return Outcome{DoLogin(self_, idText), kDescOk, ""};
        });
}

int ImHub::Logout(TIMCommCallback cb, const void* ud) {
    return RunCall("TIMLogout", {CbText(reinterpret_cast<const void*>(cb))}, CallNeeds::kLogin, cb, ud, nullptr, [&] {
        return Outcome{DoLogout(self_), kDescOk, ""};
    });
}

int ImHub::GroupJoin(const char* groupId, const char* hello, TIMCommCallback cb, const void* ud) {
    const std::string group = Str(groupId);
    return RunCall(
        "TIMGroupJoin", {group, Str(hello), CbText(reinterpret_cast<const void*>(cb))}, CallNeeds::kLogin, cb, ud,
        [&] { return group.empty() ? kErrInvalidParam : 0; },
        [&] {
            int code = DoJoin(self_, group);
            return Outcome{code, code == kOk ? kDescOk : "join group failed", ""};
        });
}

int ImHub::GroupQuit(const char* groupId, TIMCommCallback cb, const void* ud) {
    const std::string group = Str(groupId);
    return RunCall(
        "TIMGroupQuit", {group, CbText(reinterpret_cast<const void*>(cb))}, CallNeeds::kLogin, cb, ud,
        [&] { return group.empty() ? kErrInvalidParam : 0; },
        [&] {
            int code = DoQuit(self_, group);
            return Outcome{code, code == kOk ? kDescOk : "quit group failed", ""};
        });
}

int ImHub::ConvCreate(const char* convId, int type, TIMCommCallback cb, const void* ud) {
    const std::string conv = Str(convId);
    return RunCall(
        "TIMConvCreate", {conv, std::to_string(type), CbText(reinterpret_cast<const void*>(cb))}, CallNeeds::kLogin, cb,
        ud, [&] { return conv.empty() || (type != kTimConvC2C && type != kTimConvGroup) ? kErrInvalidParam : 0; },
        [&] {
            JsonPtr j(json_pack("{s:s,s:i}", "conv_id", conv.c_str(), "conv_type", type));
            return Outcome{kOk, kDescOk, Dump(j.get())};
        });
}

int ImHub::ConvDelete(const char* convId, int type, TIMCommCallback cb, const void* ud) {
    const std::string conv = Str(convId);
    return RunCall(
        "TIMConvDelete", {conv, std::to_string(type), CbText(reinterpret_cast<const void*>(cb))}, CallNeeds::kLogin, cb,
        ud, [&] { return conv.empty() || (type != kTimConvC2C && type != kTimConvGroup) ? kErrInvalidParam : 0; },
        nullptr);
}

int ImHub::SendNewMsg(const char* convId, int type, const char* json, TIMCommCallback cb, const void* ud) {
    const std::string conv = Str(convId);
    const std::string text = Str(json);
    return RunCall(
        "TIMMsgSendNewMsg", {conv, std::to_string(type), text, CbText(reinterpret_cast<const void*>(cb))},
        CallNeeds::kLogin, cb, ud, [&] { return CheckMessage(convId, type, json); },
        [&] {
            std::string stamped;
            int code = DoSend(self_, conv, type, text, stamped);
            return Outcome{code, code == kOk ? kDescOk : "send failed", stamped};
        });
}

int ImHub::ReportReaded(const char* convId, int type, const char* json, TIMCommCallback cb, const void* ud) {
    const std::string conv = Str(convId);
    const std::string text = Str(json);
    return RunCall(
        "TIMMsgReportReaded", {conv, std::to_string(type), text, CbText(reinterpret_cast<const void*>(cb))},
        CallNeeds::kLogin, cb, ud,
        [&] {
            if (type != kTimConvC2C && type != kTimConvGroup) {
                return kErrInvalidParam;
            }
            JsonPtr msg = Parse(text);
            return msg && json_is_object(msg.get()) ? 0 : kErrInvalidJson;
        },
        nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Peers

ImPeer::ImPeer(ImHub* hub) : hub_(hub) {}

int ImHub::PeerOp(const ImPeer* peer, bool needLogin, const std::function<int(Endpoint&)>& op) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = peerEndpoints_.find(peer);
    if (peer->detached_ || it == peerEndpoints_.end()) {
        return kErrNotInitialised;
    }
    Endpoint& ep = it->second;
    if (needLogin && ep.kicked) {
        return kErrKickedOffline;
    }
    if (needLogin && !ep.loggedIn) {
        return kErrNotLoggedIn;
    }
    return op(ep);
}

int ImPeer::Login(const std::string& identifier) {
    if (identifier.empty()) {
        return kErrInvalidParam;
    }
    return hub_->PeerOp(this, false, [&](ImHub::Endpoint& ep) { return hub_->DoLogin(ep, identifier); });
}

int ImPeer::Logout() {
    return hub_->PeerOp(this, true, [&](ImHub::Endpoint& ep) { return hub_->DoLogout(ep); });
}

int ImPeer::Join(const std::string& groupId) {
    return hub_->PeerOp(this, true, [&](ImHub::Endpoint& ep) { return hub_->DoJoin(ep, groupId); });
}

int ImPeer::Quit(const std::string& groupId) {
    return hub_->PeerOp(this, true, [&](ImHub::Endpoint& ep) { return hub_->DoQuit(ep, groupId); });
}

int ImPeer::SendText(int convType, const std::string& conv, const std::string& text) {
    JsonPtr elems(json_pack("[{s:i,s:s}]", "elem_type", kTimElemText, "text_elem_content", text.c_str()));
    if (!elems) {
        return kErrInvalidParam;
    }
    return SendElements(convType, conv, Dump(elems.get()));
}

int ImPeer::SendCustom(int convType, const std::string& conv, const std::string& data, const std::string& desc) {
    JsonPtr elems(json_pack("[{s:i,s:s,s:s}]", "elem_type", kTimElemCustom, "custom_elem_data", data.c_str(),
                            "custom_elem_desc", desc.c_str()));
    if (!elems) {
        return kErrInvalidParam;
    }
    return SendElements(convType, conv, Dump(elems.get()));
}

int ImPeer::SendElements(int convType, const std::string& conv, const std::string& elemArrayJson) {
    JsonPtr elems = Parse(elemArrayJson);
    if (!elems || !json_is_array(elems.get())) {
        return kErrInvalidJson;
    }
    JsonPtr msg(json_object());
    json_object_set(msg.get(), "message_elem_array", elems.get());
    json_object_set_new(msg.get(), "message_client_time", json_integer(NowSeconds()));
    const std::string text = Dump(msg.get());
    if (int refuse = CheckMessage(conv.c_str(), convType, text.c_str()); refuse != 0) {
        return refuse;
    }
    return hub_->PeerOp(this, true, [&](ImHub::Endpoint& ep) {
        std::string stamped;
        return hub_->DoSend(ep, conv, convType, text, stamped);
    });
}

std::string ImPeer::Identifier() const {
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    auto it = hub_->peerEndpoints_.find(this);
    return it == hub_->peerEndpoints_.end() ? std::string() : it->second.identifier;
}

bool ImPeer::LoggedIn() const {
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    auto it = hub_->peerEndpoints_.find(this);
    return it != hub_->peerEndpoints_.end() && it->second.loggedIn;
}

std::vector<std::string> ImPeer::Received() const {
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    return inbox_;
}

void ImPeer::ClearReceived() {
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    inbox_.clear();
}

int ImPeer::KickedNotices() const {
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    return kickedNotices_;
}

}  // namespace im

// ---------------------------------------------------------------------------------------------------------------
// The C API: the process's own client.

extern "C" {

int TIMSetConfig(const char* json_config, TIMCommCallback cb, const void* user_data) {
    return im::ImHub::Instance().SetConfig(json_config, cb, user_data);
}
int TIMInit(uint64_t sdk_app_id, const char* json_sdk_config) {
    return im::ImHub::Instance().Init(sdk_app_id, json_sdk_config);
}
int TIMUninit() { return im::ImHub::Instance().Uninit(); }
void TIMSetNetworkStatusListenerCallback(TIMNetworkStatusListenerCallback cb, const void* user_data) {
    im::ImHub::Instance().SetNetworkCallback(cb, user_data);
}
void TIMSetKickedOfflineCallback(TIMKickedOfflineCallback cb, const void* user_data) {
    im::ImHub::Instance().SetKickedCallback(cb, user_data);
}
void TIMSetUserSigExpiredCallback(TIMUserSigExpiredCallback cb, const void* user_data) {
    im::ImHub::Instance().SetSigExpiredCallback(cb, user_data);
}
void TIMSetGroupTipsEventCallback(TIMGroupTipsEventCallback cb, const void* user_data) {
    im::ImHub::Instance().SetGroupTipsCallback(cb, user_data);
}
void TIMAddRecvNewMsgCallback(TIMRecvNewMsgCallback cb, const void* user_data) {
    im::ImHub::Instance().AddRecvCallback(cb, user_data);
}
int TIMLogin(const char* user_id, const char* user_sig, TIMCommCallback cb, const void* user_data) {
    return im::ImHub::Instance().Login(user_id, user_sig, cb, user_data);
}
int TIMLogout(TIMCommCallback cb, const void* user_data) { return im::ImHub::Instance().Logout(cb, user_data); }
int TIMGroupJoin(const char* group_id, const char* hello_msg, TIMCommCallback cb, const void* user_data) {
    return im::ImHub::Instance().GroupJoin(group_id, hello_msg, cb, user_data);
}
int TIMGroupQuit(const char* group_id, TIMCommCallback cb, const void* user_data) {
    return im::ImHub::Instance().GroupQuit(group_id, cb, user_data);
}
int TIMConvCreate(const char* conv_id, int conv_type, TIMCommCallback cb, const void* user_data) {
    return im::ImHub::Instance().ConvCreate(conv_id, conv_type, cb, user_data);
}
int TIMConvDelete(const char* conv_id, int conv_type, TIMCommCallback cb, const void* user_data) {
    return im::ImHub::Instance().ConvDelete(conv_id, conv_type, cb, user_data);
}
int TIMMsgSendNewMsg(const char* conv_id, int conv_type, const char* json_msg, TIMCommCallback cb,
                     const void* user_data) {
    return im::ImHub::Instance().SendNewMsg(conv_id, conv_type, json_msg, cb, user_data);
}
int TIMMsgReportReaded(const char* conv_id, int conv_type, const char* json_msg, TIMCommCallback cb,
                       const void* user_data) {
    return im::ImHub::Instance().ReportReaded(conv_id, conv_type, json_msg, cb, user_data);
}

}  // extern "C"
