// Live system messages: the room's IM commands (push start and stop, stream breaks, anchor changes, join-live,
// merge-type changes, monitoring) as records, read from and written to their JSON wire form.
//
// A record's parse reads "vs" into the version and then its own keys; a key that is missing or of another JSON type
// gives the field's default. An integer member beyond its field's range (32 bits, signed; "seq" and "tt" unsigned)
// fails the parse: the IM manager drops such a message rather than act on a value cut down to fit. Only the join
// records write keys beyond "cmd" and "vs"; a text that is not valid UTF-8 is left out of the written object.
//
// Threads: plain values; records made on receipt are owned by the IM manager and live for one receiver call.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/OnairExport.h"
#include "libVkLiveSdk/PushStreamInfo.h"
#include "libim/IMRoomCommand.h"

// Base record: command number (IMRoomCommand) and version ("vs"); kJoinLiveRequest, kStopPlay, kJoinLiveAgree,
// kStopAllPulls and the exception-log and analytics commands arrive as this record.
class ONAIR_EXPORT IMLiveSysMsg {
public:
    explicit IMLiveSysMsg(int cmd) : cmd(cmd), version(1) {}
    // Reads "vs" (-1 when absent or not an integer); false for a null object or an integer member beyond its range.
    // The command comes from the constructor.
    virtual bool parse(const json_t* obj);
    // Writes "cmd" and "vs"; false for a null object.
    virtual bool write(json_t* obj) const;
    // "cmd:%d ver:%d".
    virtual std::string describe() const;
    virtual ~IMLiveSysMsg() = default;

    int cmd;
    int version;
};

