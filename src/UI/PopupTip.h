// The program's toast: a borderless, top-most window with a short text that closes itself after a time. Each call
// makes its own window; the tip deletes itself after its window's final message.
//
// Threads: UI thread only (its one-shot timer is set and fires on the UI thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/SHostWnd.h"

class PopupTip : public toolkit::SHostWnd {
public:
    // Kinds: 0 normal, 2 tab tip (bubble with arrow), anything else warning.
    static constexpr int kNormal = 0;
    static constexpr int kWarning = 1;
    static constexpr int kTabTip = 2;

    // A tip centred on the owner (on the screen when the owner is not a window). Answers the tip (it deletes itself;
    // do not keep the pointer), or null when its window could not be made.
    static PopupTip* Show(const std::wstring& text, int kind, int durationMs, win::HWND owner);
    static PopupTip* Show(const std::string& utf8, int kind, int durationMs, win::HWND owner);
    static PopupTip* Show(const std::wstring& text, int kind, win::HWND owner);
    static PopupTip* Show(const std::string& utf8, int kind, win::HWND owner);
    static PopupTip* ShowWarning(const std::wstring& text, win::HWND owner);
    static PopupTip* ShowWarning(const std::string& utf8, win::HWND owner);
    // A tip as a child of `parent`, centred horizontally on the screen point with its top edge at it.
    static PopupTip* ShowAt(toolkit::CPoint screenPt, const std::wstring& text, int kind, int subKind, int durationMs,
                            win::HWND parent);
    static PopupTip* ShowAt(toolkit::CPoint screenPt, const std::string& utf8, int kind, int subKind, int durationMs,
                            win::HWND parent);

    // Number of tips alive now (tests).
    static int LiveCount();
    // The tips asked for so far, oldest first, and their clearing (tests).
    struct Record {
        std::wstring text;
        int kind = 0;
        int subKind = 0;
        int durationMs = 0;
        win::HWND parent = nullptr;
    };
    static const std::vector<Record>& Shown();
    static void ClearShown();

    int GetKind() const { return kind_; }
    int GetDuration() const { return durationMs_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    void OnDestroy() override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    PopupTip();
    ~PopupTip() override;
    static PopupTip* Make(const std::wstring& text, int kind, int subKind, int durationMs, win::HWND parent);
    void OnTimerFired();

    int durationMs_ = 5000;
    int kind_ = kNormal;
    int subKind_ = 0;
    std::wstring text_;
    uint64_t timerId_ = 0;
};
