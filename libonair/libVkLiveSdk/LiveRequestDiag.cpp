// The live back-end client's diagnostics: log-file uploads, error codes, the monitor logs (login, network, rate
// samples) and the speed test's upload token.
#include <cstring>

#include "base/SecretMask.h"
#include "common/BackendReply.h"
#include "common/JsonUtil.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/LiveRequestLog.h"
#include "liveapi/LiveSettings.h"
#include "util/CHttpClient.h"
#include "util/CUtils.h"
#include "util/HttpAsyn.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

using liveapi::LiveBodies;
using liveapi::LiveCall;
using VKLIVE_COMMON::BackendReply;
using VKLIVE_COMMON::JsonGetString;
using VKLIVE_COMMON::JsonPtr;

namespace {

constexpr char kMonitorPath[] = "/live";

// Message types of the three monitor logs; sendMonitorLog passes them to makeMsgHeaders.
constexpr char kMsgPublics[] = "publics";
constexpr char kMsgNetwork[] = "networkEvent";
constexpr char kMsgRates[] = "rates";
constexpr char kRatesSucc[] = "push stream succ";
constexpr char kFailed[] = "failed";
constexpr char kParseFailed[] = "parse data failed";
constexpr char kSuccess[] = "success";
constexpr char kUploadTokenKey[] = "uploadToken";

// logRates drops shorter lists: 9 entries send nothing, 10 are sent.
constexpr size_t kMinRates = 10;
// Longest token accepted, inclusive: 1000 characters are stored, 1001 are refused.
constexpr size_t kMaxUploadToken = 1000;
// Reported by GetFileUploadToken when a reply arrived but cannot be used. Transport errors keep
// their own code.
constexpr int kTokenFailCode = 9020;

// The reply body as a log line may show it: the upload token masked.
std::string MaskTokenReply(const std::string& body) {
    // Parses a tree of its own for the log, so masking the token here does not touch the reply
    // that GetFileUploadToken reads it from.
    JsonPtr root = VKLIVE_COMMON::JsonLoad(body);
    json_t* data = json_object_get(root.get(), "data");
    json_t* token = json_object_get(data, kUploadTokenKey);
    if (!json_is_string(token)) {
        // With no token string under data, a JSON object is logged as it stands. Other text is
        // masked as a whole, since the position of a token in it cannot be determined.
        return json_is_object(root.get()) ? body : vklive::MaskSecret(body);
    }
    // The masked text is built before the call replaces the value, which matters because
    // json_string_value points into the string being replaced.
    VKLIVE_COMMON::JsonSetString(data, kUploadTokenKey, vklive::MaskSecret(json_string_value(token)));
    return VKLIVE_COMMON::JsonDumpCompact(root.get());
}

}  // namespace

// Joins scheme, host of the current environment and the fixed path. upLoadLog falls back to this
// address while no upload address is stored.
std::string LiveRequest::getMonitorBaseUrl() const {
    const std::string host = liveapi::LiveSettings::MonitorHost(getEnv());
    return std::string(secureFromSettings() ? "https://" : "http://") + host + kMonitorPath;
}

// ---- log files ----

bool LiveRequest::UpLoadLogFile(std::string date, std::string model, std::string systemVer, std::string filePath,
                                std::string fileName, ResultCallback cb) {
    // The false selects LiveCall::UploadLog as the target path; the rest is shared with the direct
    // variant.
    return upLoadLog(false, std::move(date), std::move(model), std::move(systemVer), std::move(filePath),
                     std::move(fileName), std::move(cb));
}

bool LiveRequest::UpLoadLogFileDirect(std::string date, std::string model, std::string systemVer, std::string filePath,
                                      std::string fileName, ResultCallback cb) {
    // The true selects LiveCall::UploadLogDirect.
    return upLoadLog(true, std::move(date), std::move(model), std::move(systemVer), std::move(filePath),
                     std::move(fileName), std::move(cb));
}

