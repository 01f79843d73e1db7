// One enterprise the logged-in user is bound to as an employee.
//
// Threads: a record made and read on the UI thread; its count may be released anywhere.
#pragma once

#include <string>

#include "base/RefObj.h"

class Company : public base::RefObj {
public:
    std::string enterpriseId;
    std::string enterpriseName;
};
