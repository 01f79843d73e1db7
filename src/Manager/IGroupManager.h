// The group-discussion manager as the main window's speech button uses it: group voice speech.
//
// Threads: UI thread only.
#pragma once

class IGroupManager {
public:
    virtual ~IGroupManager() = default;
    // Opens speech with the group's own sound played back to the speaker.
    virtual void StartSpeechWithLookback() = 0;
    virtual void StartSpeech() = 0;
    virtual void CloseSpeech() = 0;
};