// Starts the upload and returns true without waiting. The callback is called for an accepted reply
// alone, with 0 and the file name; failures are just logged.
bool LiveRequest::upLoadLog(bool direct, std::string date, std::string model, std::string systemVer,
                            std::string filePath, std::string fileName, ResultCallback cb) {
    const char* path = liveapi::LiveBody::Path(direct ? LiveCall::UploadLogDirect : LiveCall::UploadLog);
    // getAnalyticsConfig returns a copy, so no lock is held while the upload is prepared and
    // started.
    std::string base = getAnalyticsConfig().uploadUrl;
    if (base.empty()) {
        base = getMonitorBaseUrl();
    }
    // The two parts are joined as they are, with no separator added.
    const std::string url = base + path;
    ONAIR_LOGI("UpLoadLogFile: surl:'%s'", base::MaskSecrets(url).c_str());
    // Text for the log lines, not part of the request address. The file name is URL-encoded in it.
    const std::string logArgs = std::string(path) + "?file=" + vklive::CUtils::URLEncode(fileName) + ";";
    // The provider holds its own copies of the values, so it stays usable after this method's
    // parameters are gone. It also calls a member through this.
    VKLIVE_COMMON::HeaderProvider headers = [this, date, model, systemVer, fileName](VKLIVE_COMMON::HeaderPairs& h) {
        makeUploadHeaders(h, date, model, systemVer, fileName);
    };
    VKLIVE_COMMON::httpUploadAsync(
        [logArgs, fileName, cb = std::move(cb)](int ec, VKLIVE_COMMON::HttpAsyn* request, const std::string& error) {
            if (ec != 0) {
                ONAIR_LOGE("UpLoadLogFile: args:'%s' ec:%d(%s)", logArgs.c_str(), ec, error.c_str());
                return;
            }
            ONAIR_LOGI("UpLoadLogFile: args:'%s' ec:%d(%s)", logArgs.c_str(), ec, error.c_str());
            // A missing request or client counts as an empty body, which then takes the same path
            // through the reply parser.
            const std::string body =
                request != nullptr && request->client() != nullptr ? request->client()->response() : std::string();
            ONAIR_LOGV("uploadFile: body:'%s'", base::MaskSecrets(body).c_str());
            const BackendReply reply = BackendReply::Parse(body);
            if (!reply.ok()) {
                ONAIR_LOGI("UpLoadLogFile: Failed reading json string (%d): %s", reply.errorLine,
                           reply.errorText.c_str());
                return;
            }
            // The name comes from the copy held by this handler. The pointer is valid only while
            // that copy exists, so a callback that needs the name later has to copy it.
            if (cb) cb(0, fileName.c_str());
        },
        url.c_str(), filePath.c_str(), headers);
    return true;
}

// ---- error codes ----

bool LiveRequest::UpLoadLogErrCode(std::string errCode, std::string errMsg, std::string desc, std::string fileName) {
    // One snapshot serves both the switch and the address, so a reply arriving in between cannot
    // mix old and new values.
    const AnalyticsConfig analytics = getAnalyticsConfig();
    // Just 0 turns the upload off; the -1 stored for a value absent from the reply lets it
    // through. The return value is true in both cases and does not show whether anything was sent.
    if (analytics.isUpload2 == 0) {
        return true;
    }
    const liveapi::LiveBody body = LiveBodies::ErrorCode(errCode, errMsg, desc, fileName);
    const std::string& args = body.text();
    // getOsVersion returns the version and takes this buffer for the model. The zero fill makes
    // model an empty string if nothing is written to it.
    char name[64] = {};
    const std::string version = vklive::CUtils::getOsVersion(name);
    const std::string model = name;
    sendTo(
        analytics.uploadUrl, body,
        [this, model, version](HeaderList& h) {
            // The usual live headers come first, then the two that describe the machine. The names
            // carry their colon and blank themselves.
            makeLiveHeaders(h);
            h.emplace_back("model: ", model);
            h.emplace_back("systemVer: ", version);
        },
        [args](int ec, const std::string& error, const std::string& body) {
            LIVE_LOG_REPLY("UpLoadLogErrCode: args:'%s' ec:%d(%s)", args, ec, error);
            if (ec == 0) {
                ONAIR_LOGV("UpLoadLogErrCode: body:'%s'", base::MaskSecrets(body).c_str());
            }
        });
    return true;
}

// ---- monitor logs ----

bool LiveRequest::sendMonitorLog(const std::string& msgType, const liveapi::LiveBody& body, bool gzipAccept,
                                 ReplyFn reply) {
    // Shared path of the login, network and rates logs: they differ in message type, body and
    // reply handler. The address is the stored upload address at the time of the call.
    sendTo(
        getAnalyticsConfig().uploadUrl, body,
        [this, msgType, gzipAccept](HeaderList& h) {
            makeMsgHeaders(h, msgType);
            // Only logRates asks for this header; the login and network logs pass false.
            if (gzipAccept) {
                h.emplace_back("accept-encoding: ", "gzip, deflate");
            }
        },
        std::move(reply));
    return true;
}

bool LiveRequest::logLoginMsg(std::string tt, std::string os, std::string ot, std::string lo, std::string ip,
                              std::string lid, std::string lun) {
    // The values are passed by position and are all strings, so swapping two of them would still
    // compile. Keep the order in step with what LoginLog expects.
    const liveapi::LiveBody body = LiveBodies::LoginLog({tt, os, ot, lo, ip, lid, lun});
    const std::string& args = body.text();
    // There is no callback here. The handler writes the outcome to the log, and the body is shown
    // only when the transport succeeded.
    return sendMonitorLog(kMsgPublics, body, false, [args](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("logLoginMsg: args:'%s' ec:%d(%s)", args, ec, error);
        if (ec == 0) {
            ONAIR_LOGI("logLoginMsg:'%s'", base::MaskSecrets(body).c_str());
        }
    });
}

