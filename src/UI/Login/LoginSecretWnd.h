// The pass-code room dialog: the user types a live-room id and its pass code. The last values entered successfully
// are offered again for the rest of the run (they stay in memory and never reach a log).
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "toolkit/SHostDialog.h"

class LoginSecretWnd : public toolkit::SHostDialog {
public:
    // (code, room id, pass code): 0 with both texts on enter, 1 with empty texts on close.
    using ResultFunc = std::function<void(int, const std::string&, const std::string&)>;

    LoginSecretWnd();

    // Runs the dialog on `owner`; the result function is called once before it ends. Answers 1 after an enter,
    // 2 after a close.
    int DoModal(win::HWND owner, ResultFunc result);
    using toolkit::SHostDialog::DoModal;

    static constexpr const wchar_t* kEmptyText = L"直播间ID和直播间口令不能为空！";
    static constexpr const wchar_t* kErrorCaption = L"错误";

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    void OnEnter();
    void OnClose() override;
    void UpdateEnter();

    ResultFunc result_;
    win::HWND owner_ = nullptr;
    bool ended_ = false;
};
