// One entry of a raise-hand list: the member, the organisation, where the member stands (0 hand raised, 1 prepare check
// under way, 2 passed the check; the server's value for its own list) and the creation time of the room entry it was
// made from. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefObj.h"

class RaiseHandleUserInfo : public base::RefObj {
public:
    std::string userId;
    std::string userName;
    std::string userPhoto;
    std::string reservedText;  // kept for the windows; always empty here
    int reservedNumber = 0;    // likewise 0
    std::string orgName;
    int status = 0;
    int64_t createTime = 0;  // seconds since 1970; 0 for entries of the server's list
    std::string avatarPath;  // the avatar's local file, filled by whoever shows the entry
};
