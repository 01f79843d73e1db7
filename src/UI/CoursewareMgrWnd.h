// The courseware manager: the presenter's uploaded courseware to open, upload or delete ("layout:courseware_mgr").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"

class CoursewareMgrWnd : public RoomWnd {
public:
    CoursewareMgrWnd();

    // Owned by and centred on the main window; hidden.
    static CoursewareMgrWnd* CreateWnd() { return MakeRoomWnd<CoursewareMgrWnd>(); }

    // Whether the user may start showing a document now (the presenter or an assistant); so far only kept.
    void EnableStartShow(bool enable) { startShow_ = enable; }
    bool IsStartShowEnabled() const { return startShow_; }

private:
    bool startShow_ = false;
};
