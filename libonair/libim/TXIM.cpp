// The IM manager over the IM SDK's C API: login, groups, sending, and the receive dispatch of the joined group.
#include "libim/TXIM.h"

#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

#include "common/JsonUtil.h"
#include "im/TimApi.h"
#include "util/OnairLog.h"
#include "win/Clock.h"
#include "win/LibraryUnload.h"

using VKLIVE_COMMON::JsonDumpCompact;
using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetInt64;
using VKLIVE_COMMON::JsonGetString;
using VKLIVE_COMMON::JsonLoad;
using VKLIVE_COMMON::JsonPtr;
using VKLIVE_COMMON::JsonSetInt;
using VKLIVE_COMMON::JsonSetString;

namespace {

// Carries the manager's operations to the IM SDK and its results back. Requests pass the manager
// as user data, and small C callbacks turn it back into a TXIM to call the matching On... method.
// Login and logout results go to a one-time slot if one is set, otherwise to the receiver; group
// results go to the receiver. init must come first, since the prefix it stores is put before the
// ids sent out and is used to judge incoming ones. A successful group entry sets the entry time,
// and until then DispatchBatch only logs the text and custom elements it receives.
constexpr char kJoinRequestText[] = "Want Join Group, Thank you";
constexpr char kSuccess[] = "success";
constexpr char kFailed[] = "failed";
constexpr char kNoThread[] = "no thread could be started";
constexpr char kKicked[] = "kicked";
constexpr char kKicked6208[] = "kicked 6208";
constexpr char kLoginRefused[] = "login request refused";
constexpr char kNoBusinessPrefix[] = "the token carries no business number (BizNo)";
// HandleError turns this code into a kicked status instead of an error, whatever request it came
// with, unless a login or logout slot takes the result first.
constexpr int kCodeKicked = 6208;
// Given to HandleError when a group request could not even be started, so there is no code from a
// completion to report.
constexpr int kCodeRequestRefused = 6218;
// These numbers are handed to the receiver as the type in onStatus and onError, so changing one
// changes what the receiver sees.
constexpr int kEventLogin = 0;
constexpr int kEventLogout = 1;
constexpr int kEventEnterGroup = 2;
constexpr int kEventLeaveGroup = 3;
constexpr int kEventKicked = 5;
constexpr int kEventConnectionLost = 7;
constexpr int kEventConnected = 8;
constexpr int kConfigLogLevel = 3;

// The SDK's texts may be null, which must not reach a %s or a std::string constructor.
const char* S(const char* text) { return text != nullptr ? text : ""; }
std::string Bounded(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }
// Valid only for user data that was passed as a TXIM pointer; the requests and listeners in this
// file pass `this` from TXIM methods.
TXIM* Self(const void* ud) { return static_cast<TXIM*>(const_cast<void*>(ud)); }

// Calls a receiver or result function; what it throws is caught and ignored.
template <typename F>
void SafeCall(F&& f) {
    // An exception must not travel into the C code of the SDK that called us. It ends here, and
    // the code after the call still runs.
    try {
        f();
    } catch (...) {
    }
}

// Copies a received text into a fixed field, cutting what does not fit (WARN line).
void CopyCut(char* dst, size_t capacity, const std::string& src, const char* what) {
    size_t n = src.size();
    // For a 96-byte field the limit is 95: a 100-byte id keeps its first 95 bytes and the
    // terminator goes to index 95.
    if (n > capacity - 1) {
        ONAIR_LOGW("im::handle msg %s too long(%zu), cut to %zu", what, n, capacity - 1);
        n = capacity - 1;
    }
    memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Leading decimal digits of a text (0 when there are none).
uint64_t LeadingNumber(const char* text) {
    uint64_t n = 0;
    // Stops at the first character that is no digit, so "1400x" gives 1400. The limit of 19 digits
    // rules out overflow: the largest such number is below 2^64.
    for (int i = 0; text[i] >= '0' && text[i] <= '9' && i < 19; ++i) {
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return n;
}

int64_t NowSeconds() { return win::WallMs() / 1000; }

void OnSetConfigCb(int32_t, const char*, const char* json, const void*) {
    ONAIR_LOGI("TIMSetConfig config: %s", S(json));
}
// The text is made non-null here, so the On... methods for login, logout, join and quit can log it
// directly. OnNetworkCb and OnNewMsgCb pass theirs on as it is, and the methods behind them call S
// themselves.
void OnLoginCb(int32_t code, const char* desc, const char*, const void* ud) { Self(ud)->OnLogin(code, S(desc)); }
void OnLogoutCb(int32_t code, const char* desc, const char*, const void* ud) { Self(ud)->OnLogout(code, S(desc)); }
void OnJoinCb(int32_t code, const char* desc, const char*, const void* ud) { Self(ud)->OnJoin(code, S(desc)); }
void OnQuitCb(int32_t code, const char* desc, const char*, const void* ud) { Self(ud)->OnQuit(code, S(desc)); }
void OnConvCreateCb(int32_t code, const char* desc, const char* json, const void*) {
    if (code != 0) {
        ONAIR_LOGE("code:%d,desc:%s,json:%s", code, S(desc), S(json));
    }
}
// Sending has no result path to the receiver, so a failed message shows up only in this log line.
void OnSendCb(int32_t code, const char* desc, const char*, const void*) {
    if (code != 0) {
        ONAIR_LOGE("SendMsg code:%d desc:%s", code, S(desc));
    }
}
void OnConvDeleteCb(int32_t code, const char*, const char*, const void*) {
    if (code == 0) {
        ONAIR_LOGV("删除会话成功!");
    } else {
        ONAIR_LOGE("删除会话失败!");
    }
}
void OnReportReadCb(int32_t code, const char* desc, const char*, const void*) {
    if (code != 0) {
        ONAIR_LOGW("report readed code:%d desc:%s", code, S(desc));
    }
}
void OnNetworkCb(int32_t status, int32_t code, const char* desc, const void* ud) {
    ONAIR_LOGI("Network status %u code:%u desc:%s", static_cast<unsigned>(status), static_cast<unsigned>(code),
               S(desc));
    Self(ud)->OnNetworkStatus(status, desc);
}
void OnKickedCb(const void* ud) { Self(ud)->OnKickedOffline(); }
void OnSigExpiredCb(const void*) { ONAIR_LOGW("UserSig Expired"); }
void OnGroupTipsCb(const char* json, const void*) { ONAIR_LOGI("GroupTips GroupTips Event:%s", S(json)); }
void OnNewMsgCb(const char* json, const void* ud) { Self(ud)->OnNewMessage(json); }

}  // namespace

// The one manager, made by the first IMManager::getInstance; it lives until the process ends.
IMManager* IMManager::MakeInstance() { return new (std::nothrow) TXIM(); }

// The hook ends in `delete this`, so the object must come from new, as it does in MakeInstance.
TXIM::TXIM() {
    // The manager outlives every caller; an unloaded library deletes it, which joins its entry threads.
    win::OnLibraryUnload([this] { delete this; });
}

TXIM::~TXIM() {
    // Comes first because the entry threads use this object's mutexes and counters, which are
    // destroyed after this body.
    entries_.Stop();
    ONAIR_LOGI("~TXIM %p", static_cast<void*>(this));
}

// Returns a copy taken under stateMutex_. Like businessPrefix and entryTime, it must not be called
// by code that already holds that mutex.
std::string TXIM::CurrentGroup() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return groupId_;
}

// An id without the prefix comes back unchanged: with prefix "77" both "77anna" and "anna" give
// "anna". The result is therefore good for display and addressing, but is no proof of membership;
// permission checks take the raw id.
std::string TXIM::StripPrefix(const std::string& id) const {
    const std::string prefix = businessPrefix();
    if (id.empty() || prefix.empty() || id.compare(0, prefix.size(), prefix) != 0) {
        return id;
    }
    return id.substr(prefix.size());
}

int TXIM::init(const char* appId, const char*, const char*, const char*, const char*, const char*, const char* logDir,
               const char* prefix) {
    if (S(prefix)[0] == '\0') {
        // Without the prefix no received id could be told from a look-alike: nothing is set up.
        ONAIR_LOGE("im::init refused:%s", kNoBusinessPrefix);
        return kErrNoBusinessPrefix;
    }
    JsonPtr config(json_object());
    JsonPtr userConfig(json_object());
    json_object_set_new(userConfig.get(), "user_config_is_read_receipt", json_true());
    // json_object_set takes a reference of its own, so userConfig can still release the one it
    // holds. json_object_set_new above takes over the value it is given.
    json_object_set(config.get(), "set_config_user_config", userConfig.get());
    JsonSetInt(config.get(), "set_config_log_level", kConfigLogLevel);
    TIMSetConfig(JsonDumpCompact(config.get()).c_str(), OnSetConfigCb, this);

    // Stored before the listeners are added below, because DispatchBatch compares incoming group
    // ids with it.
    setBusinessPrefix(S(prefix));
    loggedIn_ = false;
    // Unknown differs from both up and down, so the first settled network state after init is
    // reported whichever it is.
    netState_ = kNetUnknown;

    // The app id arrives as text; one without leading digits becomes 0 and is left to TIMInit to
    // judge.
    const uint64_t sdkAppId = LeadingNumber(S(appId));
    JsonPtr sdkConfig(json_object());
    JsonSetString(sdkConfig.get(), "sdk_config_log_file_path", S(logDir));
    JsonSetString(sdkConfig.get(), "sdk_config_config_file_path", S(logDir));
    const int result = TIMInit(sdkAppId, JsonDumpCompact(sdkConfig.get()).c_str());
    // On failure no listener is registered, and the SDK's own code is returned to the caller.
    if (result != 0) {
        ONAIR_LOGE("im::init TIMInit(%llu) failed:%d", static_cast<unsigned long long>(sdkAppId), result);
        return result;
    }
    TIMSetNetworkStatusListenerCallback(OnNetworkCb, this);
    TIMSetKickedOfflineCallback(OnKickedCb, this);
    TIMSetUserSigExpiredCallback(OnSigExpiredCb, this);
    TIMSetGroupTipsEventCallback(OnGroupTipsCb, this);
    TIMAddRecvNewMsgCallback(OnNewMsgCb, this);
    return 0;
}

void TXIM::Uninit() {
    entries_.Join();  // every entry has made its join request before the SDK goes
    const int result = TIMUninit();
    ONAIR_LOGI("im::Uninit:%d", result);
}

int TXIM::loginEx(const IMLoginInfo& info, ResultFn fn, void* userData) {
    const std::string identifier = Bounded(info.identifier, sizeof(info.identifier));
    ONAIR_LOGI("im::loginEx uId:%s cb:%p/%p", identifier.c_str(), fn ? static_cast<const void*>(&fn) : nullptr,
               userData);
    // Wraps the caller's function in the slot's form, dropping the text and adding the user data.
    // A null function still fills the slot, which is how its result is swallowed instead of going
    // to the receiver.
    Slot slot = [fn = std::move(fn), userData](int code, const std::string&) {
        if (fn) {
            fn(code, userData);
        }
    };
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // The slot is filled before the request is made, since the completion comes on another
        // thread and may be there before TIMLogin returns. The swap leaves the old function in the
        // local variable.
        std::swap(loginSlot_, slot);
    }
    slot = nullptr;  // a replaced function is dropped uncalled, outside the lock
    // The answer is login's, thus 1 even for a refused request; the real result reaches the
    // function.
    return login(info);
}

