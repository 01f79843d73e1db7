// One row of the on-stage request lists and the signed-in list: a member with an avatar, the row's state and its
// switch control. Counted (RefObj): made with one reference; a holder that keeps a row adds one.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/RefObj.h"

namespace toolkit {
class STabCtrl;
}

class MemAskData : public base::RefObj {
public:
    std::string userId;
    std::string avatarUrl;  // the local file of the downloaded avatar
    std::string photoUrl;   // the avatar's web address
    std::string userName;
    std::string company;
    int state = 0;
    toolkit::STabCtrl* switchCtrl = nullptr;  // the row's switch control, set by the row filler; not owned
    uint64_t tick = 0;                        // milliseconds of the tick count; all ones means no time
};

// The answer to a request window's action: (code, UTF-8 message, value). Code 0 is success; the value carries an
// integer result (a confirmation deadline is carried whole, in the clock's 64-bit milliseconds).
using AskDone = std::function<void(int code, const std::string& message, intptr_t value)>;
// A request window's action: (action code, the row or, for the permit switch, 1 or 0 in the pointer, the answer).
using AskAction = std::function<void(int action, MemAskData* item, AskDone done)>;
// All ones: no time given.
constexpr uint64_t kAskNoTime = ~uint64_t{0};
