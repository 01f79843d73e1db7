// The breakout-group discussion of a live room for the signed-in user: leaving the live for the own group, the
// presenter's and the viewer's control windows and group voice speech. So far it has its shape only: every operation
// writes one log line and is kept in the call record, and a completion is answered once with (1, "") at once on the
// calling thread, so no caller waits.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Manager/IGroupManager.h"
#include "Module/ModuleSingleton.h"
#include "base/ThreadChecker.h"

class GroupManager : public ModuleSingleton<GroupManager, IGroupManager> {
public:
    // IGroupManager
    void LeaveLiveForGroup(std::function<void(int, const std::string&)> done) override;
    void OpenViewerCtrlWnd() override;
    void OpenAnchorCtrlWnd() override;
    void StartSpeechWithLookback() override;
    void StartSpeech() override;
    void CloseSpeech() override;

    // The names of the operations called so far, oldest first.
    const std::vector<std::string>& Calls() const { return calls_; }

private:
    friend class ModuleSingleton<GroupManager, IGroupManager>;
    GroupManager() = default;
    ~GroupManager() override = default;

    void NotHandled(const char* name);

    std::vector<std::string> calls_;
    VK_THREAD_CHECKER(ownerThread_);
};