int TXIM::login(const IMLoginInfo& info) {
    const std::string identifier = Bounded(info.identifier, sizeof(info.identifier));
    const std::string userSig = Bounded(info.userSig, sizeof(info.userSig));
    const std::string own = StripPrefix(identifier);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Kept without the prefix; sendMsg puts the prefix back when it names the sender. It is
        // set before the request so that it is in place when login completes.
        ownUserId_ = own;
    }
    const int result = TIMLogin(identifier.c_str(), userSig.c_str(), OnLoginCb, this);
    if (result != 0) {
        // A refused request has no completion: report it now, so a pending result function is not left waiting.
        ONAIR_LOGE("im::login uId:%s sig:%s refused:%d", identifier.c_str(), vklive::MaskSecret(userSig).c_str(),
                   result);
        HandleError(kEventLogin, result, kLoginRefused);
    }
    // The answer says nothing about success: a refused request has already been reported through
    // HandleError by now.
    return 1;
}

int TXIM::logoutEx(ResultFn fn, void* userData) {
    // The function is copied, not moved as in loginEx, because the log line below still tests it.
    Slot slot = [fn, userData](int code, const std::string&) {
        if (fn) {
            fn(code, userData);
        }
    };
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        std::swap(logoutSlot_, slot);
    }
    slot = nullptr;
    ONAIR_LOGI("im::logoutEx cb:%p/%p", fn ? static_cast<const void*>(&fn) : nullptr, userData);
    return logout();
}

