// The editor of one group note ("layout:gd_notepad_edit"). One at a time, kept in the window registry under its
// class. So far it keeps what the group manager hands it (the note, the busy state) and shows itself with the note;
// the room's windows close it by class.
//
// Threads: UI thread only.
#pragma once

#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "UI/RoomWnd.h"
#include "base/RefHeld.h"
#include "win/Window.h"

class GDNotePadEditWnd : public RoomWnd {
public:
    GDNotePadEditWnd() : RoomWnd("layout:gd_notepad_edit") {}

    // Owned by `owner` (may be none) and centred on it; hidden.
    static GDNotePadEditWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDNotePadEditWnd>(owner); }
    // Without owner.
    static GDNotePadEditWnd* CreateWnd() { return CreateWnd(nullptr); }

    // Busy while a submission is saved: the editor takes no input.
    void SetBusy(bool busy) { busy_ = busy; }
    // Edits `note` (or none), holding a reference of its own; shows the window.
    void SetNote(NotepadDetailInfo* note);
    // Shows the editor and makes it the active window.
    void BringToFront();

    bool IsBusy() const { return busy_; }
    NotepadDetailInfo* Note() const { return note_.get(); }
    // How often BringToFront was called.
    int BroughtToFront() const { return broughtToFront_; }

private:
    bool busy_ = false;
    base::RefHeld<NotepadDetailInfo> note_;
    int broughtToFront_ = 0;
};
