#include "UI/GDCtrlAnchorWnd.h"

#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "win/WindowState.h"

namespace {

// Replaces `held` by `list`, taking a reference on every new entry before releasing the old ones.
template <class T>
void ReplaceHeld(std::vector<T*>& held, const std::vector<T*>& list) {
    std::vector<T*> next;
    next.reserve(list.size());
    for (T* entry : list) {
        if (!entry) continue;
        entry->AddRef();
        next.push_back(entry);
    }
    held.swap(next);
    for (T* entry : next) entry->Release();
}

}  // namespace

GDCtrlAnchorWnd::~GDCtrlAnchorWnd() {
    ReplaceHeld(groups_, {});
    ReplaceHeld(previews_, {});
}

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

void GDCtrlAnchorWnd::SetGroupList(const std::vector<GroupDataInfo*>& list) { ReplaceHeld(groups_, list); }

void GDCtrlAnchorWnd::SetNotepadPreviews(const std::vector<NotepadOverviewGroupInfo*>& list) {
    ReplaceHeld(previews_, list);
}
