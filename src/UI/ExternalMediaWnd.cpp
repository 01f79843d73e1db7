// The media-source drop-down: its rows, the reported choice and the hide on focus loss.
#include "UI/ExternalMediaWnd.h"

#include <utility>

#include "base/TextConv.h"
#include "toolkit/SListView.h"
#include "win/WindowState.h"

namespace {

// SetWindowPos's SWP_NOSENDCHANGING: no WM_WINDOWPOSCHANGING is sent (the window layer sends none anyway).
constexpr win::UINT kSwpNoSendChanging = 0x0400;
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

toolkit::CPoint ExternalMediaWnd::PlaceFor(int flags, int x, int y, int height) {
    toolkit::CPoint at(x, y);
    if (flags & kCentreX) {
        at.x -= kWidth / 2;
    } else if (flags & kRight) {
        at.x -= kWidth;
    }
    if (flags & kMiddleY) {
        at.y -= height / 2;
    } else if (flags & kBottom) {
        at.y -= height;
    }
    return at;
}

void ExternalMediaWnd::Show(const std::vector<ProcInfo*>& entries, int flags, int x, int y, Choice choice) {
    // A hide still pending from the last showing must not reach this one.
    CancelHideLater();
    choice_ = std::move(choice);
    adapter_->SetData(entries);
    flags_ = flags;
    shownAt_ = toolkit::CPoint(x, y);
    const int height = HeightFor(adapter_->getCount());
    const toolkit::CPoint at = PlaceFor(flags, x, y, height);
    SetWindowPos(nullptr, at.x, at.y, kWidth, height, win::SWP_NOZORDER | win::SWP_SHOWWINDOW | kSwpNoSendChanging);
}

void ExternalMediaWnd::Choose(int index) {
    ProcInfo* entry = adapter_->GetItem(index);
    if (!entry) return;
    // The choice may replace the entries: the chosen one is held while it runs.
    entry->AddRef();
    Choice choice = std::exchange(choice_, nullptr);
    if (choice) choice(entry);
    entry->Release();
    if (IsWindow()) HideLater();
}

bool ExternalMediaWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    if (msg == win::WM_KILLFOCUS) {
        // A click outside the list closes it without a choice.
        choice_ = nullptr;
        HideLater();
    }
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
