// A user of the current room with a local avatar: first the default picture for the gender, then the downloaded
// one. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class LiveUserInfo : public base::RefObj {
public:
    std::string userId;
    std::string userName;
    int gender = 0;          // 1 male, 2 female, anything else unknown
    std::string userPhoto;   // the avatar's address
    std::string avatarPath;  // the avatar's local file
};
