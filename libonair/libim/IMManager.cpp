// The IM manager's shared part: the receiver, the group entry time, and the conversion of live system messages
// between records and custom IM elements, with the check of who may send which command.
#include "libim/IMManager.h"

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

constexpr char kLiveCmdDesc[] = "VKIM_LIVE_CMD_DESC";
constexpr char kSettingServerSenders[] = "im.serverSenders";
constexpr char kDefaultServerSenders[] = "administrator";
constexpr size_t kMaxDataBytes = sizeof(IMCustomMsg::data) - 1;

// Names of the commands, in the table's fixed order.
constexpr struct {
    int cmd;
    const char* name;
} kCmdNames[] = {
    {1, "[PushStart]"},
    {2, "[PushEnd]"},
    {4, "[RoomLeave]"},
    {3, "[RoomEnter]"},
    {5, "[Switch_camera]"},
    {6, "[on_off_camera]"},
    {7, "[on_off_mic]"},
    {8, "[Req_join_live]"},
    {108, "[Rsp_join_argee]"},
    {9, "[C2C_Rsp_join_result]"},
    {201, "[NT_Monitor]"},
    {101, "[RoomDestroy]"},
    {102, "[Push_Break]"},
    {103, "[Push_Resume]"},
    {106, "[NT_Push_STOP]"},
    {107, "[NT_PLAY_STOP]"},
    {109, "[NT_Round]"},
    {110, "[NT_all_stopPull]"},
    {111, "[NT_all_anchorId]"},
    {112, "[NT_all_no_anchorId]"},
    {9995, "[ANALYTICS_OFF]"},
    {9994, "[ANALYTICS_ON]"},
    {9996, "[SCMD_EXCEPTIONLOG]"},
    {9997, "[SCMD_EXCEPTIONLOG_OFF]"},
    {9993, "[SCMD_EXCEPTIONLOG_SEND]"},
    {301, "[SCMD_MERGECHANGE2PLAYER]"},
    {300, "[SCMD_MERGECHANGE2ANCHOR]"},
};

const bool kSendersRegistered =
    (VKLIVE_COMMON::Settings().SetDefault(kSettingServerSenders, kDefaultServerSenders), true);

const char* CmdName(int cmd) {
    for (const auto& entry : kCmdNames) {
        if (entry.cmd == cmd) {
            return entry.name;
        }
    }
    return "";
}

// The record the command table gives for a command; null for commands consumed without a call.
std::unique_ptr<IMLiveSysMsg> MakeRecord(int cmd) {
    switch (cmd) {
        case 1:
            return std::make_unique<LiveSysMsgPushStart>(cmd);
        case 2:
            return std::make_unique<LiveSysMsgPushEndPause>(cmd);
        case 3:
        case 4:
            return std::make_unique<LiveSysMsgRoom>(cmd);
        case 8:
        case 107:
        case 108:
        case 110:
        case 9993:
        case 9994:
        case 9995:
        case 9996:
        case 9997:
            return std::make_unique<IMLiveSysMsg>(cmd);
        case 9:
            return std::make_unique<LiveSysMsgJoinLive>(cmd, 0);
        case 21:
            return std::make_unique<LiveSysMsgJoinEnd>(cmd, 0, 0, "");
        case 22:
        case 24:
            return std::make_unique<LiveSysMsgJoin>(cmd, 0, "", "");
        case 23:
        case 25:
            return std::make_unique<LiveSysMsgJoinResult>(cmd, 0, "", 0);
        case 101:
            return std::make_unique<LiveSysMsgDistoryRoom>(cmd);
        case 102:
        case 103:
            return std::make_unique<LiveSysMsgStreamBreak>(cmd);
        case 106:
            return std::make_unique<LiveSysMsgStopPush>(cmd);
        case 109:
            return std::make_unique<LiveSysMsgRound>(cmd);
        case 111:
        case 112:
            return std::make_unique<LiveSysMsgAnchor>(cmd);
        case 201:
            return std::make_unique<LiveSysMsgMonitor>(cmd);
        case 300:
        case 301:
            return std::make_unique<LiveSysMsgMergeCMD>(cmd);
        case 79901:
            return std::make_unique<LiveSysMsgCustomCMD>(cmd);
        default:
            return nullptr;
    }
}

enum class SenderRule { kPlatform, kAnchorSide, kJoinEnd, kAnyone };

