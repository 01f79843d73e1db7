// The live-quiz manager module. So far it has its shape only: it keeps the main window it was bound to and the rooms
// it was asked to load and resume, behind read accessors; every call is logged.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "Manager/ILiveAnswerManager.h"
#include "Module/ModuleSingleton.h"

class LiveAnswerManager : public ModuleSingleton<LiveAnswerManager, ILiveAnswerManager> {
public:
    void Load() override {}
    void UnLoad() override { mainWnd_ = nullptr; }

    void StartLiveAnswer() override;
    void BindMainWnd(MainWnd* wnd) override;
    void LoadLiveAnswerInfo(const std::string& roomId) override;
    void ResumeLiveAnswer(const std::string& roomId) override;

    MainWnd* BoundMainWnd() const { return mainWnd_; }
    const std::string& LoadedRoom() const { return loadedRoom_; }
    const std::string& ResumedRoom() const { return resumedRoom_; }

private:
    MainWnd* mainWnd_ = nullptr;
    std::string loadedRoom_;
    std::string resumedRoom_;
};
