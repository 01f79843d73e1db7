// Answers the program's message boxes from inside their own modal loops: registered as an idle handler with the
// application module (which every box's loop runs), it records each shown box and ends it with the next scripted
// answer (2, cancel, when none is scripted).
//
// The box is the dialog whose modal loop runs the idle handlers, not the active window: a window shown while the box
// is up (a wall opened by a late reply, the main window brought forward) takes the activation, and the box's loop
// runs its idle handlers again only after another message, which may never come.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "UI/MyMsgBox.h"
#include "toolkit/IIdleHandler.h"
#include "toolkit/TestDriver.h"

class BoxAnswerer : public toolkit::IIdleHandler {
public:
    struct Shown {
        std::wstring content;
        std::wstring title;
        unsigned type = 0;
        win::HWND owner = nullptr;
    };

    bool OnIdle() override {
        auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
        if (!box || !box->IsShown() || box->GetResultCode() != -1) return false;
        shown.push_back({box->GetContent(), box->GetTitle(), box->GetType(), box->GetOwner()});
        int answer = 2;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        box->OnBtnClick(answer);
        return false;
    }

    std::vector<Shown> shown;
    std::deque<int> answers;
};
