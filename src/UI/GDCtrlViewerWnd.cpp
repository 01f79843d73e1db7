#include "UI/GDCtrlViewerWnd.h"

#include "win/WindowState.h"

void GDCtrlViewerWnd::LoadNotepadPreviews(NotePreviewsLoader loader) {
    previewsLoader_ = std::move(loader);
    if (!previewsLoader_) return;
    // The answer may come after the panel is gone.
    std::weak_ptr<bool> alive = alive_;
    previewsLoader_([this, alive](int code, std::string, const std::vector<NotepadOverviewGroupInfo*>& list) {
        if (alive.expired() || code != 0) return;
        previews_.clear();
        for (NotepadOverviewGroupInfo* info : list)
            if (info) previews_.push_back(base::HoldRef(info));
    });
}

void GDCtrlViewerWnd::SetMemberList(const std::vector<ViewerSpeechInfo*>& list, ViewerSpeechInfo* own) {
    members_.clear();
    for (ViewerSpeechInfo* info : list)
        if (info) members_.push_back(base::HoldRef(info));
    own_ = own ? base::HoldRef(own) : nullptr;
}

void GDCtrlViewerWnd::Show() {
    CenterWindow(GetOwner());
    ShowWindow(win::SW_SHOW);
}

std::vector<const ViewerSpeechInfo*> GDCtrlViewerWnd::MemberList() const {
    std::vector<const ViewerSpeechInfo*> out;
    for (const auto& info : members_) out.push_back(info.get());
    return out;
}

std::vector<const NotepadOverviewGroupInfo*> GDCtrlViewerWnd::NotepadPreviews() const {
    std::vector<const NotepadOverviewGroupInfo*> out;
    for (const auto& info : previews_) out.push_back(info.get());
    return out;
}
