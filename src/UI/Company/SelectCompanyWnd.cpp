// Company drop-down: rows from the records, one choice per Show, deferred hide.
#include "UI/Company/SelectCompanyWnd.h"

#include "Manager/IWndManager.h"
#include "base/TextConv.h"
#include "toolkit/SListView.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:select_company";
constexpr char kList[] = "lv_company";
constexpr char kName[] = "text_name";
constexpr char kSpace[] = "text_space_holder";
constexpr char kUserId[] = "text_user_id";
constexpr char kCompany[] = "text_company_name";
constexpr char kState[] = "radio_state";
constexpr wchar_t kFourBlanks[] = L"    ";
constexpr wchar_t kEllipsis[] = L"...";
constexpr size_t kShownIdChars = 15;
constexpr int kWidth = 331;
constexpr int kRowPitch = 70;
constexpr int kDivider = 2;

}  // namespace

SelectCompanyWnd::SelectCompanyWnd() : WndBase(kLayout) {}

SelectCompanyWnd* SelectCompanyWnd::CreateWnd() { return new SelectCompanyWnd(); }

// A drop-down that already has a window comes back unchanged, so `parent` matters only for the
// call that makes the window. The zero size is provisional, as Show sets the real place and size.
SelectCompanyWnd* SelectCompanyWnd::Open(IWndManager* registry, win::HWND parent) {
    SelectCompanyWnd* wnd = IWndManager::GetOrCreate<SelectCompanyWnd>(registry);
    if (!wnd || wnd->IsWindow()) return wnd;
    if (!wnd->Create(parent, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    // A window made by Create gets no WM_INITDIALOG from Windows, so it is sent by hand.
    // OnInitDialog makes the adapter, and until then Show returns without doing anything.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

// Counts after the conversion to wide characters, so the limit applies to characters and not to
// UTF-8 bytes. "ABCDEFGHIJKLMNOPQRST" (20) is shown as "...FGHIJKLMNOPQRST", while an id of
// exactly 15 stays whole.
std::wstring SelectCompanyWnd::ShownUserId(const std::string& userId) {
    std::wstring id = base::Utf8ToWide(userId);
    if (id.size() <= kShownIdChars) return id;
    return kEllipsis + id.substr(id.size() - kShownIdChars);
}

bool SelectCompanyWnd::OnInitDialog(win::HWND, win::LPARAM) {
    adapter_ = std::make_shared<ItemDataProvider<EmployeeViewData>>(
        [this](int, EmployeeViewData* row, toolkit::SWindow* panel) { FillRow(row, panel); });
    adapter_->ItemClickEvent += [this](EmployeeViewData* row) { OnRowClick(row); };
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(adapter_);
    return true;
}

void SelectCompanyWnd::FillRow(EmployeeViewData* row, toolkit::SWindow* panel) {
    if (toolkit::SWindow* w = panel->FindChildByName(kName)) w->SetWindowText(base::Utf8ToWide(row->userName));
    if (toolkit::SWindow* w = panel->FindChildByName(kSpace)) w->SetWindowText(kFourBlanks);
    if (toolkit::SWindow* w = panel->FindChildByName(kUserId)) w->SetWindowText(ShownUserId(row->userId));
    if (toolkit::SWindow* w = panel->FindChildByName(kCompany)) w->SetWindowText(base::Utf8ToWide(row->enterpriseName));
    if (toolkit::SWindow* w = panel->FindChildByName(kState)) {
        // The radio button only displays the state: disabled, it cannot be switched by the user,
        // and the choice comes from the click on the row.
        w->EnableWindow(false, true);
        w->SetCheck(row->isCurrent);
    }
}

void SelectCompanyWnd::Show(const std::vector<EmployeeViewData*>& rows, int x, int y, Choice choice) {
    if (rows.empty() || !adapter_) return;
    // A hide still pending from the last choice or focus loss would otherwise close the list that
    // is about to be shown.
    CancelHideLater();
    choice_ = std::move(choice);
    adapter_->SetData(rows);
    // The last row goes without its 2 pixel divider: three rows give 3 * 70 - 2 = 208.
    const int height = static_cast<int>(rows.size()) * kRowPitch - kDivider;
    SetWindowPos(nullptr, x, y, kWidth, height, win::SWP_NOZORDER);
    ShowWindow(win::SW_SHOW);
}

void SelectCompanyWnd::OnRowClick(EmployeeViewData* row) {
    // A click on the current company is no choice: nothing is reported, `choice_` stays and the
    // list remains open.
    if (row->isCurrent) return;
    if (choice_) {
        // Emptied before the call: a second click, even from inside the function, reaches nothing.
        Choice choice = std::move(choice_);
        choice_ = nullptr;
        choice(row);
    }
    HideLater();
}

bool SelectCompanyWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    // Only the hide is scheduled here; `choice_` is kept until the next Show replaces it or the
    // window is destroyed.
    if (msg == win::WM_KILLFOCUS) HideLater();
    // A pending choice ends without being reported (the base drops a pending hide).
    if (msg == win::WM_DESTROY) choice_ = nullptr;
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