int TXIM::logout() { return TIMLogout(OnLogoutCb, this); }

bool TXIM::isLogin() { return loggedIn_.load(); }

int TXIM::getState() { return 0; }

void TXIM::OnLogin(int code, const char* desc) {
    ONAIR_LOGI("Login !code:%d desc:%s", code, desc);
    if (code != 0) {
        ONAIR_LOGE("im::onLogin obj:%p ec:%d/%s", static_cast<void*>(this), code, desc);
        HandleError(kEventLogin, code, desc);
        return;
    }
    ONAIR_LOGI("im::onLogin obj:%p", static_cast<void*>(this));
    // Set before the result is reported, so a receiver that asks isLogin from inside the call gets
    // true.
    loggedIn_ = true;
    Slot slot;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Taking the function out makes it fire once. It is called after the lock is released, so
        // it may itself call loginEx, which needs the same mutex.
        std::swap(slot, loginSlot_);
    }
    // A slot gets the result instead of the receiver, not in addition to it.
    if (slot) {
        SafeCall([&] { slot(0, kSuccess); });
        return;
    }
    if (ReceiverCall cb{*this}) {
        SafeCall([&] { cb->onStatus(kEventLogin, kSuccess); });
    }
}

void TXIM::OnLogout(int code, const char* desc) {
    ONAIR_LOGI("Logout !code:%d desc:%s", code, desc);
    loggedIn_ = false;
    if (code != 0) {
        HandleError(kEventLogout, code, desc);
        return;
    }
    Slot slot;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Emptied under the lock and called outside it, as in OnLogin, so the function may start a
        // new login or logout.
        std::swap(slot, logoutSlot_);
    }
    if (slot) {
        SafeCall([&] { slot(0, kSuccess); });
        return;
    }
    if (ReceiverCall cb{*this}) {
        SafeCall([&] { cb->onStatus(kEventLogout, kSuccess); });
    }
}

