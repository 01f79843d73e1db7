// A person's card: id, name, avatar address, organisation and whether the user follows the person. Counted
// (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class PersonDetail : public base::RefObj {
public:
    std::string userId;
    std::string userName;
    std::string userImg;
    std::string orgName;
    bool isFollow = true;
};