namespace NS_VelkanliveSdk {

// kPushStart: a stream started; the stream object is the message itself.
class ONAIR_EXPORT LiveSysMsgPushStart : public IMLiveSysMsg {
public:
    explicit LiveSysMsgPushStart(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;  // answers the stream reader's result
    PushStreamInfo stream;
};

// kPushBreak and kPushResume: a stream broke or resumed.
class ONAIR_EXPORT LiveSysMsgStreamBreak : public IMLiveSysMsg {
public:
    explicit LiveSysMsgStreamBreak(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;
    std::string streamName;  // "sn"
    std::string streamId;    // "sid" read as an integer (-1 when absent) and held as decimal text
};

// kPushEnd: a push ended or paused.
class ONAIR_EXPORT LiveSysMsgPushEndPause : public LiveSysMsgStreamBreak {
public:
    explicit LiveSysMsgPushEndPause(int cmd) : LiveSysMsgStreamBreak(cmd) {}
    bool parse(const json_t* obj) override;
    int streamType = -1;         // "st"
    int streamState = -1;        // "ss"
    int streamIdNum = -1;        // "sid"
    std::string streamNameText;  // "sn"
    std::string pusherUid;       // "uid"
    int action = -1;             // "ac"
    int pusherMid = -1;          // "ms"
};

// kRoomEnter and kRoomLeave: a user entered or left the room.
class ONAIR_EXPORT LiveSysMsgRoom : public IMLiveSysMsg {
public:
    explicit LiveSysMsgRoom(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;
    std::string uid;  // "uid"
};

// kRoomDestroy: the room was destroyed.
class ONAIR_EXPORT LiveSysMsgDistoryRoom : public IMLiveSysMsg {
public:
    explicit LiveSysMsgDistoryRoom(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;
    std::string rs;  // "rs"
};

// kStopPush: the platform stops a push.
class ONAIR_EXPORT LiveSysMsgStopPush : public IMLiveSysMsg {
public:
    explicit LiveSysMsgStopPush(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;
    int r = -1;  // "r"
    int c = -1;  // "c"
};

// kRound: the round (anchor order) changed.
class ONAIR_EXPORT LiveSysMsgRound : public IMLiveSysMsg {
public:
    explicit LiveSysMsgRound(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;
    std::vector<std::string> mids;  // "mids": the string items, in order
    std::string sid;                // "sid"
};

// kAnchorSet and kAnchorCleared: the anchor was set or cleared.
class ONAIR_EXPORT LiveSysMsgAnchor : public IMLiveSysMsg {
public:
    explicit LiveSysMsgAnchor(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;
    std::string mid;  // "mid"
};

// kMonitor: audience monitoring starts, pushing to an address.
class ONAIR_EXPORT LiveSysMsgMonitor : public IMLiveSysMsg {
public:
    explicit LiveSysMsgMonitor(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;
    std::string pushUrl;  // "pushUrl"
};

// kMergeToAnchor and kMergeToPlayer: the room's merge type changes.
class ONAIR_EXPORT LiveSysMsgMergeCMD : public IMLiveSysMsg {
public:
    explicit LiveSysMsgMergeCMD(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;  // false for a null object or a value beyond 32 bits (fields stay -1)
    int64_t ts = -1;                         // "ts" read as a 32-bit integer and widened
    int spf = -1;                            // merge type switched from
    int tpf = -1;                            // merge type switched to
};

// kJoinLiveAnswer: the anchor's answer to a join-live request.
class ONAIR_EXPORT LiveSysMsgJoinLive : public IMLiveSysMsg {
public:
    LiveSysMsgJoinLive(int cmd, int answer = 0) : IMLiveSysMsg(cmd), answer(answer) {}
    bool parse(const json_t* obj) override;
    bool write(json_t* obj) const override;
    int answer;  // "a"
};

// kJoinRequest and kJoinInvite.
class ONAIR_EXPORT LiveSysMsgJoin : public IMLiveSysMsg {
public:
    LiveSysMsgJoin(int cmd, uint32_t seq = 0, std::string mid = {}, std::string uid = {})
        : IMLiveSysMsg(cmd), seq(seq), mid(std::move(mid)), uid(std::move(uid)) {}
    bool parse(const json_t* obj) override;
    bool write(json_t* obj) const override;
    std::string describe() const override;
    uint32_t seq;     // "seq"
    std::string mid;  // "mid"
    std::string uid;  // "uid"
};

// kJoinEnd: join-live ended.
class ONAIR_EXPORT LiveSysMsgJoinEnd : public IMLiveSysMsg {
public:
    LiveSysMsgJoinEnd(int cmd, uint32_t seq = 0, uint32_t time = 0, std::string uid = {})
        : IMLiveSysMsg(cmd), seq(seq), time(time), uid(std::move(uid)) {}
    bool parse(const json_t* obj) override;
    bool write(json_t* obj) const override;
    std::string describe() const override;
    uint32_t seq;     // "seq"
    uint32_t time;    // "tt"
    std::string uid;  // "uid"
};

// kJoinRequestResult and kJoinInviteResult.
class ONAIR_EXPORT LiveSysMsgJoinResult : public IMLiveSysMsg {
public:
    LiveSysMsgJoinResult(int cmd, uint32_t seq = 0, std::string uid = {}, int result = 0)
        : IMLiveSysMsg(cmd), seq(seq), result(result), uid(std::move(uid)) {}
    bool parse(const json_t* obj) override;
    bool write(json_t* obj) const override;
    std::string describe() const override;
    uint32_t seq;     // "seq"
    int result;       // "a"
    std::string uid;  // "uid"
};

// kCustom: a custom command whose number follows the system's marker inside "custom_cmd".
class ONAIR_EXPORT LiveSysMsgCustomCMD : public IMLiveSysMsg {
public:
    explicit LiveSysMsgCustomCMD(int cmd) : IMLiveSysMsg(cmd) {}
    bool parse(const json_t* obj) override;  // true for a null object, reading nothing
    uint32_t customCmd = 0;

    // The marker every sender and receiver of the system uses (setting "im.customCmdMarker", 72 printable
    // characters by default).
    static std::string marker();
    // The text a sender puts under "custom_cmd" for `number`.
    static std::string markedText(uint32_t number);
};

}  // namespace NS_VelkanliveSdk
