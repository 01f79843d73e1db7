// The user session's platform login requests: account login by password or verification code, login by launch
// token, the IM signature and the live token; their reply readers and the failed-reply texts.
#include <json/value.h>

#include "Service/App/IApp.h"
#include "Service/Http/IHttpClient.h"
#include "Service/UserSession/GetUserSigResp.h"
#include "Service/UserSession/LoginQBResp.h"
#include "Service/UserSession/ReplyRead.h"
#include "Service/UserSession/UserSession.h"
#include "Util/Log.h"
#include "Util/RSAEncrypt.h"
#include "base/PathSanitizer.h"
#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "base/Url.h"

namespace {

constexpr const char* kPathLoginQuibra = "/learn-login/loginQuibra.do";
constexpr const char* kPathLoginWithVerCode = "/learn-login/clientapi/user/login/loginWithVerCode.do";
constexpr const char* kPathLoginToken = "/learn/app/clientapi/user/h5pluginForApp.do";
constexpr const char* kPathAppIdInfo = "/learn/app/clientapi/user/appIdInfo.do";
constexpr const char* kPathUserSig = "/learn/app/clientapi/live/getUserSig.do";
constexpr const char* kPathLiveToken = "/learn/app/clientapi/live/getToken.do";

constexpr const char* kTagLogin = "us.login";
constexpr const char* kTagToken = "us.LoginQuibraToken";
constexpr const char* kTagProto = "us.proto";
constexpr const char* kTagHttp = "proto.http";

constexpr const char* kLogNetError = "login fail on login quibra by net error";
constexpr const char* kLogServerError = "login fail on login quibra by server error. code:%s msg:%s";
constexpr const char* kLogServerErrorSid = "login fail on login quibra by server error. sid:%s userId:%s msg:%s";
constexpr const char* kLogException = "exception: %s";
constexpr const char* kLogNoCipher = "login request not sent: the credentials could not be encrypted";
constexpr const char* kLogSigCancel = "[get user sig] cancel";
constexpr const char* kLogSigFail = "[get user sig] fail from server";
constexpr const char* kLogTokenFail = "[get user sig] fail by net error";
constexpr const char* kTextNoSid = "登陆失败，Sid或者UserId为空！";
constexpr const char* kTextReopenPage = "请关闭当前页面，重新打开后重试";
constexpr int kCodeReopenPage = 1101007;

constexpr const char* kTextServerError = "服务器错误";
constexpr const char* kTextNetworkError = "网络异常";
constexpr const char* kTextJsonError = "json格式错误";
constexpr const char* kTextUnzipError = "unzip错误";

constexpr const char* kKeyBody = "body";
constexpr const char* kKeyData = "data";
constexpr const char* kKeyMessage = "message";
constexpr const char* kKeyLoginStatus = "loginStatus";
constexpr const char* kKeyBodyCode = "bodyCode";
constexpr const char* kKeyBodyMsg = "bodyMsg";
constexpr const char* kKeySid = "sid";
constexpr const char* kKeyUserId = "userId";
constexpr const char* kKeyEnterpriseId = "enterpriseId";
constexpr const char* kKeyEnterpriseName = "enterpriseName";
constexpr const char* kKeyBoundEmplId = "boundEmplId";
constexpr const char* kKeyBoundEmplName = "boundEmplName";
constexpr const char* kKeyMobilePhone = "mobilePhone";
constexpr const char* kKeyAppId = "appId";
constexpr const char* kKeyAppName = "appName";
constexpr const char* kKeyUserSig = "userSig";
constexpr const char* kKeyToken = "token";

constexpr int kTimeoutSec = 15;

// A member read the strict way of the login reply: a member that is an object or an array is a JSON error.
std::string StrictText(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    if (value.isNull()) return std::string();
    return value.asString();
}

// The user id names the user's data folder: one that would leave the documents folder is unusable.
bool UsableUserId(const std::string& userId) { return !userId.empty() && base::PathSanitizer::IsSafeName(userId); }

}  // namespace

std::string UserSession::MappedText(int code, const Json::Value& reply) {
    switch (code) {
        case 4:
            return kTextServerError;
        case 3:
            return kTextNetworkError;
        case 6:
            return kTextJsonError;
        case 10:
            return kTextUnzipError;
        default:
            return ReplyRead::Text(reply, kKeyMessage);
    }
}

