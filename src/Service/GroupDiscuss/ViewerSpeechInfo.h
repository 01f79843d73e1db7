// One speaker or speech request of a group discussion's speech stage. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefObj.h"

class ViewerSpeechInfo : public base::RefObj {
public:
    std::string viewerId;
    std::string userName;
    std::string userPhoto;
    int requestState = 0;   // 0 speaking, 1 the group asked to speak, -1 the user's own record before any request
    int64_t startTime = 0;  // seconds since 1970 when the speech started; 0 for a request
    std::string teamId;
    std::string teamSeq;
};
