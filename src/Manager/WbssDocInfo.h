// One row of the courseware lists: a document of the presenter's own courseware or of a secret room's list.
// Counted (RefObj): made with one reference; the courseware window adds one for each row it keeps.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class WbssDocInfo : public base::RefObj {
public:
    std::string docId;  // the whiteboard library's document id (UTF-8)
    std::string name;   // the file name (UTF-8)
    int selected = 0;   // 1 on the row the courseware window has selected
};
