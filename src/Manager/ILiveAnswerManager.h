// The live-quiz manager as the main window and the live-room controller use it: starting a quiz from the room
// toolbar, the main window its quiz windows stand on, and a room's quiz loaded or resumed on entry.
//
// Threads: UI thread only.
#pragma once

#include <string>

class MainWnd;

class ILiveAnswerManager {
public:
    virtual ~ILiveAnswerManager() = default;
    // Checks the quiz's preconditions and opens its windows.
    virtual void StartLiveAnswer() = 0;
    // The main window the quiz windows are owned by and drawn over.
    virtual void BindMainWnd(MainWnd* wnd) = 0;
    // Loads the quiz of the room `roomId`.
    virtual void LoadLiveAnswerInfo(const std::string& roomId) = 0;
    // Picks up the quiz of the room `roomId` where it stands.
    virtual void ResumeLiveAnswer(const std::string& roomId) = 0;
};
