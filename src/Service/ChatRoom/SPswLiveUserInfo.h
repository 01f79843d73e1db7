// The entering or leaving user as the room's enter and leave commands describe it: the lecturer fields and the
// user's secret-room role and authorisation. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include "Service/ChatRoom/SLecturer.h"

class SPswLiveUserInfo : public SLecturer {
public:
    int secretType = 0;
    int authorizeStatus = 0;
};
