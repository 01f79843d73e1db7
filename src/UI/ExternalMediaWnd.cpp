// The media-source drop-down: its rows, the reported choice and the hide on focus loss.
#include "UI/ExternalMediaWnd.h"

#include <utility>

#include "base/TextConv.h"
#include "toolkit/SListView.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:external_media";
constexpr int kWidth = 110;

}  // namespace

ExternalMediaWnd::ExternalMediaWnd()
    : WndBase(kLayout),
      adapter_(std::make_shared<ItemDataProvider<ProcInfo>>([](int, ProcInfo* entry, toolkit::SWindow* row) {
          if (toolkit::SWindow* name = row->FindChildByName(std::string("text_name"))) {
              name->SetWindowText(base::Utf8ToWide(entry->displayName));
          }
      })) {
    adapter_->ItemClickEvent += [this](ProcInfo* entry) {
        for (int i = 0; i < adapter_->getCount(); ++i) {
            if (adapter_->GetItem(i) == entry) return Choose(i);
        }
    };
}

ExternalMediaWnd* ExternalMediaWnd::CreateWnd() {
    auto* wnd = new ExternalMediaWnd();
    if (!wnd->Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

bool ExternalMediaWnd::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* list = dynamic_cast<toolkit::SListView*>(FindChildByName("lv_media"))) list->SetAdapter(adapter_);
    return true;
}

void ExternalMediaWnd::Show(const std::vector<ProcInfo*>& entries, int flags, int x, int y, Choice choice) {
    adapter_->SetData(entries);
    choice_ = std::move(choice);
    flags_ = flags;
    shownAt_ = toolkit::CPoint(x, y);
    SetWindowPos(nullptr, x, y, kWidth, HeightFor(adapter_->getCount()), win::SWP_SHOWWINDOW | win::SWP_NOZORDER);
}

void ExternalMediaWnd::Choose(int index) {
    ProcInfo* entry = adapter_->GetItem(index);
    if (!entry) return;
    entry->AddRef();
    ShowWindow(win::SW_HIDE);
    Choice choice = std::exchange(choice_, nullptr);
    if (choice) choice(entry);
    entry->Release();
}

bool ExternalMediaWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    if (msg == win::WM_KILLFOCUS) HideLater();
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
