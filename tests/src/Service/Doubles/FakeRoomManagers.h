// Test doubles of the live-quiz manager, the ask-wall manager and the group manager, as the main window uses them:
// each records its calls.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Manager/IGroupManager.h"
#include "Manager/IImQueManager.h"
#include "Manager/ILiveAnswerManager.h"
#include "Module/ModuleSingleton.h"

// Three independent doubles that share no state and only note what was asked of them, in public
// counters and lists that a test reads directly. They carry out no action, fire no events and give
// no answers through callbacks, so whatever would follow from a real reply has to be triggered by
// the test. The lists keep call order within one double, but nothing records the order between
// different doubles.
class FakeLiveAnswerManager : public ModuleSingleton<FakeLiveAnswerManager, ILiveAnswerManager> {
public:
    IRoomView* BindMainWnd() override {
        ++binds;
        // Callers get no room view, so tests can check that binding was requested but not what
        // happens in a view.
        return nullptr;
    }
    void StartLiveAnswer() override { ++starts; }
    void LoadLiveAnswerInfo(std::string roomId) override { loads.push_back(std::move(roomId)); }
    void ResumeLiveAnswer(std::string roomId) override { resumes.push_back(std::move(roomId)); }
    int binds = 0;
    int starts = 0;
    std::vector<std::string> loads;
    std::vector<std::string> resumes;
};

class FakeImQueManager : public ModuleSingleton<FakeImQueManager, IImQueManager> {
public:
    void QueryImQue(bool staff) override { queries.push_back(staff); }
    void PutOnWall(const std::string& askId) override { putOnWall.push_back(askId); }
    // Only the ask id is kept; the reply's content is ignored and cannot be checked here.
    void ReplyQue(const std::string& askId, Im::MsgContent*) override { replies.push_back(askId); }
    void SetAutoOnWall(bool enable) override { autoOnWall.push_back(enable); }
    std::vector<bool> queries;
    std::vector<std::string> putOnWall;
    std::vector<std::string> replies;
    std::vector<bool> autoOnWall;
};

class FakeGroupManager : public ModuleSingleton<FakeGroupManager, IGroupManager> {
public:
    void StartSpeechWithLookback() override { calls.push_back("StartSpeechWithLookback"); }
    void StartSpeech() override { calls.push_back("StartSpeech"); }
    void CloseSpeech() override { calls.push_back("CloseSpeech"); }
    // The completion is dropped uncalled, so steps that the caller puts into it do not run.
    void LeaveLiveForGroup(std::function<void(int, const std::string&)>) override {
        calls.push_back("LeaveLiveForGroup");
    }
    void OpenAnchorCtrlWnd() override { calls.push_back("OpenAnchorCtrlWnd"); }
    void OpenViewerCtrlWnd() override { calls.push_back("OpenViewerCtrlWnd"); }
    void SendGroupChatMessage(Im::MsgContent*) override { calls.push_back("SendGroupChatMessage"); }
    void SelectGroup(int, int) override { calls.push_back("SelectGroup"); }
    void OpenNotepadEditWnd(NotepadDetailInfo*) override { calls.push_back("OpenNotepadEditWnd"); }
    void SubmitNotepad(NotepadDetailInfo*) override { calls.push_back("SubmitNotepad"); }
    void OpenNotepadListWnd(const std::string& teamId, const std::string& teamSeq, bool readOnly) override {
        // The arguments become part of the entry, separated by spaces: team "7", sequence "2" and
        // read-only give "OpenNotepadListWnd 7 2 read-only". The other slots record the bare name,
        // so their arguments are lost.
        calls.push_back("OpenNotepadListWnd " + teamId + " " + teamSeq + (readOnly ? " read-only" : ""));
    }
    std::vector<std::string> calls;
};
