// The user session's side of the live-media library: starting and stopping it for the user (with IM login), the
// IM state, and the forced-offline notice.
#include <json/value.h>

#include "Module/ModuleManager.h"
#include "Service/AV/AVService.h"
#include "Service/AV/IAVService.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/UserSession.h"
#include "Util/Log.h"
#include "vk_sdk/AvSdkByVK.h"

namespace {

constexpr const char* kTagConnect = "us.connect";
constexpr const char* kTagDisconnect = "us.disconnect";
constexpr const char* kTagEvent = "us.event";

constexpr const char* kLogConnectImStart = "connect im start";
constexpr const char* kTextImLoginOk = "im is login ok";
constexpr const char* kLogConnectImBadState = "connect im fail on invalid state. cur state:";
constexpr const char* kTextCurState = "cur state:";
constexpr const char* kLogConnectImFail = "connect fail on login im. code:%d msg:%s";
constexpr const char* kTextConnectImFail = "connect fail on login im";
constexpr const char* kLogConnectImSuccess = "connect im success";
constexpr const char* kLogInitSdk = "Login init Sdk";
constexpr const char* kLogInitSdkOver = "initSdk over code:%d";
constexpr const char* kTextLoginSdkFail = "login sdk fail";
constexpr const char* kLogDisconnectStart = "disconnect start";
constexpr const char* kLogDisconnectBadState = "disconnect fail on invalid state. cur state:";
constexpr const char* kLogUnInitSdkOver = "unInitSdk over";
constexpr const char* kLogDisconnectFail = "disconnect fail on logout im. code:%d msg:%s";
constexpr const char* kTextDisconnectFail = "disconnect fail on logout im";
constexpr const char* kLogDisconnectSuccess = "disconnect success";
constexpr const char* kLogKickOut = "onIM.KickOut out:%d";
constexpr const char* kLogOnConnect = "onConnect";
constexpr const char* kLogOnDisconnect = "onDisconnect";

constexpr const char* kKeyImAccountType = "txsdk.account_type";
constexpr const char* kKeyVkSdkAccountType = "vksdk.account_type";
constexpr const char* kKeyJoinLiveInfo = "vksdk.lmip";

}  // namespace

void UserSession::ConnectImSdk(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagConnect, "%s", kLogConnectImStart);
    if (imState_ == kImConnected) {
        if (done) done(0, kTextImLoginOk);
        return;
    }
    if (imState_ != kImDisconnected) {
        VKLOG_ERROR(kTagConnect, "%s%d", kLogConnectImBadState, imState_);
        if (done) done(1, kTextCurState + std::to_string(imState_));
        return;
    }
    imState_ = kImConnecting;
    const std::string accountType = ReadGlobal(kKeyImAccountType);
    LoginImSdk(vkSdkAppId_, accountType, user_.userId, user_.token, user_.userSig,
               [this, done](int code, std::string text) {
                   if (code != 0) {
                       VKLOG_ERROR(kTagConnect, kLogConnectImFail, code, text.c_str());
                       imState_ = kImDisconnected;
                       if (done) done(1, kTextConnectImFail);
                       return;
                   }
                   VKLOG_INFO(kTagConnect, "%s", kLogConnectImSuccess);
                   imState_ = kImConnected;
                   if (done) done(0, text);
               });
}

void UserSession::LoginImSdk(const std::string& appId, const std::string& /*accountType*/, const std::string& userId,
                             const std::string& token, const std::string& userSig, ResultCallback done) {
    VKLOG_INFO("", "%s", kLogInitSdk);
    if (sdk_ == nullptr) {
        if (done) done(1, kTextLoginSdkFail);
        return;
    }
    const std::string vkAccountType = ReadGlobal(kKeyVkSdkAccountType);
    const std::string joinLiveInfo = ReadGlobal(kKeyJoinLiveInfo);
    if (!joinLiveInfo.empty()) sdk_->SetJoinLiveInfo(joinLiveInfo.c_str());
    sdk_->SetIMSDK(userSig.c_str(), "", imAccountType_.c_str(), imAppId_.c_str());
    // The library tells the session of a lost and a regained IM connection until logout.
    sdk_->SetConnCallback(this);
    // The library answers on one of its threads: everything after the log line happens on the UI thread.
    ITrd* trd = trd_;
    base::WeakToken::Ref alive = alive_.Token();
    sdk_->initSdk(appId.c_str(), userId.c_str(), token.c_str(), vkAccountType.c_str(),
                  [this, trd, alive, done](int code, const char*) {
                      VKLOG_INFO("", kLogInitSdkOver, code);
                      PostGuarded(trd, alive, [this, done, code] {
                          if (code != 0) {
                              if (done) done(1, kTextLoginSdkFail);
                              return;
                          }
                          if (sdk_) sdk_->SetDeviceChangeCallback(&AVService::OnDeviceChange, avService_);
                          if (done) done(0, std::string());
                      });
                  });
}

void UserSession::Disconnect(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagDisconnect, "%s", kLogDisconnectStart);
    if (sdk_) sdk_->SetConnCallback(nullptr);
    if (imState_ != kImConnected || sdk_ == nullptr) {
        VKLOG_ERROR(kTagDisconnect, "%s%d", kLogDisconnectBadState, imState_);
        const std::string text = kTextCurState + std::to_string(imState_);
        PostToUi([done, text] {
            if (done) done(1, text);
        });
        return;
    }
    imState_ = kImDisconnecting;
    ITrd* trd = trd_;
    base::WeakToken::Ref alive = alive_.Token();
    sdk_->unInitSdk([this, trd, alive, done](int code, const char* text) {
        std::string message = text ? text : "";
        PostGuarded(trd, alive, [this, done, code, message] {
            imState_ = kImDisconnected;
            if (code != 0) {
                VKLOG_ERROR(kTagDisconnect, kLogDisconnectFail, code, message.c_str());
                if (done) done(1, kTextDisconnectFail);
                return;
            }
            VKLOG_INFO(kTagDisconnect, "%s", kLogDisconnectSuccess);
            if (done) done(0, message);
        });
    });
    VKLOG_INFO(kTagDisconnect, "%s", kLogUnInitSdkOver);
}

void UserSession::OnForceOffline() {
    if (!OnUiThread()) {
        // From a library thread: the flag and the states are looked at on the UI thread only.
        PostToUi([this] { CheckForceOffline(); });
        return;
    }
    CheckForceOffline();
}

void UserSession::CheckForceOffline() {
    VKLOG_INFO(kTagEvent, kLogKickOut, forceOffline_ ? 1 : 0);
    if (forceOffline_ || imState_ == kImConnecting || loginState_ == kLoggingIn) return;
    forceOffline_ = true;
    PostToUi([this] { ForceOfflineEvent.Fire(); });
}

void UserSession::OnConnected() {
    VKLOG_INFO(kTagEvent, "%s", kLogOnConnect);
    PostToUi([this] { imState_ = kImConnected; });
}

void UserSession::OnDisconnected() {
    VKLOG_INFO(kTagEvent, "%s", kLogOnDisconnect);
    PostToUi([this] {
        const bool wasConnected = imState_ == kImConnected;
        imState_ = kImDisconnected;
        if (wasConnected) ImDisconnectedEvent.Fire();
    });
}
