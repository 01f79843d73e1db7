// The exam id window.
#include "UI/ExamMainWnd.h"

#include "Util/Log.h"

namespace {
constexpr int kWidth = 800;
constexpr int kHeight = 600;
}  // namespace

ExamMainWnd* ExamMainWnd::CreateWnd(win::HWND owner, const std::string& examId) {
    auto* wnd = new ExamMainWnd(examId);
    if (!wnd->Create(owner, 0, 0, kWidth, kHeight)) return nullptr;  // the final message deleted the object
    wnd->SetOwner(owner);
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

void ExamMainWnd::TrySubmitExam() {
    VKLOG_INFO("ExamMainWnd", "TrySubmitExam %s", GetId().c_str());
    ++submitRequests_;
}
