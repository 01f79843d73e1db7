// The crash report dialog: tells the user the client has crashed and takes a description of at most 200
// characters. "btn.send" ends it with 1 and keeps the text (UTF-8); "btn.cancel" and "btn.close" end it with 2.
// UI thread only (the sender's single thread).
#pragma once

#include <string>

#include "toolkit/SHostDialog.h"

namespace toolkit {
class SRichEdit;
}

class CrashReportDlg : public toolkit::SHostDialog {
public:
    CrashReportDlg();
    ~CrashReportDlg() override;

    // The text taken by "btn.send"; empty otherwise.
    const std::string& GetText() const { return text_; }
    // The description box, once the dialog has initialised.
    toolkit::SRichEdit* Edit() const { return edit_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    void OnSend();

    toolkit::SRichEdit* edit_ = nullptr;
    std::string text_;
};
