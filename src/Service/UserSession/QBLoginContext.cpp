// The login server's context.
#include "Service/UserSession/QBLoginContext.h"

#include "Service/Http/HttpReq.h"
#include "base/Url.h"

namespace {

// Fills in the login server's address on outgoing requests and leaves loading and reply handling
// to the base class. No session id is added on either path.
constexpr const char* kPrefix = "server.quibra.login";
constexpr const char* kParamOs = "os";
constexpr const char* kOsValue = "66";

}  // namespace

void QBLoginContext::Load(const ConfigReader& read) { LoadServer(read, kPrefix); }

void QBLoginContext::AdjustReq(CURL* /*curl*/, base::Url* url, std::string* /*body*/) {
    if (url == nullptr) return;
    FillAddress(*url);
    url->AddParam({kParamOs, kOsValue, true});
}

void QBLoginContext::AdjustReq(HttpReq* req) {
    if (req == nullptr) return;
    FillAddress(req->requestUrl);
}

// This is the request body as held in the record, which the base class masks before logging it.
const std::string& QBLoginContext::ShownBody(const HttpReq& req) const { return req.body; }
