// The reply record of the IM-signature and live-token requests: one text.
#pragma once

#include <string>

#include "Service/UserSession/QueryResp.h"

class GetUserSigResp : public QueryResp {
public:
    std::string sig;
};
