// The IM SDK's C API as the media library calls it: initialisation, login, groups, conversations and messages.
// Stands in for the closed IM SDK; every call is served by the in-process hub of im/ImHub.h (its own client,
// im/ImClient.h).
//
// Not provided: profiles, friendships, message history, file/image/sound elements, conversation lists, signalling.
//
// Threads: every call is safe from any thread. Completions and notifications run on the SDK's one callback thread,
// in the order of the calls and events that caused them. A call that returns non-zero was refused: no completion
// follows. Completions carry (code, description, JSON text, user data); code 0 means success.
#pragma once

#include <cstdint>

// The envelope member the IM layer sets on a message the cloud made itself (group tips and reports, the server's
// broadcasts): true there, false on every member's message, whatever the sender wrote. Not part of the C API's enums.
inline constexpr char kTimKeyFromCloud[] = "message_from_cloud";

extern "C" {

// Conversation types.
enum { kTimConvC2C = 1, kTimConvGroup = 2 };
// Element types.
enum { kTimElemText = 0, kTimElemCustom = 3, kTimElemGroupTips = 5, kTimElemGroupReport = 8 };
// Tip types of group-tips elements sent by the hub.
enum { kTimGroupTipJoin = 1, kTimGroupTipQuit = 2 };
// States reported to the network-status listener.
enum { kTimNetConnected = 0, kTimNetDisconnected = 1, kTimNetConnecting = 2, kTimNetConnectFailed = 3 };

typedef void (*TIMCommCallback)(int32_t code, const char* desc, const char* json_params, const void* user_data);
typedef void (*TIMNetworkStatusListenerCallback)(int32_t status, int32_t code, const char* desc, const void* user_data);
typedef void (*TIMKickedOfflineCallback)(const void* user_data);
typedef void (*TIMUserSigExpiredCallback)(const void* user_data);
typedef void (*TIMGroupTipsEventCallback)(const char* json_group_tips, const void* user_data);
typedef void (*TIMRecvNewMsgCallback)(const char* json_msg_array, const void* user_data);

int TIMSetConfig(const char* json_config, TIMCommCallback cb, const void* user_data);
int TIMInit(uint64_t sdk_app_id, const char* json_sdk_config);
int TIMUninit();

void TIMSetNetworkStatusListenerCallback(TIMNetworkStatusListenerCallback cb, const void* user_data);
void TIMSetKickedOfflineCallback(TIMKickedOfflineCallback cb, const void* user_data);
void TIMSetUserSigExpiredCallback(TIMUserSigExpiredCallback cb, const void* user_data);
void TIMSetGroupTipsEventCallback(TIMGroupTipsEventCallback cb, const void* user_data);
void TIMAddRecvNewMsgCallback(TIMRecvNewMsgCallback cb, const void* user_data);

int TIMLogin(const char* user_id, const char* user_sig, TIMCommCallback cb, const void* user_data);
int TIMLogout(TIMCommCallback cb, const void* user_data);

int TIMGroupJoin(const char* group_id, const char* hello_msg, TIMCommCallback cb, const void* user_data);
int TIMGroupQuit(const char* group_id, TIMCommCallback cb, const void* user_data);

int TIMConvCreate(const char* conv_id, int conv_type, TIMCommCallback cb, const void* user_data);
int TIMConvDelete(const char* conv_id, int conv_type, TIMCommCallback cb, const void* user_data);
int TIMMsgSendNewMsg(const char* conv_id, int conv_type, const char* json_msg, TIMCommCallback cb,
                     const void* user_data);
int TIMMsgReportReaded(const char* conv_id, int conv_type, const char* json_msg, TIMCommCallback cb,
                       const void* user_data);

}  // extern "C"