CancelTokenPtr UserSession::_LoginQuibra(const std::string& account, const std::string& password,
                                         const std::string& appId, LoginRespCallback done) {
    const std::string cipher = RSAEncrypt(base::ToUpperAscii(account) + ",pwd=" + password);
    if (cipher.empty() || http_ == nullptr) {
        VKLOG_ERROR(kTagLogin, "%s", kLogNoCipher);
        if (done) done(1, std::string(), nullptr);
        return nullptr;
    }
    std::string body = "loginInfo=" + base::Url::Escape(cipher) +
                       "&strVer=" + (app_ ? app_->GetVersion() : std::string()) + "&strOs=66&v=2";
    if (!appId.empty()) body += "&appId=" + base::Url::Escape(appId);
    auto reader = [this, done = std::move(done)](int code, Json::Value& value) { ReadLoginReply(code, value, done); };
    return http_->JsonApiPost(base::Url::FromPath(kPathLoginQuibra), body, std::move(reader), &appContext_, kTimeoutSec,
                              IHttpClient::kBodyForm);
}

CancelTokenPtr UserSession::LoginWithVerCode(const std::string& account, const std::string& verCode,
                                             const std::string& appId, LoginRespCallback done) {
    if (http_ == nullptr) {
        if (done) done(1, std::string(), nullptr);
        return nullptr;
    }
    base::Url url = base::Url::FromPath(kPathLoginWithVerCode);
    url.AddParam({"userName", account, true});
    url.AddParam({"verCode", verCode, true});
    url.AddParam({"appId", appId, true});
    url.AddParam({"v", "2"});
    url.AddParam({"strVer", app_ ? app_->GetVersion() : std::string(), true});
    url.AddParam({"strOs", "66"});
    auto reader = [this, done = std::move(done)](int code, Json::Value& value) { ReadLoginReply(code, value, done); };
    return http_->JsonApiPost(url, std::string(), std::move(reader), &appContext_, kTimeoutSec, IHttpClient::kBodyForm);
}

void UserSession::ReadLoginReply(int code, Json::Value& value, const LoginRespCallback& done) {
    if (!done) return;
    if (code != 0 && code != 4) {
        VKLOG_ERROR(kTagLogin, "%s", kLogNetError);
        done(code, std::string(), nullptr);
        return;
    }
    LoginQBResp resp;
    std::string loginStatus;
    std::string bodyCode;
    std::string bodyMsg;
    try {
        const Json::Value& constValue = value;
        const Json::Value& body = constValue[kKeyBody];
        loginStatus = StrictText(body, kKeyLoginStatus);
        bodyCode = StrictText(body, kKeyBodyCode);
        bodyMsg = StrictText(body, kKeyBodyMsg);
        if (loginStatus == "1") {
            resp.sid = StrictText(body, kKeySid);
            resp.userId = StrictText(body, kKeyUserId);
            if (!resp.sid.empty() && !resp.userId.empty()) {
                resp.enterpriseId = StrictText(body, kKeyEnterpriseId);
                resp.enterpriseName = StrictText(body, kKeyEnterpriseName);
                resp.boundEmplId = StrictText(body, kKeyBoundEmplId);
                resp.boundEmplName = StrictText(body, kKeyBoundEmplName);
                resp.mobilePhone = StrictText(body, kKeyMobilePhone);
            }
        }
    } catch (const std::exception& e) {
        VKLOG_ERROR(kTagHttp, kLogException, e.what());
        done(1, e.what(), nullptr);
        return;
    }
    if (loginStatus != "1") {
        VKLOG_ERROR(kTagLogin, kLogServerError, bodyCode.c_str(), bodyMsg.c_str());
        done(bodyCode == "4" ? 5 : 4, bodyMsg, nullptr);
        return;
    }
    if (resp.sid.empty() || !UsableUserId(resp.userId)) {
        VKLOG_ERROR(kTagLogin, kLogServerErrorSid, base::MaskValue(resp.sid).c_str(), resp.userId.c_str(),
                    bodyMsg.c_str());
        done(4, bodyMsg, nullptr);
        return;
    }
    done(0, std::string(), &resp);
}

