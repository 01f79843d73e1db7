// Test doubles of the live-quiz manager, the ask-wall manager and the group manager, as the main window uses them:
// each records its calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Manager/IGroupManager.h"
#include "Manager/IImQueManager.h"
#include "Manager/ILiveAnswerManager.h"
#include "Module/ModuleSingleton.h"

class FakeLiveAnswerManager : public ModuleSingleton<FakeLiveAnswerManager, ILiveAnswerManager> {
public:
    void StartLiveAnswer() override { ++starts; }
    void BindMainWnd(MainWnd* wnd) override { boundWnd = wnd; }
    void LoadLiveAnswerInfo(const std::string& roomId) override { loaded.push_back(roomId); }
    void ResumeLiveAnswer(const std::string& roomId) override { resumed.push_back(roomId); }
    int starts = 0;
    MainWnd* boundWnd = nullptr;
    std::vector<std::string> loaded;
    std::vector<std::string> resumed;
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
    void LeaveLiveForGroup(std::function<void(int, const std::string&)>) override {
        calls.push_back("LeaveLiveForGroup");
    }
    void OpenAnchorCtrlWnd() override { calls.push_back("OpenAnchorCtrlWnd"); }
    void OpenViewerCtrlWnd() override { calls.push_back("OpenViewerCtrlWnd"); }
    std::vector<std::string> calls;
};
