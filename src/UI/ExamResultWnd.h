// The anchor's exam results window: the platform's results page of one pushed exam, kept in its class's group under
// the exam's push id. It closes on "btn_close" or from outside; the opener learns of it through the destroyed event.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/ExamPageWnd.h"

class ExamResultWnd : public ExamPageWnd {
public:
    // The registry's creator: a hidden window owned by `owner` with the id `examId`; null when it could not be made.
    static ExamResultWnd* CreateWnd(win::HWND owner, const std::string& examId);

private:
    explicit ExamResultWnd(const std::string& examId) : ExamPageWnd(examId, exampage::Role::kAnchor) {}
};
