// A questionnaire ("intg") of the room as the anchor's list gives it. Counted (RefObj): made with one reference; a
// list handed to a completion holds one reference per entry.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefObj.h"

class AnchorQue : public base::RefObj {
public:
    std::string intgId;
    std::string intgTitle;
    std::string intgAuthor;
    bool isPush = false;  // pushed to this room already
    std::string intgPic;
    int intgType = 0;
    int64_t intgStartTime = 0;  // local-time stamp in seconds; 0 when absent
    int64_t intgEndTime = 0;
    std::string intgDesc;
    int amount = 0;  // the reward total in fen, cut towards zero
    int rpCount = 0;
    int rpMoney = 0;  // money of one red packet in fen
};
