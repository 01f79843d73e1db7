// The notes of one discussion group ("layout:gd_notepad_list"). One at most, kept in the window registry under its
// class. So far it keeps what the group manager hands it (read-only flag, team, notes) and shows itself with the
// notes; the room's windows close it by class.
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <vector>

#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "UI/RoomWnd.h"
#include "base/RefHeld.h"
#include "win/Window.h"

class GDNotePadListWnd : public RoomWnd {
public:
    GDNotePadListWnd() : RoomWnd("layout:gd_notepad_list") {}

    // Owned by `owner` (may be none) and centred on it; hidden.
    static GDNotePadListWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDNotePadListWnd>(owner); }
    // Without owner.
    static GDNotePadListWnd* CreateWnd() { return CreateWnd(nullptr); }

    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    void SetTeam(std::string teamId, std::string teamSeq, std::string imDiscussId);
    // Replaces the notes (each row holds a reference of its own) and shows the window.
    void SetNotes(const std::vector<NotepadDetailInfo*>& notes);

    bool IsReadOnly() const { return readOnly_; }
    const std::string& TeamId() const { return teamId_; }
    const std::string& TeamSeq() const { return teamSeq_; }
    const std::string& ImDiscussId() const { return imDiscussId_; }
    std::vector<NotepadDetailInfo*> Notes() const;

private:
    bool readOnly_ = false;
    std::string teamId_;
    std::string teamSeq_;
    std::string imDiscussId_;
    std::vector<base::RefHeld<NotepadDetailInfo>> notes_;
};
