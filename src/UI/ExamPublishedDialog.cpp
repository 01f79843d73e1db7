// The pushed-exam question.
#include "UI/ExamPublishedDialog.h"

#include <utility>

namespace {
// Asks one modal question and turns the box's code into the two answers its opener knows. The
// object owns itself: it is deleted at the end of Show, or by Close if it was never shown. Nobody
// may use the pointer after either.
constexpr unsigned kLayoutType = 1;
constexpr int kConfirmed = 1;  // the box's OK
constexpr int kGoToExam = 0;
constexpr int kLater = 2;
}  // namespace

ExamPublishedDialog* ExamPublishedDialog::CreateWnd(win::HWND owner, const std::string& testId) {
    return new ExamPublishedDialog(owner, testId);
}

ExamPublishedDialog::ExamPublishedDialog(win::HWND owner, const std::string& testId)
    : MyMsgBox(kLayoutType), IIdWnd(testId), owner_(owner) {}

void ExamPublishedDialog::Show(ResultFunc result) {
    const int code =
        DoModalWithButtons(owner_, L"老师推送了一份考试，立即去做考试？", L"考试推送", L"稍后再做", L"去考试");
    // The callback runs while the dialog still exists; the destroyed event and the deletion follow
    // it.
    if (result) result(code == kConfirmed ? kGoToExam : kLater, "");
    destroyHandlers();
    delete this;
}

void ExamPublishedDialog::Close() {
    // Cancel ends the modal run, and Show then does the cleanup. Deleting here would pull the
    // object from under the running Show.
    if (IsShown()) {
        Cancel();
        return;
    }
    destroyHandlers();
    delete this;
}
