#include "UI/GDNotePadListWnd.h"

#include "win/WindowState.h"

void GDNotePadListWnd::SetTeam(std::string teamId, std::string teamSeq, std::string imDiscussId) {
    teamId_ = std::move(teamId);
    teamSeq_ = std::move(teamSeq);
    imDiscussId_ = std::move(imDiscussId);
}

void GDNotePadListWnd::SetNotes(const std::vector<NotepadDetailInfo*>& notes) {
    notes_.clear();
    for (NotepadDetailInfo* note : notes)
        if (note) notes_.push_back(base::HoldRef(note));
    ShowWindow(win::SW_SHOW);
}

std::vector<NotepadDetailInfo*> GDNotePadListWnd::Notes() const {
    std::vector<NotepadDetailInfo*> out;
    for (const auto& note : notes_) out.push_back(note.get());
    return out;
}
