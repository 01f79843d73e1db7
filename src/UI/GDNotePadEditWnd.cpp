#include "UI/GDNotePadEditWnd.h"

#include "win/WindowState.h"

void GDNotePadEditWnd::SetNote(NotepadDetailInfo* note) {
    note_ = note ? base::HoldRef(note) : nullptr;
    ShowWindow(win::SW_SHOW);
}

void GDNotePadEditWnd::BringToFront() {
    ++broughtToFront_;
    ShowWindow(win::SW_SHOW);
    win::SetActiveWindow(GetHwnd());
}