// The common path for failures, whether the SDK refused the request or completed it with an error.
// For login and logout a waiting slot takes the code and text and the receiver hears nothing;
// group failures have no slot and go straight to the receiver. Must be called without stateMutex_,
// which it locks.
void TXIM::HandleError(int type, int code, const std::string& text) {
    ONAIR_LOGE("TXIM::HandleError status=%d code=%d, msg=%s", type, code, text.c_str());
    Slot slot;
    if (type == kEventLogin || type == kEventLogout) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Only the slot of the failed operation is taken; a function waiting for the other one
        // stays in place.
        std::swap(slot, type == kEventLogin ? loginSlot_ : logoutSlot_);
    }
    if (slot) {
        SafeCall([&] { slot(code, text); });
        return;
    }
    ReceiverCall cb(*this);
    if (!cb) {
        return;
    }
    // Being kicked is reported as a status even though it arrives as an error code. Other codes go
    // to onError, which gets the event type and the text but not the code.
    if (code == kCodeKicked) {
        SafeCall([&] { cb->onStatus(kEventKicked, kKicked6208); });
        return;
    }
    SafeCall([&] { cb->onError(type, text.c_str()); });
}

void TXIM::EntryChatGroup(const std::string& groupId) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Stored before the thread starts, because JoinGroupNow reads the group from here and
        // takes no argument.
        groupId_ = groupId;
    }
    ONAIR_LOGI("EntryChatGroup:%s", groupId.c_str());
    {
        std::lock_guard<std::mutex> lock(entryMutex_);
        // Raised before the thread starts. If the thread counted itself, WaitEntryThreads could
        // see 0 while an entry was still about to run.
        ++entryThreads_;
    }
    const bool started = entries_.Start([this] {
        JoinGroupNow();
        // The count drops and the waiters are woken under one lock, so a waiter cannot return and
        // let the object go while this thread still uses the condition variable.
        std::lock_guard<std::mutex> lock(entryMutex_);
        --entryThreads_;
        entryIdle_.notify_all();
    });
    if (!started) {
        {
            std::lock_guard<std::mutex> lock(entryMutex_);
            // The thread function never ran, so its share of the count is taken back here;
            // otherwise WaitEntryThreads would run into its timeout.
            --entryThreads_;
        }
        ONAIR_LOGE("EntryChatGroup no thread:%s", kNoThread);
        if (hasCallback()) {
            HandleError(kEventEnterGroup, kCodeRequestRefused, kFailed);
        }
    }
}

