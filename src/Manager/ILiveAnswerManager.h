// The live-quiz manager as the main window uses it: starting a quiz from the room toolbar.
//
// Threads: UI thread only.
#pragma once

class ILiveAnswerManager {
public:
    virtual ~ILiveAnswerManager() = default;
    // Checks the quiz's preconditions and opens its windows.
    virtual void StartLiveAnswer() = 0;
};
