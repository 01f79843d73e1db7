// One app that a login name opens (the app lists of the password and verification-code queries).
//
// Threads: UI thread; its count may be released anywhere.
#pragma once

#include <string>

#include "base/RefObj.h"

class DomainInfo : public base::RefObj {
public:
    std::string appId;
    std::string appName;
    std::string extra;  // left empty by the app-list queries
    bool flag = false;
    bool isPlugin = false;
};
