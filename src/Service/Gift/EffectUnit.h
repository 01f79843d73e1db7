// One paid avatar effect of a room, as the platform lists it: the order code UseEffect sends back, the animation's
// code carried in effect messages, its texts, picture, price in fen and sort order. A counted record.
//
// Threads: a record; whoever holds a reference may read it.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefObj.h"

class EffectUnit : public base::RefObj {
public:
    std::string appId;
    bool canUse = false;
    std::string code;
    std::string effectCode;
    std::string effectMsg;
    std::string effectImgUrl;
    std::string effectName;
    int32_t effectPrice = 0;
    int32_t effectSort = 0;
};
