// The emoticon picker: its tiles, placement, the reported pick and the hide on focus loss.
#include "UI/EmoticonSelector.h"

#include <memory>
#include <utility>

#include "Module/ModuleManager.h"
#include "Service/Im/IImService.h"
#include "toolkit/SSmileyCtrl.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {
constexpr char kLayout[] = "layout:emoticon_selector";
constexpr char kTileView[] = "tv_emoticon_selector";
}  // namespace

EmoticonSelector::EmoticonSelector() : WndBase(kLayout), im_(Get<Im::IImService>()) {}

EmoticonSelector::~EmoticonSelector() {
    // The tile view holds the selector as its adapter without owning it: it must not reach it any more.
    if (toolkit::STileView* tiles = GetTileView()) tiles->SetAdapter(nullptr);
}

EmoticonSelector* EmoticonSelector::CreateWnd() {
    auto* wnd = new EmoticonSelector();
    if (!wnd->Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

toolkit::STileView* EmoticonSelector::GetTileView() { return FindChildByName2<toolkit::STileView>(kTileView); }

bool EmoticonSelector::OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) {
    const bool result = WndBase::OnInitDialog(focusWnd, initParam);
    // The selector outlives its tile view's use of it: a non-owning handle.
    if (toolkit::STileView* tiles = GetTileView()) {
        tiles->SetAdapter(std::shared_ptr<toolkit::ILvAdapter>(std::shared_ptr<void>(), this));
    }
    return result;
}

Im::IImService* EmoticonSelector::Im() {
    if (!im_) im_ = Get<Im::IImService>();
    return im_;
}

void EmoticonSelector::getView(int position, toolkit::SItemPanel* tile, const pugi::xml_node& templ) {
    if (!tile->IsInitialized()) {
        tile->InitFromTemplate(templ);
        if (auto* button = tile->FindChildByName2<toolkit::SWindow>("btn_emoticon")) {
            button->SubscribeEvent(toolkit::EVT_CMD, [this](toolkit::EventArgs* evt) {
                OnTileClicked(evt->sender);
                return true;
            });
        }
    }
    const int n = position + 1;
    if (auto* img = tile->FindChildByName2<toolkit::SImageWnd>("img_emoticon")) {
        // A missing or unreadable picture leaves the tile without image; it still selects its code.
        std::shared_ptr<toolkit::IBitmap> picture;
        if (Im::IImService* im = Im()) {
            if (auto source = toolkit::CSmileySource::Load(im->GetEmoticonPath2x(im->FormatEmoticonId(n)))) {
                picture = source->GetBitmap();
            }
        }
        img->SetImage(std::move(picture));
    }
    tile->SetUserData(static_cast<uintptr_t>(n));
}

void EmoticonSelector::OnTileClicked(toolkit::SWindow* button) {
    toolkit::SWindow* root = button;
    while (root && !dynamic_cast<toolkit::SItemPanel*>(root)) root = root->GetParent();
    Im::IImService* im = Im();
    if (!root || !im) return;
    Select(im->FormatEmoticonId(static_cast<int>(root->GetUserData())));
}

void EmoticonSelector::Popup(int x, int y, Selection selection) {
    selection_ = std::move(selection);
    poppedAt_ = toolkit::CPoint(x, y);
    const toolkit::CRect rc = GetNativeWindowRect();
    SetWindowPos(nullptr, x - rc.Width() / 2, y - rc.Height(), rc.Width(), rc.Height(),
                 win::SWP_SHOWWINDOW | win::SWP_NOZORDER);
}

void EmoticonSelector::Select(const std::string& code) {
    // The handler may open the picker again with a new one: it runs from a copy.
    Selection selection = selection_;
    if (selection) selection(code);
}

bool EmoticonSelector::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    if (msg == win::WM_KILLFOCUS) HideLater();
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