// Differs from the count behind WaitEntryThreads: that one drops when the entry's work is done,
// this one is about threads not yet joined.
size_t TXIM::UnjoinedEntryThreads() const { return entries_.Unjoined(); }

// Answers false on timeout. A true answer means the join requests have been made, not that the
// group was entered; that result arrives in OnJoin.
bool TXIM::WaitEntryThreads(uint64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(entryMutex_);
    return entryIdle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return entryThreads_ == 0; });
}

void TXIM::JoinGroupNow() {
    const std::string group = CurrentGroup();
    // The SDK knows the group by its prefixed id: with prefix "77" the group "room" is joined as
    // "77room".
    const std::string id = businessPrefix() + group;
    // 0 means the request was accepted and OnJoin will get the outcome. Any other value is
    // reported here on the entry's thread.
    if (TIMGroupJoin(id.c_str(), kJoinRequestText, OnJoinCb, this) == 0) {
        return;
    }
    if (hasCallback()) {
        HandleError(kEventEnterGroup, kCodeRequestRefused, kFailed);
    }
    ONAIR_LOGE("加入群组失败 !groupId: %s", CurrentGroup().c_str());
}

void TXIM::OnJoin(int code, const char* desc) {
    // Held for the whole method. HandleError below takes a second ReceiverCall on this thread;
    // both are counted and each removes one entry when it goes.
    ReceiverCall cb(*this);
    if (!cb) {
        // Without a receiver the entry time is left as it was, so a first entry does not open the
        // way for messages.
        ONAIR_LOGW("im::EnterRoom result %d without receiver: ignored", code);
        return;
    }
    if (code != 0) {
        HandleError(kEventEnterGroup, code, desc);
        return;
    }
    const int64_t now = NowSeconds();
    // This opens receipt: DispatchBatch and ParseSysMsg turn messages away while the time is 0. It
    // is set before the status call, so messages are no longer filtered by the time the receiver
    // learns of the entry.
    setEntryTime(static_cast<int32_t>(now));
    char when[32] = "";
    time_t t = static_cast<time_t>(now);
    struct tm local {};
    // The readable time is for the log only; if the conversion fails, the text stays empty.
    if (localtime_r(&t, &local) != nullptr) {
        strftime(when, sizeof(when), "%F %T", &local);
    }
    ONAIR_LOGI("im::EnterRoom OK. cb:%p timestamp:%d(%s)", static_cast<void*>(cb.get()), static_cast<int32_t>(now),
               when);
    SafeCall([&] { cb->onStatus(kEventEnterGroup, kSuccess); });
}

void TXIM::QuitChatGroup(const std::string& groupId) {
    // Leaving the group ends what its entries started: each has made its join request (a short call) and is joined.
    entries_.Join();
    const std::string id = businessPrefix() + groupId;
    // As with joining, 0 only means the request was accepted; OnQuit gets the result.
    if (TIMGroupQuit(id.c_str(), OnQuitCb, this) == 0) {
        return;
    }
    if (hasCallback()) {
        HandleError(kEventLeaveGroup, kCodeRequestRefused, kFailed);
    }
    ONAIR_LOGE("退出群组失败 !groupId: %s", groupId.c_str());
}

void TXIM::OnQuit(int code, const char* desc) {
    ReceiverCall cb(*this);
    if (!cb) {
        return;
    }
    // A failed quit leaves the entry time alone, so messages of the group are still delivered.
    if (code != 0) {
        HandleError(kEventLeaveGroup, code, desc);
        return;
    }
    SafeCall([&] { cb->onStatus(kEventLeaveGroup, kSuccess); });
    // Zero closes receipt again: from here DispatchBatch filters what arrives until the next
    // successful entry.
    setEntryTime(0);
}

void TXIM::OnKickedOffline() {
    ONAIR_LOGI("KickedOff Kicked Offline");
    ONAIR_LOGW("im::kick offline  obj:%p", static_cast<void*>(this));
    if (ReceiverCall cb{*this}) {
        SafeCall([&] { cb->onStatus(kEventKicked, kKicked); });
    }
}

