// One row of the courseware lists: a document of the whiteboard library's courseware service, as the controller
// builds it for the courseware manager. Counted (RefObj): made with one reference; a holder that keeps a row adds one.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class WbssDocInfo : public base::RefObj {
public:
    std::string docId;  // UTF-8
    std::string name;   // the file name, UTF-8
    int selected = 0;   // 1 on the chosen row of its list
};
