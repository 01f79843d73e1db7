// The application server's context.
#include "Service/UserSession/QBAppContext.h"

#include "Service/Http/HttpReq.h"
#include "base/Url.h"

namespace {

// Fills in the configured address and the session id before a request goes out, for a bare URL or
// a request record. The id is the one field shared between threads, so both accessors lock it.
constexpr const char* kPrefix = "server.quibra.app";
constexpr const char* kParamSid = "sid";
constexpr const char* kParamOs = "os";
constexpr const char* kOsValue = "66";

}  // namespace

void QBAppContext::Load(const ConfigReader& read) { LoadServer(read, kPrefix); }

void QBAppContext::AdjustReq(CURL* /*curl*/, base::Url* url, std::string* /*body*/) {
    if (url == nullptr) return;
    FillAddress(*url);
    url->AddParam({kParamSid, GetSid(), true});
    url->AddParam({kParamOs, kOsValue, true});
}

void QBAppContext::AdjustReq(HttpReq* req) {
    if (req == nullptr) return;
    FillAddress(req->requestUrl);
    req->requestUrl.AddParam({kParamSid, GetSid(), true});
}

void QBAppContext::SetSid(const std::string& sid) {
    std::lock_guard<std::mutex> lock(sidMutex_);
    sid_ = sid;
}

std::string QBAppContext::GetSid() const {
    // The copy is made under the lock; a returned reference could be read while SetSid writes.
    std::lock_guard<std::mutex> lock(sidMutex_);
    return sid_;
}

// The base class logs this text when a record's reply cannot be inflated.
const std::string& QBAppContext::ShownBody(const HttpReq& req) const { return req.shownBody; }
