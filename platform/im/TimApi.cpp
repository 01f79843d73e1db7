// The TIM* C functions: each is served by the process's own client of the IM hub.
#include "im/TimApi.h"

#include "im/ImHub.h"

namespace {

// Exposes the client held by the hub singleton as plain C functions. Each function looks the
// client up again through Client(), passes its arguments on unchanged and, where it has a result,
// returns the client's code as it is. No pointer, callback or user_data is inspected or stored
// here, so any rule about them has to be kept in the client.
im::ImClient& Client() { return im::ImHub::Instance().Client(); }

}  // namespace

extern "C" {

int TIMSetConfig(const char* json_config, TIMCommCallback cb, const void* user_data) {
    return Client().SetConfig(json_config, cb, user_data);
}
// Takes no callback, unlike TIMSetConfig and TIMLogin, so the returned code is the only answer the
// caller gets.
int TIMInit(uint64_t sdk_app_id, const char* json_sdk_config) { return Client().Init(sdk_app_id, json_sdk_config); }
int TIMUninit() { return Client().Uninit(); }
// The listener setters return nothing, so a caller cannot learn from them whether the registration
// took effect.
void TIMSetNetworkStatusListenerCallback(TIMNetworkStatusListenerCallback cb, const void* user_data) {
    Client().SetNetworkCallback(cb, user_data);
}
void TIMSetKickedOfflineCallback(TIMKickedOfflineCallback cb, const void* user_data) {
    Client().SetKickedCallback(cb, user_data);
}
void TIMSetUserSigExpiredCallback(TIMUserSigExpiredCallback cb, const void* user_data) {
    Client().SetSigExpiredCallback(cb, user_data);
}
void TIMSetGroupTipsEventCallback(TIMGroupTipsEventCallback cb, const void* user_data) {
    Client().SetGroupTipsCallback(cb, user_data);
}
void TIMAddRecvNewMsgCallback(TIMRecvNewMsgCallback cb, const void* user_data) {
    Client().AddRecvCallback(cb, user_data);
}
int TIMLogin(const char* user_id, const char* user_sig, TIMCommCallback cb, const void* user_data) {
    return Client().Login(user_id, user_sig, cb, user_data);
}
int TIMLogout(TIMCommCallback cb, const void* user_data) { return Client().Logout(cb, user_data); }
int TIMGroupJoin(const char* group_id, const char* hello_msg, TIMCommCallback cb, const void* user_data) {
    return Client().GroupJoin(group_id, hello_msg, cb, user_data);
}
int TIMGroupQuit(const char* group_id, TIMCommCallback cb, const void* user_data) {
    return Client().GroupQuit(group_id, cb, user_data);
}
int TIMConvCreate(const char* conv_id, int conv_type, TIMCommCallback cb, const void* user_data) {
    return Client().ConvCreate(conv_id, conv_type, cb, user_data);
}
int TIMConvDelete(const char* conv_id, int conv_type, TIMCommCallback cb, const void* user_data) {
    return Client().ConvDelete(conv_id, conv_type, cb, user_data);
}
// conv_type decides how conv_id is read: a user identifier for kTimConvC2C, a group id for
// kTimConvGroup.
int TIMMsgSendNewMsg(const char* conv_id, int conv_type, const char* json_msg, TIMCommCallback cb,
                     const void* user_data) {
    return Client().SendNewMsg(conv_id, conv_type, json_msg, cb, user_data);
}
int TIMMsgReportReaded(const char* conv_id, int conv_type, const char* json_msg, TIMCommCallback cb,
                       const void* user_data) {
    return Client().ReportReaded(conv_id, conv_type, json_msg, cb, user_data);
}

}  // extern "C"
