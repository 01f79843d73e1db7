// One lottery-winner announcement scrolled over the big video view: the winner's name and the prize's. The
// controller builds it from the room's lottery-win notification; the main window keeps its own copies. Counted.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class BroadcastData : public base::RefObj {
public:
    std::wstring winnerName;
    std::wstring prizeName;
};
