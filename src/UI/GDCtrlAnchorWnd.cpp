#include "UI/GDCtrlAnchorWnd.h"

#include "win/WindowState.h"

namespace {

// Replaces `held` by references of its own to the entries of `list` (taken before the old ones go).
template <class T>
void Hold(std::vector<base::RefHeld<T>>& held, const std::vector<T*>& list) {
    std::vector<base::RefHeld<T>> next;
    for (T* entry : list)
        if (entry) next.push_back(base::HoldRef(entry));
    held.swap(next);
}

template <class T>
std::vector<const T*> Entries(const std::vector<base::RefHeld<T>>& held) {
    std::vector<const T*> out;
    for (const auto& entry : held) out.push_back(entry.get());
    return out;
}

}  // namespace

void GDCtrlAnchorWnd::Show(CommandFunc onCommand) {
    onCommand_ = std::move(onCommand);
    ShowWindow(win::SW_SHOW);
}

void GDCtrlAnchorWnd::SendCommand(GroupDiscussCmd cmd, void* data) {
    if (busy_ || !onCommand_) return;
    SetBusy();
    // The receiver may replace itself (a new Show) while it runs.
    CommandFunc receiver = onCommand_;
    receiver(cmd, data);
}

void GDCtrlAnchorWnd::SetLimits(int maxTeamCount, int maxMembersCount) {
    maxTeamCount_ = maxTeamCount;
    maxMembersCount_ = maxMembersCount;
}

void GDCtrlAnchorWnd::SetGroupList(const std::vector<GroupDataInfo*>& list) { Hold(groups_, list); }

void GDCtrlAnchorWnd::SetNotepadPreviews(const std::vector<NotepadOverviewGroupInfo*>& list) { Hold(previews_, list); }

std::vector<const GroupDataInfo*> GDCtrlAnchorWnd::GroupList() const { return Entries(groups_); }

std::vector<const NotepadOverviewGroupInfo*> GDCtrlAnchorWnd::NotepadPreviews() const { return Entries(previews_); }
