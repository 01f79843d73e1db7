// Test doubles of the live-quiz service and manager, the ask-wall manager and the group manager, as the main window
// uses them: each records its calls; the quiz service answers a settable stage.
#pragma once

#include <string>
#include <vector>

#include "Manager/IGroupManager.h"
#include "Manager/IImQueManager.h"
#include "Manager/ILiveAnswerManager.h"
#include "Module/ModuleSingleton.h"
#include "Service/LiveAnswer/ILiveAnswer.h"

class FakeLiveAnswer : public ModuleSingleton<FakeLiveAnswer, ILiveAnswer> {
public:
    int GetAnswerStage() override { return stage; }
    int stage = kStageReset;
};

class FakeLiveAnswerManager : public ModuleSingleton<FakeLiveAnswerManager, ILiveAnswerManager> {
public:
    void StartLiveAnswer() override { ++starts; }
    int starts = 0;
};

class FakeImQueManager : public ModuleSingleton<FakeImQueManager, IImQueManager> {
public:
    void QueryImQue(bool onWallOnly) override { queries.push_back(onWallOnly); }
    std::vector<bool> queries;
};

class FakeGroupManager : public ModuleSingleton<FakeGroupManager, IGroupManager> {
public:
    void StartSpeechWithLookback() override { calls.push_back("StartSpeechWithLookback"); }
    void StartSpeech() override { calls.push_back("StartSpeech"); }
    void CloseSpeech() override { calls.push_back("CloseSpeech"); }
    std::vector<std::string> calls;
};
