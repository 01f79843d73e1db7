// One lottery of a room: its place in the reply, id, name, the seconds left and its state. Counted (RefObj).
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class LotteryItem : public base::RefObj {
public:
    std::string index;  // position in the reply as decimal text
    std::string lotteryId;
    std::string lotteryName;
    int remainingTime = 0;  // seconds, as the server gives them
    int lotteryStatus = 0;
};
