// The live quiz's service as the room's windows ask it: the stage of the running quiz.
//
// Threads: UI thread only.
#pragma once

class ILiveAnswer {
public:
    static constexpr int kStageReset = 1000;
    static constexpr int kStageAnswering = 1001;

    virtual ~ILiveAnswer() = default;
    // The quiz's answer stage: 1000 after a reset, 1001 while a quiz runs.
    virtual int GetAnswerStage() = 0;
};
