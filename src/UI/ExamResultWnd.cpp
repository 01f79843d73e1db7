// The anchor's exam results window.
#include "UI/ExamResultWnd.h"

ExamResultWnd* ExamResultWnd::CreateWnd(win::HWND owner, const std::string& examId) {
    auto* wnd = new ExamResultWnd(examId);
    if (!wnd->CreateOwned(owner)) return nullptr;
    return wnd;
}
