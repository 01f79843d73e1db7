// The program's modal message box: a content text, optionally a title, and one or two buttons; answers 1 (OK) or
// 2 (cancel, the close button, Cancel, any other destruction, or a refused second run while one is shown).
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "toolkit/SHostDialog.h"

class MyMsgBox : public toolkit::SHostDialog {
public:
    // Type 1 selects the layout "layout:msg_box2" (title, OK and cancel), any other "layout:msg_box".
    MyMsgBox(const std::wstring& content, const std::wstring& title, unsigned type);
    explicit MyMsgBox(unsigned type);
    ~MyMsgBox() override;

    // Builds a box, runs it on `owner` and answers its result.
    static int Show(win::HWND owner, const std::wstring& content, const std::wstring& title, unsigned type);

    int DoModal(win::HWND owner) override;
    // Stores the texts and type (the layout stays the one chosen at construction), then runs.
    int DoModal(win::HWND owner, const std::wstring& content, const std::wstring& title, unsigned type);
    // Runs with its own button set-up: labels for cancel and OK (an empty label hides its button). The cancel button
    // answers `cancelCode` (2 unless given; 7, "no", where a close of the box must answer otherwise than that button).
    int DoModalWithButtons(win::HWND owner, const std::wstring& content, const std::wstring& title,
                           const std::wstring& cancelLabel, const std::wstring& okLabel, int cancelCode = 2);
    // Ends the shown run with 2.
    void Cancel();
    // Ends the shown run with `id`.
    void OnBtnClick(int id);
    void EndDialog(int code) override;

    bool IsShown() const { return shown_; }
    int GetResultCode() const { return result_; }
    const std::wstring& GetContent() const { return content_; }
    const std::wstring& GetTitle() const { return title_; }
    unsigned GetType() const { return type_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    void OnDestroy() override;

private:
    int RunModal(win::HWND owner);
    void DefaultSetup();
    void ButtonSetup(const std::wstring& cancelLabel, const std::wstring& okLabel, int cancelCode);

    std::wstring title_;
    std::wstring content_;
    unsigned type_ = 0;
    win::HWND owner_ = nullptr;
    bool shown_ = false;
    int result_ = -1;
    std::function<void()> buttonSetup_;
};
