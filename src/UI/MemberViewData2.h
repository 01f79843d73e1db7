// One row of the room's member list: the member's id, display name, local avatar file and whether the member is
// muted. Built from a MemberInfo; counted (RefObj).
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class MemberViewData2 : public base::RefObj {
public:
    std::string userId;
    std::string userName;
    std::string avatarPath;
    bool isForbid = false;
    int state = 0;  // the row's shown state (set through MainWnd::SetMemberStateInList)
};
