// The viewer's control panel of the breakout-group discussion ("layout:group_ctrl_viewer"): the speakers, the user's
// own row from which he applies to speak, and the groups' note previews. One at most, kept in the window registry
// under its class. So far it keeps what the group manager hands it (callbacks, rows, the previews' loader) and shows
// itself; the room's windows close it by class.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "UI/RoomWnd.h"
#include "base/RefHeld.h"
#include "win/Window.h"

class GDCtrlViewerWnd : public RoomWnd {
public:
    // (URL, done(ok, local path))
    using DownloadAvatarFunc = std::function<void(const std::string&, std::function<void(bool, std::string)>)>;
    // (viewer id, done)
    using StopSpeechFunc = std::function<void(std::string, ResultCallback)>;
    using NotePreviewsCallback = std::function<void(int, std::string, const std::vector<NotepadOverviewGroupInfo*>&)>;
    using NotePreviewsLoader = std::function<void(NotePreviewsCallback)>;

    GDCtrlViewerWnd() : RoomWnd("layout:group_ctrl_viewer") {}

    // Owned by `owner` and centred on it; hidden.
    static GDCtrlViewerWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDCtrlViewerWnd>(owner); }

    void SetOnDownloadAvatar(DownloadAvatarFunc f) { onDownloadAvatar_ = std::move(f); }
    void SetOnApplySpeech(std::function<void(ResultCallback)> f) { onApplySpeech_ = std::move(f); }
    void SetOnStopSpeech(StopSpeechFunc f) { onStopSpeech_ = std::move(f); }
    // Keeps the loader and loads the previews with it.
    void LoadNotepadPreviews(NotePreviewsLoader loader);
    // Replaces the rows: the room's speakers and requests, and the user's own row (none while he is in no group).
    // Each row holds a reference of its own.
    void SetMemberList(const std::vector<ViewerSpeechInfo*>& list, ViewerSpeechInfo* own);
    // Shows the panel centred on its owner.
    void Show();

    const DownloadAvatarFunc& OnDownloadAvatar() const { return onDownloadAvatar_; }
    const std::function<void(ResultCallback)>& OnApplySpeech() const { return onApplySpeech_; }
    const StopSpeechFunc& OnStopSpeech() const { return onStopSpeech_; }
    std::vector<const ViewerSpeechInfo*> MemberList() const;
    // The user's own row, or null.
    const ViewerSpeechInfo* OwnRow() const { return own_.get(); }
    // The previews of the last load that answered 0.
    std::vector<const NotepadOverviewGroupInfo*> NotepadPreviews() const;

private:
    DownloadAvatarFunc onDownloadAvatar_;
    std::function<void(ResultCallback)> onApplySpeech_;
    StopSpeechFunc onStopSpeech_;
    NotePreviewsLoader previewsLoader_;
    std::vector<base::RefHeld<ViewerSpeechInfo>> members_;
    base::RefHeld<ViewerSpeechInfo> own_;
    std::vector<base::RefHeld<NotepadOverviewGroupInfo>> previews_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
