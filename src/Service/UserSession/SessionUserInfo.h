// The logged-in user's record, answered by the user session.
//
// Threads: a value record; the session's copy is read and written on the UI thread.
#pragma once

#include <string>

struct SessionUserInfo {
    std::string userId;
    std::string secret;
    std::string account;
    std::string appId;
    std::string appName;
    std::string sid;
    std::string token;
    std::string userDir;  // the user's data folder, ending with "/"
    std::string enterpriseId;
    std::string mobilePhone;
    std::string userSig;
    bool companyLimit = false;
};
