// The IM manager's shared part: the receiver, the group entry time, and the conversion of live system messages
// between records and custom IM elements, with the check of who may send which command.
#include "libim/IMManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "util/OnairLog.h"

using NS_VelkanliveSdk::LiveSysMsgAnchor;
using NS_VelkanliveSdk::LiveSysMsgCustomCMD;
using NS_VelkanliveSdk::LiveSysMsgDistoryRoom;
using NS_VelkanliveSdk::LiveSysMsgJoin;
using NS_VelkanliveSdk::LiveSysMsgJoinEnd;
using NS_VelkanliveSdk::LiveSysMsgJoinLive;
using NS_VelkanliveSdk::LiveSysMsgJoinResult;
using NS_VelkanliveSdk::LiveSysMsgMergeCMD;
using NS_VelkanliveSdk::LiveSysMsgMonitor;
using NS_VelkanliveSdk::LiveSysMsgPushEndPause;
using NS_VelkanliveSdk::LiveSysMsgPushStart;
using NS_VelkanliveSdk::LiveSysMsgRoom;
using NS_VelkanliveSdk::LiveSysMsgRound;
using NS_VelkanliveSdk::LiveSysMsgStopPush;
using NS_VelkanliveSdk::LiveSysMsgStreamBreak;

namespace {

// Turns records into custom IM messages and received custom messages back into records, and keeps
// the one registered receiver. GenSysMsg writes a record as JSON under a fixed description.
// ParseSysMsg goes the other way: it finds the command, lets MakeRecord choose the record, parses
// it, checks the sender and then calls the receiver. ReceiverCall counts running calls under
// callsMutex_, and setIMCallback waits on that count. The entry time, prefix and anchor check sit
// under stateMutex_, which is not recursive, so the accessors must not be called with it held. A
// zero entry time makes ParseSysMsg decline messages.
constexpr char kLiveCmdDesc[] = "VKIM_LIVE_CMD_DESC";
constexpr char kSettingServerSenders[] = "im.serverSenders";
constexpr char kDefaultServerSenders[] = "administrator";
// One byte of the array is kept for the terminator: 8192 - 1 = 8191.
constexpr size_t kMaxDataBytes = sizeof(IMCustomMsg::data) - 1;

using Cmd = IMRoomCommand;

// Names of the commands, in the table's fixed order.
constexpr struct {
    // The table is for log names only. The join commands 21 to 25 and kCustom have no entry, so
    // CmdName gives an empty text for them; this does not affect how they are handled.
    Cmd cmd;
    const char* name;
} kCmdNames[] = {
    {Cmd::kPushStart, "[PushStart]"},
    {Cmd::kPushEnd, "[PushEnd]"},
    {Cmd::kRoomLeave, "[RoomLeave]"},
    {Cmd::kRoomEnter, "[RoomEnter]"},
    {Cmd::kSwitchCamera, "[Switch_camera]"},
    {Cmd::kCameraOnOff, "[on_off_camera]"},
    {Cmd::kMicOnOff, "[on_off_mic]"},
    {Cmd::kJoinLiveRequest, "[Req_join_live]"},
    {Cmd::kJoinLiveAgree, "[Rsp_join_argee]"},
    {Cmd::kJoinLiveAnswer, "[C2C_Rsp_join_result]"},
    {Cmd::kMonitor, "[NT_Monitor]"},
    {Cmd::kRoomDestroy, "[RoomDestroy]"},
    {Cmd::kPushBreak, "[Push_Break]"},
    {Cmd::kPushResume, "[Push_Resume]"},
    {Cmd::kStopPush, "[NT_Push_STOP]"},
    {Cmd::kStopPlay, "[NT_PLAY_STOP]"},
    {Cmd::kRound, "[NT_Round]"},
    {Cmd::kStopAllPulls, "[NT_all_stopPull]"},
    {Cmd::kAnchorSet, "[NT_all_anchorId]"},
    {Cmd::kAnchorCleared, "[NT_all_no_anchorId]"},
    {Cmd::kAnalyticsOff, "[ANALYTICS_OFF]"},
    {Cmd::kAnalyticsOn, "[ANALYTICS_ON]"},
    {Cmd::kExceptionLogOn, "[SCMD_EXCEPTIONLOG]"},
    {Cmd::kExceptionLogOff, "[SCMD_EXCEPTIONLOG_OFF]"},
    {Cmd::kExceptionLogSend, "[SCMD_EXCEPTIONLOG_SEND]"},
    {Cmd::kMergeToPlayer, "[SCMD_MERGECHANGE2PLAYER]"},
    {Cmd::kMergeToAnchor, "[SCMD_MERGECHANGE2ANCHOR]"},
};

// The comma expression runs SetDefault while the library's static objects are initialised and then
// yields true. IsServerSender passes the same default again, so its reading does not depend on
// this having run.
const bool kSendersRegistered =
    (VKLIVE_COMMON::Settings().SetDefault(kSettingServerSenders, kDefaultServerSenders), true);

const char* CmdName(int cmd) {
    for (const auto& entry : kCmdNames) {
        if (static_cast<int>(entry.cmd) == cmd) {
            return entry.name;
        }
    }
    return "";
}

// The record the command table gives for a command; null for commands consumed without a call.
std::unique_ptr<IMLiveSysMsg> MakeRecord(int cmd) {
    // The enum has int as its fixed underlying type, so casting a number that names no command is
    // well defined; it matches no case and ends at the last return. With no default label, a
    // compiler can warn when a new command is left out here.
    switch (static_cast<Cmd>(cmd)) {
        case Cmd::kPushStart:
            return std::make_unique<LiveSysMsgPushStart>(cmd);
        case Cmd::kPushEnd:
            return std::make_unique<LiveSysMsgPushEndPause>(cmd);
        case Cmd::kRoomEnter:
        case Cmd::kRoomLeave:
            return std::make_unique<LiveSysMsgRoom>(cmd);
        case Cmd::kJoinLiveRequest:
        case Cmd::kStopPlay:
        case Cmd::kJoinLiveAgree:
        case Cmd::kStopAllPulls:
        case Cmd::kExceptionLogSend:
        case Cmd::kAnalyticsOn:
        case Cmd::kAnalyticsOff:
        case Cmd::kExceptionLogOn:
        case Cmd::kExceptionLogOff:
            return std::make_unique<IMLiveSysMsg>(cmd);
        case Cmd::kJoinLiveAnswer:
            // The zeros and empty texts given to the join constructors are only starting values;
            // ParseSysMsg calls parse on the record before anyone reads it.
            return std::make_unique<LiveSysMsgJoinLive>(cmd, 0);
        case Cmd::kJoinEnd:
            return std::make_unique<LiveSysMsgJoinEnd>(cmd, 0, 0, "");
        case Cmd::kJoinRequest:
        case Cmd::kJoinInvite:
            return std::make_unique<LiveSysMsgJoin>(cmd, 0, "", "");
        case Cmd::kJoinRequestResult:
        case Cmd::kJoinInviteResult:
            return std::make_unique<LiveSysMsgJoinResult>(cmd, 0, "", 0);
        case Cmd::kRoomDestroy:
            return std::make_unique<LiveSysMsgDistoryRoom>(cmd);
        case Cmd::kPushBreak:
        case Cmd::kPushResume:
            return std::make_unique<LiveSysMsgStreamBreak>(cmd);
        case Cmd::kStopPush:
            return std::make_unique<LiveSysMsgStopPush>(cmd);
        case Cmd::kRound:
            return std::make_unique<LiveSysMsgRound>(cmd);
        case Cmd::kAnchorSet:
        case Cmd::kAnchorCleared:
            return std::make_unique<LiveSysMsgAnchor>(cmd);
        case Cmd::kMonitor:
            return std::make_unique<LiveSysMsgMonitor>(cmd);
        case Cmd::kMergeToAnchor:
        case Cmd::kMergeToPlayer:
            return std::make_unique<LiveSysMsgMergeCMD>(cmd);
        case Cmd::kCustom:
            return std::make_unique<LiveSysMsgCustomCMD>(cmd);
        case Cmd::kSwitchCamera:
        case Cmd::kCameraOnOff:
        case Cmd::kMicOnOff:
            // Null makes ParseSysMsg consume the message silently, just as it does for an unknown
            // number. The caller does not see it as an ordinary custom message.
            return nullptr;
    }
    return nullptr;
}

// The groups of senders a command may come from; RuleOf picks one and senderAllowed judges the raw
// sender id by it.
enum class SenderRule { kPlatform, kAnchorSide, kJoinEnd, kAnyone };

SenderRule RuleOf(int cmd) {
    switch (static_cast<Cmd>(cmd)) {
        case Cmd::kJoinLiveAnswer:
        case Cmd::kJoinRequestResult:
        case Cmd::kJoinInvite:
        case Cmd::kJoinLiveAgree:
            return SenderRule::kAnchorSide;
        case Cmd::kJoinEnd:
            return SenderRule::kJoinEnd;
        case Cmd::kJoinLiveRequest:
        case Cmd::kJoinRequest:
        case Cmd::kJoinInviteResult:
            return SenderRule::kAnyone;
        default:
            // The strictest rule is the default. A command added to the enum but not listed here
            // is accepted from server senders only, so forgetting it refuses members rather than
            // letting them in.
            return SenderRule::kPlatform;
    }
}

// Whether `sender` is one of the comma-separated senders of the setting (blanks around each entry ignored).
bool IsServerSender(const std::string& sender) {
    const std::string list = VKLIVE_COMMON::Settings().Get(kSettingServerSenders, kDefaultServerSenders);
    size_t start = 0;
    // Walks the list entry by entry. For "administrator, ops" the first pass has start 0 and end
    // 13 and compares characters 0 to 12. The second has start 14 and end 18, and trimming leaves
    // 15 to 17, "ops". Then start is 19, beyond the size of 18, and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        // Both searches run over the whole list, not just this entry, so for a blank entry they
        // can land in a neighbour. In "a, ,b" the blank entry has end 3 but first 4; the test
        // first < end rejects it.
        const size_t first = list.find_first_not_of(" \t", start);
        const size_t last = list.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
        // The trimmed entry must equal the whole sender id, including case; a sender that merely
        // begins with an entry does not match. An empty sender never matches.
        if (first != std::string::npos && first < end && last != std::string::npos && last >= first &&
            list.compare(first, last - first + 1, sender) == 0 && !sender.empty()) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Reads a fixed array without relying on a terminator: the length stops at the capacity if no zero
// byte is found.
std::string Bounded(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

IMManager::ReceiverCall::ReceiverCall(const IMManager& manager) : manager_(manager) {
    // The receiver is read and the call recorded under the same lock setIMCallback holds for its
    // exchange. So either the call is in the list before the exchange and is waited for, or it
    // gets the new receiver. Reading outside the lock would leave a gap in which the old receiver
    // could be deleted.
    std::lock_guard<std::mutex> lock(manager_.callsMutex_);
    receiver_ = manager_.callback_.load();
    if (receiver_ != nullptr) {
        manager_.calls_.push_back(RunningCall{receiver_, std::this_thread::get_id()});
    }
}

IMManager::ReceiverCall::~ReceiverCall() {
    if (receiver_ == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(manager_.callsMutex_);
        const std::thread::id self = std::this_thread::get_id();
        // Nested calls on one thread leave equal entries, for example when OnJoin holds one and
        // HandleError takes another. Removing whichever is found first is enough, since only their
        // number matters.
        auto it = std::find_if(manager_.calls_.begin(), manager_.calls_.end(),
                               [&](const RunningCall& c) { return c.receiver == receiver_ && c.thread == self; });
        if (it != manager_.calls_.end()) {
            manager_.calls_.erase(it);
        }
    }
    // Wakes setIMCallback, which then looks through the list again; it goes on only when no entry
    // for the old receiver is left.
    manager_.callsEnded_.NotifyAll();
}

// Naming the constant here counts as a use of it; it has no other effect.
IMManager::IMManager() { (void)kSendersRegistered; }

IMManager::~IMManager() { ONAIR_LOGI("~IMMgr %p", static_cast<void*>(this)); }

IMManager* IMManager::getInstance() {
    // Made on first use: static objects of other files may ask for the manager before this library's own are made.
    static IMManager* const manager = MakeInstance();
    return manager;
}

int IMManager::init(const InitParams& params) {
    // Forwards to the virtual init. The pointers come from the texts in params and are valid for
    // the length of this call only.
    return init(params.appId.c_str(), "", nullptr, nullptr, nullptr, nullptr, params.logDir.c_str(),
                params.prefix.c_str());
}

void IMManager::setIMCallback(IMCallback* callback) {
    IMManager* self = getInstance();
    if (self == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> lock(self->callsMutex_);
    // From here on new ReceiverCalls take the new receiver, so the number of calls into the old
    // one can only fall while this waits.
    IMCallback* old = self->callback_.exchange(callback);
    ONAIR_LOGI("set im cb:(%p -> %p)", static_cast<void*>(old), static_cast<void*>(callback));
    if (old == nullptr || old == callback) {
        return;
    }
    // A receiver that replaces itself from inside one of its calls cannot wait for that call (nor, without risking a
    // cycle, for another thread's).
    const std::thread::id me = std::this_thread::get_id();
    const auto& calls = self->calls_;
    if (std::any_of(calls.begin(), calls.end(), [&](const RunningCall& c) { return c.thread == me; })) {
        return;
    }
    // The wait gives up callsMutex_ while it sleeps, which lets the destructors of ReceiverCall
    // remove their entries. Calls into other receivers do not hold it up.
    self->callsEnded_.Wait(lock, [&] {
        return std::none_of(calls.begin(), calls.end(), [&](const RunningCall& c) { return c.receiver == old; });
    });
}

void IMManager::setAnchorCheck(AnchorCheck check) {
    std::shared_ptr<const AnchorCheck> next;
    if (check) {
        // An empty function is stored as a null pointer, which senderAllowed reads as nobody being
        // room staff. The shared pointer lets a check that is running outlive its replacement.
        next = std::make_shared<const AnchorCheck>(std::move(check));
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    anchorCheck_ = std::move(next);
}

int32_t IMManager::entryTime() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return entryTime_;
}

void IMManager::setEntryTime(int32_t seconds) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    entryTime_ = seconds;
}

std::string IMManager::businessPrefix() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return prefix_;
}

void IMManager::setBusinessPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    prefix_ = prefix;
}

int IMManager::getStreamType(IMLiveStreamType type) {
    // Kinds 1 to 7 give n * 1000 + 1, for example 3 gives 3001, but kind 8 gives 9001, so the
    // result cannot be computed by one formula. A value outside the enum gives 0.
    switch (type) {
        case IM_LIVE_STREAM_1:
            return 1001;
        case IM_LIVE_STREAM_2:
            return 2001;
        case IM_LIVE_STREAM_3:
            return 3001;
        case IM_LIVE_STREAM_4:
            return 4001;
        case IM_LIVE_STREAM_5:
            return 5001;
        case IM_LIVE_STREAM_6:
            return 6001;
        case IM_LIVE_STREAM_7:
            return 7001;
        case IM_LIVE_STREAM_8:
            return 9001;
    }
    return 0;
}

void IMManager::GenSysMsg(IMCustomMsg& out, const IMLiveSysMsg* record) {
    static_assert(sizeof(kLiveCmdDesc) <= sizeof(out.desc));
    // The size includes the terminator. The description is written even if the data is not, so
    // callers must look at the data to learn whether a record was written.
    memcpy(out.desc, kLiveCmdDesc, sizeof(kLiveCmdDesc));
    VKLIVE_COMMON::JsonPtr obj(json_object());
    // Leaves the data untouched for a null record; sendSysMsg zeroes the buffer first and takes
    // empty data as nothing to send.
    if (!obj || record == nullptr) {
        return;
    }
    record->write(obj.get());
    const std::string text = VKLIVE_COMMON::JsonDumpCompact(obj.get());
    if (text.size() > kMaxDataBytes) {
        ONAIR_LOGE("IM gen sys msg. record too long(%zu > %zu) cmd:%d, not sent", text.size(), kMaxDataBytes,
                   record->cmd);
        return;
    }
    // Copies the terminator too: a text of 8191 bytes fills the array exactly.
    memcpy(out.data, text.c_str(), text.size() + 1);
}

std::string IMManager::memberId(const std::string& rawSender) const {
    const std::string prefix = businessPrefix();
    // With prefix "77", "77anna" gives "anna", while "anna" and the bare "77" both give an empty
    // text. TXIM::StripPrefix differs: it returns "anna" unchanged, so it cannot be used to decide
    // who is a member.
    if (prefix.empty() || rawSender.size() <= prefix.size() || rawSender.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    return rawSender.substr(prefix.size());
}

bool IMManager::senderAllowed(int cmd, const IMLiveSysMsg* record, const std::string& rawSender) const {
    const std::string member = memberId(rawSender);
    // Run only by the rules that need it. The check is copied under the lock and called after it
    // is released, so it may itself use methods that take stateMutex_, and a concurrent
    // setAnchorCheck cannot destroy it midway.
    auto isRoomStaff = [&] {
        std::shared_ptr<const AnchorCheck> check;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            check = anchorCheck_;
        }
        return !member.empty() && check && (*check)(member);
    };
    switch (RuleOf(cmd)) {
        case SenderRule::kAnyone:
            return true;
        case SenderRule::kAnchorSide:
            return isRoomStaff();
        case SenderRule::kJoinEnd: {
            const auto* end = dynamic_cast<const LiveSysMsgJoinEnd*>(record);
            // The user named in the record may end their own join; for anyone else the anchor
            // check decides.
            return (end != nullptr && !member.empty() && end->uid == member) || isRoomStaff();
        }
        case SenderRule::kPlatform:
            return IsServerSender(rawSender);
    }
    return false;
}

bool IMManager::ParseSysMsg(const IMSender& sender, const IMCustomMsg& message, const std::string& rawSenderId) {
    const std::string desc = Bounded(message.desc, sizeof(message.desc));
    // False leaves the message to the caller as an ordinary custom one. From the JSON object check
    // on, the answer is true even when the message is dropped, so a refused command does not
    // reappear as a custom message.
    if (desc != kLiveCmdDesc) {
        return false;
    }
    if (entryTime() == 0) {
        ONAIR_LOGE("IM parse sys msg. [FILTER]not start");
        return false;
    }
    const std::string data = Bounded(message.data, sizeof(message.data));
    VKLIVE_COMMON::JsonPtr root = VKLIVE_COMMON::JsonLoad(data);
    if (!root) {
        ONAIR_LOGE("IM parse sys msg. [FILTER]data format not support(no js)");
        return false;
    }
    // Held to the end of the method, so the receiver cannot be replaced and deleted between the
    // checks and the call.
    ReceiverCall cb(*this);
    if (!cb || !json_is_object(root.get())) {
        ONAIR_LOGE("IM parse sys msg. [FILTER]data format error(no object) imCb:%d", cb ? 1 : 0);
        return true;
    }
    // A command number beyond 32 bits names no command (it is never cut down to one).
    const int cmd = VKLIVE_COMMON::JsonGetIntInRange(root.get(), "cmd", -1);
    std::unique_ptr<IMLiveSysMsg> record = MakeRecord(cmd);
    const std::string userName = Bounded(sender.userName, sizeof(sender.userName));
    if (cmd != static_cast<int>(Cmd::kCustom)) {
        ONAIR_LOGD("IM parse sys msg. c:%d(%s) %u/'%s'(%s) msg:'%s'/'%s'", cmd, CmdName(cmd), sender.serverTime,
                   rawSenderId.c_str(), userName.c_str(), data.c_str(), desc.c_str());
    }
    if (!record) {
        return true;
    }
    // Parsing comes before the sender check because the rule for join end reads the uid out of the
    // parsed record.
    if (!record->parse(root.get())) {
        ONAIR_LOGW("IM parse sys msg. [REFUSED] c:%d(%s) from '%s': a value does not fit its field", cmd, CmdName(cmd),
                   rawSenderId.c_str());
        return true;
    }
    if (!senderAllowed(cmd, record.get(), rawSenderId)) {
        ONAIR_LOGW("IM parse sys msg. [REFUSED] c:%d(%s) from '%s': sender may not send this command", cmd,
                   CmdName(cmd), rawSenderId.c_str());
        return true;
    }
    // The record belongs to this method and is destroyed on return, so the receiver may use the
    // pointer only during the call.
    cb->onSysMsg(sender, record.get());
    return true;
}
