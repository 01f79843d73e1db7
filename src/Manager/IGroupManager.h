// The group-discussion manager as the main window uses it: leaving the live for the group, the discussion's control
// windows and group voice speech. Completions get (code, text), 0 for success.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

class NotepadDetailInfo;
namespace Im {
class MsgContent;
}

class IGroupManager {
public:
    virtual ~IGroupManager() = default;
    // Takes the viewer from the live into their discussion group; `done` gets (code, text).
    virtual void LeaveLiveForGroup(std::function<void(int, const std::string&)> done) = 0;
    // The discussion's control windows: the viewer's, and the presenter's and assistant's.
    virtual void OpenViewerCtrlWnd() = 0;
    virtual void OpenAnchorCtrlWnd() = 0;
    // Opens speech with the group's own sound played back to the speaker.
    virtual void StartSpeechWithLookback() = 0;
    virtual void StartSpeech() = 0;
    virtual void CloseSpeech() = 0;

    // ---- Group room and notes ----
    // Sends one chat message of the user into the current group's chat room, with the sender's role and name.
    virtual void SendGroupChatMessage(Im::MsgContent* content) = 0;
    // The user picked the tab of group `teamSeq` in the group chat window, whose tab `previousPage` was shown: leaves
    // the current group and enters that one; the window is put on the new tab, or back on the old one.
    virtual void SelectGroup(int teamSeq, int previousPage) = 0;
    // Opens the note editor on `note`; while another note is being edited, brings that editor forward instead.
    virtual void OpenNotepadEditWnd(NotepadDetailInfo* note) = 0;
    // Uploads the note's new pictures and saves it; the editor stays open with its text unless the save succeeds.
    virtual void SubmitNotepad(NotepadDetailInfo* note) = 0;
    // Opens the notes of a team (`readOnly` for the control panels' previews).
    virtual void OpenNotepadListWnd(const std::string& teamId, const std::string& teamSeq, bool readOnly) = 0;
};
