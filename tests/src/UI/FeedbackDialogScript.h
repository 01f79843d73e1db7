// Scripts one modal run of the problem report's dialog: the dialog met, its owner recorded, then the description
// typed and sent, or the dialog closed.
#pragma once

#include <string>
#include <vector>

#include "ModalScript.h"
#include "UI/FeedbackReportWnd.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/TestDriver.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace uitest {

// The active window's problem-report dialog, or null.
inline FeedbackReportWnd* ActiveFeedbackDialog() {
    auto* host =
        reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA));
    return dynamic_cast<FeedbackReportWnd*>(host);
}

// Adds the steps of one dialog run to `script`: `owners` gets the dialog's owner (null when no dialog was active);
// a non-empty `text` is typed and sent, an empty one closes the dialog.
inline void ScriptFeedbackDialog(ModalScript& script, const std::wstring& text, std::vector<win::HWND>* owners) {
    script.Then([text, owners] {
        FeedbackReportWnd* dialog = ActiveFeedbackDialog();
        owners->push_back(dialog != nullptr ? dialog->Owner() : nullptr);
        ASSERT_NE(dialog, nullptr);
        if (text.empty()) {
            toolkit::test::Click(toolkit::test::Find(dialog, "btn.close"));
        } else {
            toolkit::test::Type(toolkit::test::Find(dialog, "content"), text);
        }
    });
    if (text.empty()) return;
    script.Then([] {
        FeedbackReportWnd* dialog = ActiveFeedbackDialog();
        ASSERT_NE(dialog, nullptr);
        toolkit::test::Click(toolkit::test::Find(dialog, "btn.send"));
    });
}

}  // namespace uitest
