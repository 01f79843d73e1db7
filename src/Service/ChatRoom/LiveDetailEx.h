// A room's lottery state: the lottery running, whether the viewer may join, the seconds left and whether the room
// has a lottery configured (the anchor's side). Counted (RefObj).
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class LiveDetailEx : public base::RefObj {
public:
    std::string lotteryId;
    int isCanLottery = 0;
    int remainingTime = 0;
    int hasConfigLottery = 0;
};