void TXIM::OnNetworkStatus(int status, const char* desc) {
    // Connecting is no news; a failed attempt is a lost connection still. Only a change is reported.
    if (status == kTimNetConnecting) return;
    const bool connected = status == kTimNetConnected;
    const int state = connected ? kNetUp : kNetDown;
    // The exchange stores the new state and returns the old one in one step, so two threads
    // bringing the same change report it once. From unknown, failed gives event 7, a second failed
    // gives nothing, and connected then gives event 8.
    if (netState_.exchange(state) == state) return;
    ONAIR_LOGI("im::connection %s desc:%s", connected ? "back" : "lost", S(desc));
    if (ReceiverCall cb{*this}) {
        SafeCall([&] { cb->onStatus(connected ? kEventConnected : kEventConnectionLost, S(desc)); });
    }
}

// ---- sending ----

void TXIM::sendGroupText(const std::string& groupId, const std::string& text, int, int priority) {
    sendMsg(kTimConvGroup, kTimElemText, groupId, text, "", priority);
}

void TXIM::sendC2CText(const std::string& userId, const std::string& text, int, int priority) {
    sendMsg(kTimConvC2C, kTimElemText, userId, text, "", priority);
}

void TXIM::sendGroupCustom(const std::string& groupId, const IMCustomMsg& msg, int, int priority) {
    // The arrays are read up to their capacity, so a message filled to the last byte without a
    // terminator does not run over.
    sendMsg(kTimConvGroup, kTimElemCustom, groupId, Bounded(msg.data, sizeof(msg.data)),
            Bounded(msg.desc, sizeof(msg.desc)), priority);
}

void TXIM::sendC2CCustom(const std::string& userId, const IMCustomMsg& msg, int, int priority) {
    sendMsg(kTimConvC2C, kTimElemCustom, userId, Bounded(msg.data, sizeof(msg.data)),
            Bounded(msg.desc, sizeof(msg.desc)), priority);
}

void TXIM::sendGroupSysMsg(const std::string& groupId, const IMLiveSysMsg* msg, int, int priority) {
    sendSysMsg(kTimConvGroup, groupId, msg, priority);
}

void TXIM::sendC2CSysMsg(const std::string& userId, const IMLiveSysMsg* msg, int, int priority) {
    sendSysMsg(kTimConvC2C, userId, msg, priority);
}

void TXIM::sendSysMsg(int convType, const std::string& id, const IMLiveSysMsg* msg, int priority) {
    // Put on the heap because the struct takes 2 * 8192 = 16384 bytes, a lot for a callback
    // thread's stack.
    auto custom = std::make_unique<IMCustomMsg>();
    // The zeroing is what makes the test below work: GenSysMsg leaves the data alone when the
    // record is null or too long, and an empty first byte then means nothing was written.
    memset(custom.get(), 0, sizeof(IMCustomMsg));
    GenSysMsg(*custom, msg);
    if (custom->data[0] == '\0') {
        return;
    }
    sendMsg(convType, kTimElemCustom, id, custom->data, custom->desc, priority);
}