SenderRule RuleOf(int cmd) {
    switch (cmd) {
        case 9:
        case 23:
        case 24:
        case 108:
            return SenderRule::kAnchorSide;
        case 21:
            return SenderRule::kJoinEnd;
        case 8:
        case 22:
        case 25:
            return SenderRule::kAnyone;
        default:
            return SenderRule::kPlatform;
    }
}

// Whether `sender` is one of the comma-separated senders of the setting (blanks around each entry ignored).
bool IsServerSender(const std::string& sender) {
    const std::string list = VKLIVE_COMMON::Settings().Get(kSettingServerSenders, kDefaultServerSenders);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const size_t first = list.find_first_not_of(" \t", start);
        const size_t last = list.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
        if (first != std::string::npos && first < end && last != std::string::npos && last >= first &&
            list.compare(first, last - first + 1, sender) == 0 && !sender.empty()) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string Bounded(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

IMManager::IMManager() { (void)kSendersRegistered; }

IMManager::~IMManager() { ONAIR_LOGI("~IMMgr %p", static_cast<void*>(this)); }

IMManager* IMManager::getInstance() { return instance; }

void IMManager::setIMCallback(IMCallback* callback) {
    IMManager* self = instance;
    if (self == nullptr) {
        return;
    }
    IMCallback* old = self->callback_.exchange(callback);
    ONAIR_LOGI("set im cb:(%p -> %p)", static_cast<void*>(old), static_cast<void*>(callback));
}

void IMManager::setAnchorCheck(AnchorCheck check) {
    std::shared_ptr<const AnchorCheck> next;
    if (check) {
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

int IMManager::getStreamType(IMLiveStreamType type) {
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
    memcpy(out.desc, kLiveCmdDesc, sizeof(kLiveCmdDesc));
    VKLIVE_COMMON::JsonPtr obj(json_object());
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
    memcpy(out.data, text.c_str(), text.size() + 1);
}

bool IMManager::ParseSysMsg(const IMSender& sender, const IMCustomMsg& message) {
    return ParseSysMsg(sender, message, Bounded(sender.userId, sizeof(sender.userId)));
}

bool IMManager::senderAllowed(int cmd, const IMLiveSysMsg* record, const std::string& sender) const {
    auto isRoomStaff = [&] {
        std::shared_ptr<const AnchorCheck> check;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            check = anchorCheck_;
        }
        return check && (*check)(sender);
    };
    switch (RuleOf(cmd)) {
        case SenderRule::kAnyone:
            return true;
        case SenderRule::kAnchorSide:
            return isRoomStaff();
        case SenderRule::kJoinEnd: {
            const auto* end = dynamic_cast<const LiveSysMsgJoinEnd*>(record);
            return (end != nullptr && !sender.empty() && end->uid == sender) || isRoomStaff();
        }
        case SenderRule::kPlatform:
            return IsServerSender(sender);
    }
    return false;
}

bool IMManager::ParseSysMsg(const IMSender& sender, const IMCustomMsg& message, const std::string& fullSenderId) {
    const std::string desc = Bounded(message.desc, sizeof(message.desc));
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
    IMCallback* cb = callback();
    if (cb == nullptr || !json_is_object(root.get())) {
        ONAIR_LOGE("IM parse sys msg. [FILTER]data format error(no object) imCb:%d", cb != nullptr ? 1 : 0);
        return true;
    }
    const int cmd = VKLIVE_COMMON::JsonGetInt(root.get(), "cmd", -1);
    std::unique_ptr<IMLiveSysMsg> record = MakeRecord(cmd);
    const std::string userName = Bounded(sender.userName, sizeof(sender.userName));
    if (cmd != 79901) {
        ONAIR_LOGD("IM parse sys msg. c:%d(%s) %u/'%s'(%s) msg:'%s'/'%s'", cmd, CmdName(cmd), sender.serverTime,
                   fullSenderId.c_str(), userName.c_str(), data.c_str(), desc.c_str());
    }
    if (!record) {
        return true;
    }
    record->parse(root.get());
    if (!senderAllowed(cmd, record.get(), fullSenderId)) {
        ONAIR_LOGW("IM parse sys msg. [REFUSED] c:%d(%s) from '%s': sender may not send this command", cmd,
                   CmdName(cmd), fullSenderId.c_str());
        return true;
    }
    cb->onSysMsg(sender, record.get());
    return true;
}
