// The quiz running in a room, as the platform reports it to a client that enters the room again. Counted (RefObj).
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefObj.h"

class ReGetQueInfo : public base::RefObj {
public:
    std::string sponsorId;  // the user who runs the quiz
    std::string questionId;
    int questionSort = 0;
    int64_t startTime = 0;
    int answerStatus = 0;  // the quiz step, as the service's answer stage counts it
};
