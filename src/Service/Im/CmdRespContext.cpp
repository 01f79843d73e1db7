// A received request's answer, sent back through the IM service.
#include "Service/Im/CmdRespContext.h"

#include "Service/Im/ImService.h"

namespace {

// Carries a received request's identity and return address, and passes the handler's result to the
// IM service, which builds the response from them. ReplyCode goes through Reply, so both answers
// take the same path.
constexpr const char* kKeyCode = "code";

}  // namespace

namespace Im {

CmdRespContext::CmdRespContext(ImService* service, std::string id, std::string userAction, std::string roomId,
                               Json::Value param, MsgSendInfo to, std::string requester)
    : service_(service),
      id_(std::move(id)),
      userAction_(std::move(userAction)),
      roomId_(std::move(roomId)),
      param_(std::move(param)),
      to_(std::move(to)),
      requester_(std::move(requester)) {}

void CmdRespContext::Reply(const Json::Value& result) { service_->Answer(this, to_, result); }

void CmdRespContext::ReplyCode(int code) {
    Json::Value result(Json::objectValue);
    result[kKeyCode] = code;
    // Answer has deleted this context by the time it returns, so no member may be used after this
    // call.
    Reply(result);
}

}  // namespace Im
