// The problem report's dialog: the user describes the problem (10 to 200 characters) and sends it or closes the
// dialog. The dialog only collects the text; the reporter sends it.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "toolkit/SHostDialog.h"

class FeedbackReportWnd : public toolkit::SHostDialog {
public:
    static constexpr int kSent = 1;
    static constexpr int kClosed = 2;
    static constexpr int kMinChars = 10;
    static constexpr int kMaxChars = 200;

    FeedbackReportWnd();
    ~FeedbackReportWnd() override;

    // Runs the dialog on `owner`: kSent for "btn.send", kClosed otherwise. Activates the owner at the end.
    int DoModal(win::HWND owner = nullptr) override;
    // The description (UTF-8) as sent; empty unless sent.
    const std::string& Text() const { return text_; }
    // The owner of the run under way.
    win::HWND Owner() const { return owner_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    void OnContentChanged();
    void OnSend();
    void End(int code);

    win::HWND owner_ = nullptr;
    std::string text_;
};
