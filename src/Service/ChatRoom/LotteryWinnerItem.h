// One winner of a room's lottery. Counted (RefObj).
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class LotteryWinnerItem : public base::RefObj {
public:
    std::string index;  // position in the reply as decimal text
    std::string userName;
    std::string photo;       // the photo's address
    std::string localPhoto;  // the downloaded photo, empty until it arrived
    std::string reserved;    // left empty
    std::string orgName;
    std::string prizeName;
    int reservedValue = 0;  // left 0
};
