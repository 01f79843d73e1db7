// Result delivery of a request record.
#include "Service/Http/HttpReq.h"

void HttpReq::OnResult(int code, std::string text) {
    if (onReply) {
        onReply(code, code == 0 ? reply : std::string());
        return;
    }
    if (onMessage) onMessage(code, std::move(text));
}
