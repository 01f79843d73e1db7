// The prize a viewer won by joining a room's lottery. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class LiveRoomLottery : public base::RefObj {
public:
    std::string winningStatementId;
    std::string prizeId;
    std::string prizeName;
    int prizeType = 0;  // 1 a won prize, 3 a finished draw without a prize for this user
    std::string prizePicUrl;
    std::string prizeRemark;
    int isBroadcast = 0;
};
