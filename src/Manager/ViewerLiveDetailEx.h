// The lottery running in a room, as a viewer joins it: its id, whether the viewer may still join, and the seconds left.
// Counted (RefObj); the controller keeps one embedded.
//
// Threads: UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class ViewerLiveDetailEx : public base::RefObj {
public:
    std::string lotteryId;
    int isCanLottery = 0;
    int remainingTime = 0;  // seconds
};
