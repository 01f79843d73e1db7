// The result of a secret room's role check: the kind of access granted, the user's authorisation state and the
// heartbeat interval in milliseconds. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include "base/RefObj.h"

class DataCheckRecret : public base::RefObj {
public:
    int secretType = 0;       // 1: the room's heartbeat is sent while inside
    int authorizeStatus = 0;  // as the server gives it
    int heartbeatTime = 0;    // milliseconds
};
