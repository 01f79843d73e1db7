// The modal rating of a live broadcast that a viewer gives when leaving it: a score from 0 to 10, a comment of at
// most 200 characters and the anonymous flag. The dialog only collects the answer; its opener saves it.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/RoomPopup.h"
#include "toolkit/SHostDialog.h"

class RateDialog : public RoomPopupOf<toolkit::SHostDialog> {
public:
    static constexpr int kCommitted = 0;
    static constexpr int kClosed = 2;
    static constexpr int kMaxComment = 200;

    // (result, score text, comment, anonymous), all texts UTF-8.
    using ResultFunc = std::function<void(int, const std::string&, const std::string&, bool)>;

    // The registry's maker (IWndManager::GetOrCreate<RateDialog>(registry, owner)): the object only; its window is
    // made by the modal run.
    static RateDialog* CreateWnd(win::HWND owner);

    // Keeps `result`, lets the application's idle handling run in the dialog's loop and runs DoModal on the owner.
    int ShowModal(ResultFunc result);
    // Runs the dialog on `owner`; afterwards calls the result function with the answer (the texts as last
    // committed: empty unless committed), fires the destroyed event (the registry forgets the dialog) and deletes
    // the dialog. Answers the result.
    int DoModal(win::HWND owner) override;

    // Ends the dialog with kClosed (once).
    void Close() override;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    // The destroyed event and the deletion belong to DoModal, after the answer went out.
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    explicit RateDialog(win::HWND owner);
    ~RateDialog() override;

    void OnScore(int score);
    void OnCommit();

    win::HWND owner_;
    bool ended_ = false;
    ResultFunc result_;
    std::string score_;
    std::string comment_;
    bool anonymous_ = false;
};
