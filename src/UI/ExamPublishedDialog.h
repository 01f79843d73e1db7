// The viewer's question when the anchor pushes an exam and the exam list is not open: "老师推送了一份考试，立即去做
// 考试？" with "稍后再做" and "去考试". Kept in its class's group under the exam's test id; Show runs it modally and
// answers the result callback once: 0 when the viewer chose "去考试", 2 for any other end (cancel, close, Close
// from outside). The dialog then fires its destroyed event and deletes itself; Close before Show does that at once.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/IIdWnd.h"
#include "UI/MyMsgBox.h"

class ExamPublishedDialog : public MyMsgBox, public IIdWnd {
public:
    using ResultFunc = std::function<void(int result, const std::string& text)>;

    // The registry's creator: a dialog for `testId` run on `owner` (the main window).
    static ExamPublishedDialog* CreateWnd(win::HWND owner, const std::string& testId);

    // Runs the dialog; returns after the callback ran and the object was deleted.
    void Show(ResultFunc result);

    // Ends a shown dialog as not confirmed. A dialog made but not shown has no run to end: it fires its destroyed
    // event and deletes itself at once.
    void Close() override;

private:
    ExamPublishedDialog(win::HWND owner, const std::string& testId);

    win::HWND owner_;
};
