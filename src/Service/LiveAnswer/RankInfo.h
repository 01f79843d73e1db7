// The pass list and award of a quiz, from the platform and in the quiz messages. Counted (RefObj); the list entries
// are plain values in source order.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "base/RefObj.h"

struct RankUser {
    std::string userId;
    std::string empName;
    int rank = 0;
    std::string avatar;
    int answerTakeTimes = 0;
};

class RankInfo : public base::RefObj {
public:
    std::string award;
    int totalPass = 0;
    std::string personalAward;
    std::string rewardWay;
    std::vector<RankUser> rankList;
};
