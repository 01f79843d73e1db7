// One discussion team of the current room. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class TeamStructInfo : public base::RefObj {
public:
    std::string teamId;
    int teamSeq = -1;         // the group's number shown to users; -1 until set
    std::string rlDiscussId;  // the group's chat room at the group-chat service
    std::string rlVoipId;     // the group's voice meeting there
};
