// One room member as the member lists show it: id, name, avatar address and local file, organisation and whether
// the member is muted. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class MemberInfo : public base::RefObj {
public:
    std::string userId;
    std::string userName;
    std::string userPhoto;   // the avatar's address
    std::string avatarPath;  // the avatar's local file once downloaded, else empty
    std::string orgName;
    bool isForbid = false;  // muted
};
