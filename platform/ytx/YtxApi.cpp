// The voice-meeting SDK's C functions: each is served by the process's own client of the hub.
#include "ytx/YtxApi.h"

#include "ytx/YtxHub.h"

namespace {

// Exports the SDK's C functions as plain forwards to the client that the hub singleton owns.
// Arguments go on unchanged and the client's return value comes straight back, so checks, tracing,
// locking and reports are all the client's work. No state is kept here, and the client is looked
// up anew on each call.
ytx::YtxClient& Client() { return ytx::YtxHub::Instance().Client(); }

}  // namespace

extern "C" {

// The odd spelling is part of the exported C symbol: correcting it would break programs that link
// by this name.
void SetGeneralCallBackFuction(const ECGeneralCallbacks* table) { Client().SetGeneralCallbacks(table); }
void SetChatRoomCallBackFuction(const ECChatRoomCallbacks* table) { Client().SetChatRoomCallbacks(table); }
void SetMeetingCallBackFuction(const ECMeetingCallbacks* table) { Client().SetMeetingCallbacks(table); }
int SetTraceFlagEX(int level, const char* path, int toConsole, int maxMegabytes, int toFile) {
    return Client().SetTraceFlag(level, path, toConsole, maxMegabytes, toFile);
}
int ECSDK_Initialize(void) { return Client().Initialize(); }
int SetInternalDNS(int enable, const char* dns, int port, int flag) {
    return Client().SetInternalDns(enable, dns, port, flag);
}
int SetServerEnvType(int env, const char* configPath) { return Client().SetServerEnvType(env, configPath); }
int ECSDK_UnInitialize(void) { return Client().UnInitialize(); }
int Login(const ECLoginInfo* info) { return Client().Login(info); }
int Logout(void) { return Client().Logout(); }
int JoinMeeting(int meetingType, const char* meetingId, const char* password) {
    return Client().JoinMeeting(meetingType, meetingId, password);
}
int ExitMeeting(const char* meetingId) { return Client().ExitMeeting(meetingId); }
// The client writes the match key before it checks anything, so a refused call has used up a key
// too. The caller holds the key before the report that carries it can run.
int QueryMeetingMembers(unsigned int* matchKey, int meetingType, const char* meetingId) {
    return Client().QueryMeetingMembers(matchKey, meetingType, meetingId);
}
int ytx_EnterChatroom(unsigned int* matchKey, const char* roomId, const char* nickName, const char* infoExt,
                      const char* password, int flag) {
    return Client().EnterChatRoom(matchKey, roomId, nickName, infoExt, password, flag);
}
int ytx_ExitChatroom(unsigned int* matchKey, const char* roomId, const char* infoExt, int flag) {
    return Client().ExitChatRoom(matchKey, roomId, infoExt, flag);
}
int ytx_SendChatRoomMessage(unsigned int* matchKey, int type, const char* content, const char* roomId,
                            const char* userData, int flag, const char* senderExtra) {
    return Client().SendChatRoomMessage(matchKey, type, content, roomId, userData, flag, senderExtra);
}
// The speaker and microphone calls answer through their return value alone; no callback follows
// them.
int SetSpeakerVolume(unsigned int volume) { return Client().SetSpeakerVolume(volume); }
int GetSpeakerVolume(unsigned int* volume) { return Client().GetSpeakerVolume(volume); }
int SetMute(int mute) { return Client().SetMute(mute); }
int GetMuteStatus(void) { return Client().GetMuteStatus(); }

}  // extern "C"
