// The room engine's join-live handshake: requests, invitations, their answers and the join's end, each sent to the
// room's IM group as one live system message.
#include <cstdint>
#include <string>

#include "libVKLive/impl/CVKLive.h"
#include "libim/IMLiveSysMsg.h"
#include "util/OnairLog.h"
#include "win/Clock.h"

namespace VKLIVE_COMMON {
namespace {

using namespace NS_VelkanliveSdk;

// A sequence number: the wall clock's whole seconds, cut to 32 bits.
uint32_t NowSeconds() { return static_cast<uint32_t>(win::WallMs() / 1000); }

// Keeps a null user id from reaching the %s of the log and the message records, which get an empty
// text instead.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// Returns the sequence number sent in the message, so the caller can match a later answer to it. A
// clock of 1700000000999 ms gives 1700000000, and two requests within the same second share one
// number.
int CVKLive::requestJoin() {
    const uint32_t seq = NowSeconds();
    // One snapshot serves both the log line and the message, so the group and user id logged are
    // the ones used for sending.
    const RoomSnapshot room = roomSnapshot();
    ONAIR_LOGI("join.requestJoin seq:%u rId:%s uId:%s anchorId:%s", seq, room.roomId.c_str(), room.userId.c_str(),
               room.anchorId.c_str());
    // The second id is the user who would join: the local user here, the invited one in invite.
    const LiveSysMsgJoin record(static_cast<int>(IMRoomCommand::kJoinRequest), seq, m_pBusiness->getRoom().masterId,
                                room.userId);
    m_pIMManager->sendGroupSysMsg(room.roomId, &record, 1, 0);
    // From 2147483648 on, the number turns negative as an int. The cast back to unsigned in
    // rspJoin and rspInvite restores the same 32 bits.
    return static_cast<int>(seq);
}

// The sequence must be the one carried by the request being answered; it is neither checked nor
// replaced by a new one here.
void CVKLive::rspJoin(int sequence, const char* userId, int result) {
    const uint32_t seq = static_cast<uint32_t>(sequence);
    const RoomSnapshot room = roomSnapshot();
    ONAIR_LOGI("join.rspJoin seq:%u rId:%s uId:%s anchorId:%s uIdReq:%s rst:%d", seq, room.roomId.c_str(),
               room.userId.c_str(), room.anchorId.c_str(), Text(userId), result);
    const LiveSysMsgJoinResult record(static_cast<int>(IMRoomCommand::kJoinRequestResult), seq, Text(userId), result);
    m_pIMManager->sendGroupSysMsg(room.roomId, &record, 1, 0);
}

int CVKLive::invite(const char* userId) {
    const uint32_t seq = NowSeconds();
    const RoomSnapshot room = roomSnapshot();
    ONAIR_LOGI("join.invite seq:%u rId:%s uId:%s anchorId:%s uIdInvite:%s", seq, room.roomId.c_str(),
               room.userId.c_str(), room.anchorId.c_str(), Text(userId));
    // The ids stand the other way round from requestJoin as seen by the sender: the local user
    // comes first.
    const LiveSysMsgJoin record(static_cast<int>(IMRoomCommand::kJoinInvite), seq, room.userId, Text(userId));
    m_pIMManager->sendGroupSysMsg(room.roomId, &record, 1, 0);
    return static_cast<int>(seq);
}

void CVKLive::rspInvite(int sequence, const char* userId, int result) {
    const uint32_t seq = static_cast<uint32_t>(sequence);
    const RoomSnapshot room = roomSnapshot();
    ONAIR_LOGI("join.rspInvite seq:%u rId:%s uId:%s anchorId:%s uIdInvite:%s rst:%d", seq, room.roomId.c_str(),
               room.userId.c_str(), room.anchorId.c_str(), Text(userId), result);
    // Only the command tells this record from the one rspJoin sends. The local user's id goes to
    // the log but not into the record.
    const LiveSysMsgJoinResult record(static_cast<int>(IMRoomCommand::kJoinInviteResult), seq, Text(userId), result);
    m_pIMManager->sendGroupSysMsg(room.roomId, &record, 1, 0);
}

// The end carries the current time both as "seq" and as "tt".
void CVKLive::endJoin(const char* userId) {
    // One clock reading fills both fields, so they cannot differ. Nothing is returned, so the
    // caller never learns this number.
    const uint32_t seq = NowSeconds();
    const RoomSnapshot room = roomSnapshot();
    ONAIR_LOGI("join.endJoin seq:%u rId:%s uId:%s anchorId:%s uIdEnd:%s", seq, room.roomId.c_str(), room.userId.c_str(),
               room.anchorId.c_str(), Text(userId));
    const LiveSysMsgJoinEnd record(static_cast<int>(IMRoomCommand::kJoinEnd), seq, seq, Text(userId));
    m_pIMManager->sendGroupSysMsg(room.roomId, &record, 1, 0);
}

}  // namespace VKLIVE_COMMON