bool LiveRequest::logNetWorkMsg(std::string nt, std::string ss, std::string no, std::string nce, std::string ti,
                                std::string sn, std::string rr, std::string cf, std::string bt) {
    // Nine strings by position; as in logLoginMsg, the compiler does not notice a changed order.
    const liveapi::LiveBody body = LiveBodies::NetworkLog({nt, ss, no, nce, ti, sn, rr, cf, bt});
    const std::string& args = body.text();
    return sendMonitorLog(kMsgNetwork, body, false, [args](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("logNetWorkMsg: args:'%s' ec:%d(%s)", args, ec, error);
        if (ec == 0) {
            ONAIR_LOGI("logNetWorkMsg:'%s'", base::MaskSecrets(body).c_str());
        }
    });
}

bool LiveRequest::logRates(std::vector<std::string> rates, ResultCallback cb) {
    // Too short a list returns true without sending and without calling cb, so a caller must not
    // wait for the callback in that case.
    if (rates.size() < kMinRates) {
        return true;
    }
    const liveapi::LiveBody body = LiveBodies::RatesLog(rates);
    // The log lines show the length of the body instead of its text, so the handler keeps this
    // number rather than a copy.
    const int size = static_cast<int>(body.text().size());
    return sendMonitorLog(kMsgRates, body, true,
                          [size, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
                              // Transport errors and refused replies both reach the callback as -1
                              // with the same text; the actual error code is found in the log
                              // alone.
                              if (ec != 0) {
                                  ONAIR_LOGE("logRates:strPost args.size:%d ec:%d(%s)", size, ec, error.c_str());
                                  if (cb) cb(-1, kFailed);
                                  return;
                              }
                              ONAIR_LOGI("logRates:strPost args.size:%d ec:%d(%s)", size, ec, error.c_str());
                              const BackendReply reply = BackendReply::Parse(body);
                              if (reply.ok()) {
                                  if (cb) cb(0, kRatesSucc);
                                  return;
                              }
                              if (cb) cb(-1, kFailed);
                          });
}

// ---- upload token ----

bool LiveRequest::GetFileUploadToken(ResultCallback cb) {
    send(LiveBodies::UploadToken(),
         [this, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
             if (ec != 0) {
                 ONAIR_LOGE("GetFileUploadToken: ec:%d(%s)", ec, error.c_str());
                 // The transport code is passed on unchanged, unlike in logRates, which maps it to
                 // -1.
                 if (cb) cb(ec, error.c_str());
                 return;
             }
             ONAIR_LOGI("GetFileUploadToken: ec:%d(%s)", ec, error.c_str());
             ONAIR_LOGV("GetFileUploadToken. body:'%s'", MaskTokenReply(body).c_str());
             const BackendReply reply = BackendReply::Parse(body);
             // A reply that is refused here or lacks a data object leaves the previously stored
             // token in place, as the record is reset further down.
             if (!reply.ok()) {
                 ONAIR_LOGE("GetFileUploadToken: Failed reading json string (%d): %s", reply.errorLine,
                            reply.errorText.c_str());
                 if (cb) cb(kTokenFailCode, kParseFailed);
                 return;
             }
             if (!reply.dataIsObject()) {
                 if (cb) cb(kTokenFailCode, kFailed);
                 ONAIR_LOGE("GetFileUploadToken: not data");
                 return;
             }
             const std::string token = JsonGetString(reply.data, kUploadTokenKey);
             {
                 std::lock_guard<std::mutex> lock(textLock_);
                 // Resetting first means an overlong token leaves an empty record, not the
                 // previous token and not a new file name without its token.
                 uploadToken_ = UploadTokenInfo();
                 if (token.size() <= kMaxUploadToken) {
                     CopyCut(uploadToken_.fileName, JsonGetString(reply.data, "fileName"));
                     CopyCut(uploadToken_.requestId, JsonGetString(reply.data, "requestId"));
                     CopyCut(uploadToken_.uploadToken, token);
                 }
             }
             // The length is tested again outside the block so that the callback runs without
             // textLock_ held. It can then call getUploadTokenInfo, which locks the same mutex.
             if (token.size() > kMaxUploadToken) {
                 if (cb) cb(kTokenFailCode, kFailed);
                 return;
             }
             if (cb) cb(0, kSuccess);
         });
    return true;
}

// Returns a copy taken under the lock that also guards the analytics record, so the three fields
// come from the same reply.
UploadTokenInfo LiveRequest::getUploadTokenInfo() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return uploadToken_;
}

}  // namespace NS_VelkanliveSdk