CancelTokenPtr UserSession::LoginQuibraToken(const std::string& pluginId, const std::string& pluginType,
                                             const std::string& emplId, const std::string& phone,
                                             const std::string& time, const std::string& token,
                                             TokenRespCallback done) {
    if (http_ == nullptr) {
        if (done) done(1, std::string(), nullptr);
        return nullptr;
    }
    base::Url url = base::Url::FromPath(kPathLoginToken);
    url.SetEscapeParams(true);
    url.AddParam({"pluginId", pluginId});
    url.AddParam({"pluginType", pluginType});
    url.AddParam({"emplId", emplId});
    url.AddParam({"phone", phone});
    url.AddParam({"time", time});
    url.AddParam({"token", token});
    base::WeakToken::Ref alive = alive_.Token();
    auto reader = [this, alive, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid() || !done) return;
        if (code != 0) {
            std::string text = code == kCodeReopenPage ? std::string(kTextReopenPage) : MappedText(code, value);
            done(code, text, nullptr);
            return;
        }
        const std::string sid = ReplyRead::Text(value, kKeySid);
        const std::string userId = ReplyRead::Text(value, kKeyUserId);
        if (sid.empty() || !UsableUserId(userId)) {
            VKLOG_ERROR(kTagToken, kLogServerErrorSid, base::MaskValue(sid).c_str(), userId.c_str(), kTextNoSid);
            done(4, kTextNoSid, nullptr);
            return;
        }
        base::Url second = base::Url::FromPath(kPathAppIdInfo);
        second.AddParam({"sid", sid, true});
        auto appReader = [sid, userId, done](int appCode, Json::Value& appValue) {
            if (appCode != 0) {
                done(appCode, MappedText(appCode, appValue), nullptr);
                return;
            }
            const Json::Value& data = ReplyRead::Member(appValue, kKeyData);
            LoginQBRespToken resp;
            resp.userId = userId;
            resp.sid = sid;
            resp.enterpriseId = ReplyRead::Text(data, kKeyEnterpriseId);
            resp.enterpriseName = ReplyRead::Text(data, kKeyEnterpriseName);
            resp.boundEmplId = resp.enterpriseId;
            resp.boundEmplName = resp.enterpriseName;
            resp.appId = ReplyRead::Text(data, kKeyAppId);
            resp.appName = ReplyRead::Text(data, kKeyAppName);
            done(0, std::string(), &resp);
        };
        http_->JsonApiPost(second, std::string(), std::move(appReader), &appContext_, kTimeoutSec,
                           IHttpClient::kBodyForm);
    };
    return http_->JsonApiPost(url, std::string(), std::move(reader), &appContext_, kTimeoutSec, IHttpClient::kBodyForm);
}

CancelTokenPtr UserSession::GetUserIMSig(const std::string& userId, SigRespCallback done) {
    base::Url url = base::Url::FromPath(kPathUserSig);
    url.AddParam({"userId", userId, true});
    return PostSigRequest(std::move(url), kLogSigFail, kKeyUserSig, std::move(done));
}

CancelTokenPtr UserSession::GetUserSig(const std::string& /*sid*/, const std::string& userName, SigRespCallback done) {
    base::Url url = base::Url::FromPath(kPathLiveToken);
    url.AddParam({"userName", userName, true});
    url.AddParam({"forceRefresh", "1"});
    return PostSigRequest(std::move(url), kLogTokenFail, kKeyToken, std::move(done));
}

// The IM signature and the live token come the same way: one text member of the reply's body.
CancelTokenPtr UserSession::PostSigRequest(base::Url url, const char* failLine, const char* bodyKey,
                                           SigRespCallback done) {
    if (http_ == nullptr) {
        if (done) done(1, std::string(), nullptr);
        return nullptr;
    }
    auto reader = [done = std::move(done), failLine, bodyKey](int code, Json::Value& value) {
        if (!done) return;
        if (code == 2) {
            VKLOG_ERROR(kTagProto, "%s", kLogSigCancel);
            return;
        }
        if (code != 0) {
            VKLOG_ERROR(kTagProto, "%s", failLine);
            done(code, MappedText(code, value), nullptr);
            return;
        }
        GetUserSigResp resp;
        resp.sig = ReplyRead::Text(ReplyRead::Member(value, kKeyBody), bodyKey);
        done(0, std::string(), &resp);
    };
    return http_->JsonApiPost(url, std::string(), std::move(reader), &appContext_, kTimeoutSec, IHttpClient::kBodyForm);
}
