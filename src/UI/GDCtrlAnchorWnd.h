// The presenter's (and an assistant's) control panel of the breakout-group discussion ("layout:group_discuss"):
// creating the groups, watching them discuss, and the speech stage. One at most, kept in the window registry under
// its class. So far it has its frame only: the room's windows close it by class, and going on air closes it.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "UI/RoomWnd.h"
#include "base/RefHeld.h"
#include "win/Window.h"

class GDCtrlAnchorWnd : public RoomWnd {
public:
    GDCtrlAnchorWnd() : RoomWnd("layout:group_discuss") {}

    // Owned by `owner` and centred; hidden.
    static GDCtrlAnchorWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDCtrlAnchorWnd>(owner); }

    // ---- Speech stage ----
    // (team id, viewer id, team number, done)
    using ApproveSpeechFunc = std::function<void(std::string, std::string, std::string, ResultCallback)>;
    // (viewer id, done)
    using StopSpeechFunc = std::function<void(std::string, ResultCallback)>;
    // (URL, done(ok, local path))
    using DownloadAvatarFunc = std::function<void(const std::string&, std::function<void(bool, std::string)>)>;

    // Replaces the speakers and requests shown; each row holds a reference of its own.
    void SetSpeechList(const std::vector<ViewerSpeechInfo*>& list);
    void SetOnApproveSpeech(ApproveSpeechFunc f) { onApproveSpeech_ = std::move(f); }
    void SetOnStopSpeech(StopSpeechFunc f) { onStopSpeech_ = std::move(f); }
    void SetOnDownloadAvatar(DownloadAvatarFunc f) { onDownloadAvatar_ = std::move(f); }

    std::vector<const ViewerSpeechInfo*> SpeechList() const;
    const ApproveSpeechFunc& OnApproveSpeech() const { return onApproveSpeech_; }
    const StopSpeechFunc& OnStopSpeech() const { return onStopSpeech_; }
    const DownloadAvatarFunc& OnDownloadAvatar() const { return onDownloadAvatar_; }

private:
    std::vector<base::RefHeld<ViewerSpeechInfo>> speechList_;
    ApproveSpeechFunc onApproveSpeech_;
    StopSpeechFunc onStopSpeech_;
    DownloadAvatarFunc onDownloadAvatar_;
};
