// The modal question with a count-down that asks a member to go on stage ("上麦申请"): a title, a text, the seconds
// left and a confirm button. An unanswered box ends by itself when the count-down reaches 0.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/SHostDialog.h"

class PrepareCheckBox : public toolkit::SHostDialog {
public:
    static constexpr int kOk = 0;
    static constexpr int kCancel = 2;
    static constexpr int kTimeout = 5;

    PrepareCheckBox();
    ~PrepareCheckBox() override;

    // Runs the box on `owner` with a count-down of `seconds` (UTF-8 texts). Answers kOk for `btn_ok`; kCancel for
    // `btn_cancel`, `btn_close` or a window destroyed without an answer; kTimeout when the count-down reached 0.
    int DoModalBox(win::HWND owner, const std::string& title, const std::string& content, int seconds);
    using toolkit::SHostDialog::DoModal;

    int GetSecondsLeft() const { return seconds_; }

protected:
    // The end codes of one box kind that no button gives.
    struct Codes {
        int timeout;
        int unanswered;  // destroyed or closed without an answer
    };
    PrepareCheckBox(const std::string& layout, Codes codes);
    // The end code of a command from the control named `name`; -1 for other controls.
    virtual int ButtonCode(const std::string& name) const;

    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void Tick();
    void ShowSeconds();
    void KillCountDown();
    void End(int code);

    Codes codes_;
    std::string title_;
    std::string content_;
    int seconds_ = 0;
    uint64_t timer_ = 0;
    bool ended_ = false;
};
