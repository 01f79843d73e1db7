// The reply record of the person-detail query.
#pragma once

#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/QueryResp.h"

class QueryPersonInfoResp : public QueryResp {
public:
    PersonInfo info;
};
