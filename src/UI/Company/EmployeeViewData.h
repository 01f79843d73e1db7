// One row of the company drop-down: an employee identity of the logged-in user in one enterprise.
//
// Threads: UI thread only (the count is atomic, as every RefObj's).
#pragma once

#include <string>

#include "base/RefObj.h"

class EmployeeViewData : public base::RefObj {
public:
    std::string enterpriseId;
    std::string enterpriseName;
    std::string userId;
    std::string userName;
    bool isCurrent = false;
};
