// The company drop-down under the main window's company name: one row per employee identity of the user, the
// current one marked. Reports at most one choice per Show, then hides itself (through a 0 ms timer); losing the
// focus hides it without a choice. Created once through the window registry and reused.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "UI/Company/EmployeeViewData.h"
#include "UI/ItemDataProvider.h"
#include "UI/WndBase.h"

class IWndManager;

class SelectCompanyWnd : public WndBase {
public:
    using Choice = std::function<void(EmployeeViewData*)>;

    // The registry's creator: the object only; Open makes its window.
    static SelectCompanyWnd* CreateWnd();
    // Gets or creates the drop-down and, when it has no window yet, makes it as a hidden pop-up tool window of
    // `parent` and initialises it. Null when its window could not be made.
    static SelectCompanyWnd* Open(IWndManager* registry, win::HWND parent);

    // With at least one row: keeps `choice`, shows the rows and the window at (x, y) (screen), 331 wide and
    // rows x 70 - 2 high. With none: nothing happens and `choice` is dropped.
    void Show(const std::vector<EmployeeViewData*>& rows, int x, int y, Choice choice);

    // What a row shows for a user id: longer than 15 characters, "..." and its last 15.
    static std::wstring ShownUserId(const std::string& userId);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    SelectCompanyWnd();
    ~SelectCompanyWnd() override = default;
    void FillRow(EmployeeViewData* row, toolkit::SWindow* panel);
    void OnRowClick(EmployeeViewData* row);

    std::shared_ptr<ItemDataProvider<EmployeeViewData>> adapter_;
    Choice choice_;
};
