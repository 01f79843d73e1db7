// The voice-meeting SDK's C API as the client calls it: set-up, login, group chat rooms, voice meetings and the
// speaker and microphone settings. Stands in for the closed voice-meeting SDK; every call is served by the process's
// own client of the hub of ytx/YtxHub.h (ytx/YtxClient.h), in process or at the loopback hub server. A meeting carries
// its members' sound (ytx/YtxVoice.h): the machine's default microphone, muted with SetMute, to every other member;
// theirs mixed on the machine's default sink at the speaker volume.
//
// Not provided: choosing the microphone or the speaker (the machine's defaults serve), echo cancellation, the
// configuration file of SetServerEnvType (its path is recorded, nothing is read), DNS (SetInternalDNS is recorded
// only), a console copy of the trace, chat-room member notices, message history and offline messages, meeting
// passwords and meeting types (recorded, not checked).
//
// Threads: every call is safe from any thread. Reports run on the SDK's one callback thread, in the order of the calls
// and events that caused them, never on the calling thread. A call that returns non-zero was refused: no report
// follows. Reasons: 200 means success; the others are in ytx/YtxCodes.h. Texts handed to a report live only while it
// runs.
#pragma once

extern "C" {

// Connection codes of the login report.
enum { kEcConnected = 0, kEcConnecting = 1, kEcNotConnected = 2 };
// Types of meeting messages.
enum { kEcMeetingMemberJoined = 301, kEcMeetingMemberLeft = 302 };

// The login report's state.
typedef struct _ECConnectState {
    int code;    // kEcConnected, kEcConnecting or kEcNotConnected
    int reason;  // 200, or why the client is not connected
} ECConnectState;

// A member entered or left a voice meeting.
typedef struct _ECVoiceMeetingMsg {
    int type;               // kEcMeetingMemberJoined or kEcMeetingMemberLeft
    const char* member;     // the member's account
    const char* meetingId;  // the meeting
    const char* note;       // the meeting's member count after the change, as decimal text ("" when not known)
} ECVoiceMeetingMsg;

// One member of a member query.
typedef struct _ECMeetingMemberInfo {
    const char* member;  // the member's account
} ECMeetingMemberInfo;

// A chat-room message received.
typedef struct _ECChatroomMsg {
    const char* content;
    const char* userData;
    const char* roomId;
    const char* sender;       // the sender's account
    const char* senderExtra;  // the text the sender added after its message (the send's last argument)
} ECChatroomMsg;

// What Login takes.
typedef struct _ECLoginInfo {
    int authType;  // recorded; every login is by app key and token
    const char* userName;
    const char* password;  // recorded only
    const char* appKey;
    const char* appToken;
    const char* reserved1;  // recorded only
    const char* reserved2;  // recorded only
} ECLoginInfo;

// The callback tables. A table is copied when it is set; a null slot is never called.
typedef struct _ECGeneralCallbacks {
    void (*onConnectState)(ECConnectState state);
    void (*onLogOut)(int reason);
} ECGeneralCallbacks;

typedef struct _ECChatRoomCallbacks {
    void (*onSendChatRoomMessage)(unsigned int matchKey, int reason, const char* roomId);
    void (*onEnterChatRoom)(unsigned int matchKey, int reason, const char* roomId);
    void (*onExitChatRoom)(unsigned int matchKey, int reason, const char* roomId);
    void (*onReceiveChatRoomMessage)(const ECChatroomMsg* message);
} ECChatRoomCallbacks;

typedef struct _ECMeetingCallbacks {
    void (*onReceiveVoiceMeetingMessage)(const ECVoiceMeetingMsg* message);
    void (*onJoinMeeting)(int reason, const char* meetingId);
    // `members` holds `count` entries (none when the reason is not 200).
    void (*onQueryMeetingMembers)(unsigned int matchKey, int reason, const char* meetingId, int count,
                                  const ECMeetingMemberInfo* members);
    void (*onExitMeeting)(const char* meetingId);
} ECMeetingCallbacks;

// ---- set-up; the tables may be set before ECSDK_Initialize (null: every slot empty) ----
void SetGeneralCallBackFuction(const ECGeneralCallbacks* table);
void SetChatRoomCallBackFuction(const ECChatRoomCallbacks* table);
void SetMeetingCallBackFuction(const ECMeetingCallbacks* table);
// Starts the SDK's trace file at `path` (toFile non-zero), started over when it would pass maxMegabytes (0: no
// limit). Every call is traced with its arguments, secrets masked. 0, or ytx::kErrInvalidParam for an empty path.
int SetTraceFlagEX(int level, const char* path, int toConsole, int maxMegabytes, int toFile);
int ECSDK_Initialize(void);
int SetInternalDNS(int enable, const char* dns, int port, int flag);
int SetServerEnvType(int env, const char* configPath);
// Leaves every chat room and meeting of the client, logs out, forgets the callback tables and halts the callback
// thread: no report runs once it has returned.
int ECSDK_UnInitialize(void);

// ---- calls; each needs ECSDK_Initialize, and all but Login a login (else a report with ytx::kErrNotLoggedIn) ----
// Reports connecting (1), then connected (0, 200) or not connected (2, reason).
int Login(const ECLoginInfo* info);
// Leaves every chat room and meeting of the client, then logs out; reports onLogOut.
int Logout(void);
// Reports onJoinMeeting; the other members get a 301 message.
int JoinMeeting(int meetingType, const char* meetingId, const char* password);
// Reports onExitMeeting and the client's own 302 message; the other members get a 302 message. An exit the cloud
// refuses is reported by nothing.
int ExitMeeting(const char* meetingId);
int QueryMeetingMembers(unsigned int* matchKey, int meetingType, const char* meetingId);
int ytx_EnterChatroom(unsigned int* matchKey, const char* roomId, const char* nickName, const char* infoExt,
                      const char* password, int flag);
int ytx_ExitChatroom(unsigned int* matchKey, const char* roomId, const char* infoExt, int flag);
// The other members of the room get the message; the sender hears only the send result.
int ytx_SendChatRoomMessage(unsigned int* matchKey, int type, const char* content, const char* roomId,
                            const char* userData, int flag, const char* senderExtra);

// ---- speaker and microphone (synchronous) ----
int SetSpeakerVolume(unsigned int volume);
// Writes the current volume; 0 when written.
int GetSpeakerVolume(unsigned int* volume);
// 1 mutes, 0 unmutes; 0 when accepted.
int SetMute(int mute);
// Non-zero while muted.
int GetMuteStatus(void);

}  // extern "C"
