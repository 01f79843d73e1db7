// Answers the program's message boxes from inside their own modal loops: registered as an idle handler with the
// application module (which every box's loop runs), it records each shown box and ends it with the next scripted
// answer (2, cancel, when none is scripted).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "UI/MyMsgBox.h"
#include "toolkit/IIdleHandler.h"
#include "toolkit/SHostWnd.h"
#include "win/Window.h"
#include "win/WindowState.h"

class BoxAnswerer : public toolkit::IIdleHandler {
public:
    struct Shown {
        std::wstring content;
        std::wstring title;
        unsigned type = 0;
        win::HWND owner = nullptr;
    };

    bool OnIdle() override {
        auto* host =
            reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA));
        auto* box = dynamic_cast<MyMsgBox*>(host);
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
