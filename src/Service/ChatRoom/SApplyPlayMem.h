// One member of a rotating-play, stage or signed-in list: id, name, application time and avatar address. Counted
// (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class SApplyPlayMem : public base::RefObj {
public:
    std::string anchorId;
    std::string anchorName;
    std::string applyTime;  // as the server writes it
    std::string avatar;
};
