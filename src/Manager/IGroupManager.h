// The group-discussion manager as the main window uses it: group voice speech, leaving the live for the group and
// the discussion's control windows.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

class IGroupManager {
public:
    virtual ~IGroupManager() = default;
    // Opens speech with the group's own sound played back to the speaker.
    virtual void StartSpeechWithLookback() = 0;
    virtual void StartSpeech() = 0;
    virtual void CloseSpeech() = 0;
    // Takes the viewer from the live into their discussion group; `done` gets (code, text).
    virtual void LeaveLiveForGroup(std::function<void(int, const std::string&)> done) = 0;
    // The discussion's control windows: the presenter's and assistant's, and the viewer's.
    virtual void OpenAnchorCtrlWnd() = 0;
    virtual void OpenViewerCtrlWnd() = 0;
};