// The one place where messages go out. It creates the conversation, builds the message as JSON,
// requests the send and deletes the conversation again. Failures are logged and not returned, so
// callers cannot tell whether the message went out.
void TXIM::sendMsg(int convType, int elemType, const std::string& id, const std::string& data, const std::string& desc,
                   int priority) {
    const std::string prefix = businessPrefix();
    std::string own;
    {
        // Only the copy is made under the lock. businessPrefix above locks the same mutex and
        // therefore has to be called outside this block.
        std::lock_guard<std::mutex> lock(stateMutex_);
        own = ownUserId_;
    }
    ONAIR_LOGV("send msg. mt:%d bz.sender:'%s'|'%s' msg:'%s' d:'%s'", elemType, prefix.c_str(), id.c_str(),
               data.c_str(), desc.c_str());
    const std::string conv = prefix + id;
    // If the conversation cannot be created, nothing is sent and there is nothing to delete.
    if (TIMConvCreate(conv.c_str(), convType, OnConvCreateCb, this) != 0) {
        ONAIR_LOGE("创建会话失败!userId:%s", conv.c_str());
        return;
    }
    JsonPtr elem(json_object());
    JsonSetInt(elem.get(), "elem_type", elemType);
    // Anything but text is written as a custom element, so a new element type needs a branch of
    // its own here.
    if (elemType == kTimElemText) {
        JsonSetString(elem.get(), "text_elem_content", data);
    } else {
        JsonSetString(elem.get(), "custom_elem_data", data);
        JsonSetString(elem.get(), "custom_elem_desc", desc);
    }
    JsonSetInt(elem.get(), "message_priority", priority);
    JsonPtr msg(json_object());
    json_t* elems = json_array();
    // json_array_append adds a reference and elem keeps its own, while json_object_set_new below
    // hands the array over to msg. This is why the raw elems pointer needs no release.
    json_array_append(elems, elem.get());
    json_object_set_new(msg.get(), "message_elem_array", elems);
    // login stored the id without the prefix, so it appears once: "77anna" was kept as "anna" and
    // becomes "77anna" again.
    JsonSetString(msg.get(), "message_sender", prefix + own);
    const int64_t now = NowSeconds();
    JsonSetInt(msg.get(), "message_client_time", now);
    JsonSetInt(msg.get(), "message_server_time", now);
    JsonSetString(msg.get(), "message_conv_id", conv);
    JsonSetInt(msg.get(), "message_conv_type", convType);
    TIMMsgSendNewMsg(conv.c_str(), convType, JsonDumpCompact(msg.get()).c_str(), OnSendCb, this);
    // Reached whether or not the send request was accepted, so the conversation made above is not
    // left behind.
    if (TIMConvDelete(conv.c_str(), convType, OnConvDeleteCb, this) != 0) {
        ONAIR_LOGE("删除会话失败!userId:%s", conv.c_str());
    }
}

// ---- receipt ----

void TXIM::OnNewMessage(const char* json) {
    const std::string text = S(json);
    JsonPtr batch = JsonLoad(text);
    if (!batch || !json_is_array(batch.get())) {
        ONAIR_LOGE("%s,parse error", text.c_str());
        return;
    }
    // The receiver calls in DispatchBatch are not wrapped in SafeCall. What they throw is caught
    // here, before the SDK's C code, and the rest of the batch is dropped.
    try {
        DispatchBatch(batch.get());
    } catch (...) {
        ONAIR_LOGE("OnNewMessageCB exp");
    }
}

