// A lecturer of a secret room. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class SLecturer : public base::RefObj {
public:
    std::string userId;
    std::string enterpriseId;
    std::string name;
    std::string reserved;  // a fourth text the list does not fill
    int status = 0;        // 0 not authorised, 1 authorised
};
