// The logged-in user's person detail: name, avatar, real-name state and organisation path.
//
// Threads: the session's record is read and written on the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class PersonInfo : public base::RefObj {
public:
    std::string id;
    std::string userName;
    std::string userImg;      // avatar URL
    std::string localAvatar;  // the avatar's file in the user file cache; set by DownloadAvatar
    int verifyStatus = 0;     // 0 not verified, 1 verified, 2 under review, -1 failed
    std::string allFullPath;
    std::string allFullPathCn;
};
