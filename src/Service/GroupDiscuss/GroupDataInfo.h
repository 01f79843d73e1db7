// One discussion group as the platform lists it. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "base/RefObj.h"

class GroupDataInfo : public base::RefObj {
public:
    std::string teamId;
    int teamSeq = 0;  // the group's number shown to users
    int membersCount = 0;
    std::string rlDiscussId;              // the group's chat room at the group-chat service
    std::string rlVoipId;                 // the group's voice meeting there
    std::vector<std::string> userPhotos;  // the members' photo URLs (or local files once downloaded)
};
