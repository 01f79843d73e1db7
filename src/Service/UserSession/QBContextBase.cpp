// Shared behaviour of the platform server contexts: addresses and reply inflation.
#include "Service/UserSession/QBContextBase.h"

#include <cstring>

#include "Service/Http/HttpReq.h"
#include "Util/Log.h"
#include "base/GzipInflate.h"
#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "base/Url.h"

namespace {

// Loads one server's settings, fills the gaps in outgoing URLs from them, and unpacks replies on
// the way back. Both AdjustResp overloads lead through Inflate to unzip, and the reply is replaced
// only after unpacking succeeds.
constexpr const char* kKeyEnv = "server.quibra.env";
constexpr const char* kEnvPlainHttp = "stg5";
constexpr const char* kSchemeHttp = "http";
constexpr const char* kSchemeHttps = "https";
constexpr const char* kTagProto = "proto";
constexpr const char* kTagQuibra = "proto.quibra";
#define VK_NO_NEED_UNZIP "no need unzip %s"
#define VK_UNZIP_FAIL_CODE "unzip fail. code:%d"
#define VK_EXCHANGE_FAILED "req ===>\nurl:%s\nbody:%s\nresp <===\n%s"
constexpr const char* kUnzipFailMark = "[unzip fail]";

}  // namespace

void QBContextBase::LoadServer(const ConfigReader& read, const std::string& prefix) {
    env_ = read(kKeyEnv);
    host_ = read(prefix + ".host");
    // Only the low 16 bits are kept, so a configured 70000 becomes 4464.
    port_ = static_cast<uint16_t>(base::TextToUInt(read(prefix + ".port")) & 0xFFFF);
    scheme_ = read(prefix + ".scheme");
    proxy_ = read(prefix + ".proxy");
}

void QBContextBase::FillAddress(base::Url& url) const {
    // Each part is judged separately: a URL that brings its own host but no port keeps the host
    // and gets the configured port.
    if (url.GetScheme().empty()) {
        if (!scheme_.empty()) {
            url.SetScheme(scheme_);
        } else {
            url.SetScheme(env_ == kEnvPlainHttp ? kSchemeHttp : kSchemeHttps);
        }
    }
    if (url.GetHost().empty()) url.SetHost(host_);
    if (url.GetPort() == 0) url.SetPort(port_);
}

bool QBContextBase::unzip(const char* data, size_t length, std::string& out) {
    // An empty reply fails here, so a request that ended with code 0 but no body is reported as
    // false by AdjustResp.
    if (data == nullptr || length < 1 || data[0] == 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // 1F 8B is the gzip signature. A single byte is too short to hold it and passes as plain text.
    if (length < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) {
        // The length bounds the search, so the data needs no terminator; the four bytes "{}", 0,
        // "x" give "{}".
        out.assign(data, strnlen(data, length));
        VKLOG_INFO("", VK_NO_NEED_UNZIP, base::MaskSecrets(out).c_str());
        return true;
    }
    int zlibCode = 0;
    // Inflated into a local so that a damaged stream leaves the caller's out unchanged.
    std::string inflated;
    if (base::GzipInflate(data, length, inflated, base::kMaxInflatedBytes, &zlibCode) != base::InflateStatus::kOk) {
        VKLOG_ERROR(kTagProto, VK_UNZIP_FAIL_CODE, zlibCode);
        return false;
    }
    out = std::move(inflated);
    return true;
}

bool QBContextBase::Inflate(const std::string& url, const std::string& body, std::string& reply) const {
    // A separate buffer is needed because unzip reads from reply while it writes its result.
    std::string out;
    if (unzip(reply.data(), reply.size(), out)) {
        reply = std::move(out);
        return true;
    }
    VKLOG_ERROR(kTagQuibra, VK_EXCHANGE_FAILED, base::MaskSecrets(url).c_str(), base::MaskSecrets(body).c_str(),
                kUnzipFailMark);
    return false;
}

bool QBContextBase::AdjustResp(int code, const std::string& url, const std::string& body, std::string& reply) {
    // With any other code the reply stays as it is, and true means only that nothing failed here.
    if (code != 0) return true;
    return Inflate(url, body, reply);
}

bool QBContextBase::AdjustResp(int code, HttpReq* req) {
    // File-mode requests are also passed over, leaving their reply uninflated.
    if (code != 0 || req == nullptr || req->mode == HttpReq::kModeFile) return true;
    return Inflate(req->requestUrl.ToString(), ShownBody(*req), req->reply);
}
