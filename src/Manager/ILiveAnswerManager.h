// The live-quiz manager: the main window's quiz button, the re-entry into a running quiz and the binding to the main
// window, as the main window and the live-room controller use it.
//
// Threads: UI thread only.
#pragma once

#include <string>

class IRoomView;

class ILiveAnswerManager {
public:
    virtual ~ILiveAnswerManager() = default;
    // Takes the main window from the window registry, keeps it as the owner of the quiz's toasts and the parent of
    // its windows, and answers it.
    virtual IRoomView* BindMainWnd() = 0;
    // Checks the quiz's preconditions and opens its windows.
    virtual void StartLiveAnswer() = 0;
    // Loads the quiz description of the room just entered (anchors and assistants only).
    virtual void LoadLiveAnswerInfo(std::string roomId) = 0;
    // Re-enters the quiz running in the room after this client (re)joined it.
    virtual void ResumeLiveAnswer(std::string roomId) = 0;
};