// Handles the messages of a batch in order. For each one it decides once whether the message is
// filtered, builds the sender record and then routes the elements by type. Filtered text and
// custom elements still pass through the loop so that they are logged.
void TXIM::DispatchBatch(json_t* batch) {
    size_t index;
    json_t* msg;
    json_array_foreach(batch, index, msg) {
        if (!json_is_object(msg)) {
            // Ends the whole batch, not just this message; OnNewMessage catches it.
            throw std::runtime_error("message is not an object");
        }
        // The raw ids are kept next to the stripped ones: the group test and the sender checks
        // need the prefix, while the receiver gets ids without it.
        const std::string senderRaw = JsonGetString(msg, "message_sender");
        const std::string convIdRaw = JsonGetString(msg, "message_conv_id");
        const int convType = JsonGetInt(msg, "message_conv_type", 0);
        const std::string convId = StripPrefix(convIdRaw);
        const std::string prefix = businessPrefix();

        // Only an explicit false counts as unread; a message without the key is not reported. This
        // comes before the filter, so messages that are filtered out are marked as read too.
        if (json_is_false(json_object_get(msg, "message_is_read"))) {
            TIMMsgReportReaded(convIdRaw.c_str(), convType, JsonDumpCompact(msg).c_str(), OnReportReadCb, this);
        }

        const std::string group = CurrentGroup();
        bool filtered = false;
        // Applies to direct messages as well: outside a group nothing is delivered. Once a group
        // is entered, direct messages pass, and only group messages are held to the group id.
        if (entryTime() == 0) {
            ONAIR_LOGW("im::handle msg [FILTER] NOT entry group. currGroup:'%s'", group.c_str());
            filtered = true;
        } else if (convType == kTimConvGroup && convIdRaw != prefix + group) {
            // The whole id decides: "room" is not the group "<prefix>room".
            ONAIR_LOGW(
                "im::handle msg [FILTER] NOT in the same group. currGroup:'%s' and leave msgGroup:'%s' BizNo:'%s'",
                group.c_str(), convId.c_str(), prefix.c_str());
            filtered = true;
        }

        IMSender sender;
        // Zeroed first because userName is not filled in this layer and must read as an empty
        // text.
        memset(&sender, 0, sizeof(sender));
        CopyCut(sender.userId, sizeof(sender.userId), StripPrefix(senderRaw), "sender id");
        // The id as received: only it tells a member ("<prefix>id") from an unprefixed look-alike.
        CopyCut(sender.userExtra, sizeof(sender.userExtra), senderRaw, "raw sender id");
        sender.serverTime = static_cast<uint32_t>(JsonGetInt64(msg, "message_server_time", 0));
        // Group tips and reports are made by the IM cloud alone: one a member wrote is no tip or report.
        const bool fromCloud = json_is_true(json_object_get(msg, kTimKeyFromCloud));
        // Taken once per message, so its text, plain custom, tip and report elements go to the
        // same receiver, and setIMCallback on another thread waits until the message is done.
        // ParseSysMsg takes a ReceiverCall of its own.
        ReceiverCall cb(*this);

        const json_t* elems = json_object_get(msg, "message_elem_array");
        size_t elemIndex;
        const json_t* elem;
        // If the message has no element array, the size counts as 0 and the loop does not run.
        json_array_foreach(elems, elemIndex, elem) {
            const int type = JsonGetInt(elem, "elem_type", -1);
            if (type == kTimElemText) {
                const std::string content = JsonGetString(elem, "text_elem_content");
                if (filtered) {
                    ONAIR_LOGV("im::handle msg [FILTER] txt msg:'%s'", content.c_str());
                } else if (cb) {
                    cb->onTextMsg(sender, content.c_str());
                }
            } else if (type == kTimElemCustom) {
                // A fresh buffer for each custom element, so nothing of an earlier one can remain
                // in it.
                auto custom = std::make_unique<IMCustomMsg>();
                memset(custom.get(), 0, sizeof(IMCustomMsg));
                CopyCut(custom->data, sizeof(custom->data), JsonGetString(elem, "custom_elem_data"), "custom data");
                CopyCut(custom->desc, sizeof(custom->desc), JsonGetString(elem, "custom_elem_desc"), "custom desc");
                if (filtered) {
                    ONAIR_LOGV("im::handle msg [FILTER] customMsg msg:'%s'", custom->data);
                } else if (!ParseSysMsg(sender, *custom, senderRaw) && cb) {
                    cb->onCustomMsg(sender, *custom);
                }
            } else if ((type == kTimElemGroupTips || type == kTimElemGroupReport) && !fromCloud) {
                // Stands before the tip and report branches, so an element without the cloud's
                // mark cannot reach them.
                ONAIR_LOGW("im::handle msg [FILTER] group %s not from the cloud. sender:'%s'",
                           type == kTimElemGroupTips ? "tips" : "report", senderRaw.c_str());
            } else if (type == kTimElemGroupTips && cb) {
                const int tipType = JsonGetInt(elem, "group_tips_elem_tip_type", 0);
                const std::string tipGroup = JsonGetString(elem, "group_tips_elem_group_id");
                // Read as 64 bits and then narrowed to unsigned, so a count above the range of int
                // is not lost in the reading.
                const auto count = static_cast<unsigned>(JsonGetInt64(elem, "group_tips_elem_member_num", 0));
                if (filtered) {
                    ONAIR_LOGV("im::handle msg [FILTER] report msg:'%s' t:%d count:%u", tipGroup.c_str(), tipType,
                               count);
                } else {
                    // Names the group currently entered, not the one in the element, whose id is
                    // used only in the log line for filtered tips.
                    cb->onGroupTipsMessage(StripPrefix(CurrentGroup()).c_str(), tipType, count);
                }
            } else if (type == kTimElemGroupReport && cb) {
                const int reportType = JsonGetInt(elem, "group_report_elem_report_type", 0);
                const std::string reportText = JsonGetString(elem, "group_report_elem_msg");
                if (filtered) {
                    ONAIR_LOGV("im::handle msg [FILTER] report msg:'%s'", reportText.c_str());
                } else {
                    // The receiver gets the report type and the current group. The report's text
                    // is not passed on; it is used only in the log line for filtered messages.
                    cb->onGroupReportMessage(reportType, StripPrefix(CurrentGroup()).c_str(), 0);
                }
            }
        }
    }
}
