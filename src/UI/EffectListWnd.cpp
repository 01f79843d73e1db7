/*
 * Shows effects as tiles with picture, price and name beside the main window's toolbar, and lets
 * the user spend a balance on one of them. SetData builds the tiles, starts their picture
 * downloads and shows the list; a click marks a tile and sets the button's state, and the button
 * hands the marked effect to one of two handlers and hides the list. Losing the focus hides it
 * too, except when a toast of its own took the focus. Tiles are reference counted, since a
 * download may outlast the window, and a shared flag tells late completions that the window is
 * gone.
 */
#include "UI/EffectListWnd.h"

#include <utility>

#include "Module/ModuleManager.h"
#include "Service/Gift/EffectUnit.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
#include "Service/Timer/ITimer.h"
#include "UI/GiftPrizeBoxes.h"
#include "UI/PopupTip.h"
#include "Util/Log.h"
#include "Util/Money.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

using giftbox::SetText;
using giftbox::Show;

namespace {

constexpr const char* kTag = "EffectListWnd";
constexpr char kLayout[] = "layout:effect_listwnd";
constexpr char kToolbar[] = "live.room.toolbar.bkgnd";
constexpr char kEffectButton[] = "btn_effect";
constexpr int kOriginalSize = 0;
// The list's left edge lies this far left of the toolbar's right edge, its top this far above the button's bottom.
constexpr int kToolbarOverlap = 6;
constexpr int kAboveButton = 150;
constexpr int kUsablePage = 0;
constexpr int kUnusablePage = 1;

}  // namespace

// ---- EffectListUnit ----

EffectListUnit::EffectListUnit(EffectUnit* effect) : effect_(effect) { effect_->AddRef(); }

// Gives back the reference taken in the constructor, so the effect lives as long as its tile, even
// when only a picture completion still holds that tile.
EffectListUnit::~EffectListUnit() { effect_->Release(); }

// ---- EffectListWnd ----

EffectListWnd::EffectListWnd(toolkit::SWindow* parent)
    : GiftMessageBoxBase(kLayout, parent),
      adapter_(std::make_shared<ItemDataProvider<EffectListUnit>>(
          [this](int, EffectListUnit* unit, toolkit::SWindow* tile) { FillTile(unit, tile); })) {
    adapter_->ItemClickEvent += [this](EffectListUnit* unit) { OnTileClick(unit); };
}

// After WM_DESTROY the tiles are already released and this finds an empty list; it matters for an
// object that goes without that message.
EffectListWnd::~EffectListWnd() {
    *alive_ = false;
    ReleaseUnits();
}

EffectListWnd* EffectListWnd::CreateWnd(toolkit::SWindow* parent) {
    auto* wnd = new EffectListWnd(parent);
    if (!wnd->CreateBox(0, 0)) return nullptr;  // the final message deleted the object
    const toolkit::CRect rc = wnd->GetNativeWindowRect();
    // SWP_NOSIZE makes the width and height passed here irrelevant: only the position changes.
    wnd->SetWindowPos(nullptr, kLeft, kTop, rc.Width(), rc.Height(),
                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    return wnd;
}

// Clears both handlers, so they have to be set after the window is created; any set earlier are
// dropped here.
bool EffectListWnd::OnInitDialog(win::HWND, win::LPARAM) {
    use_ = nullptr;
    insufficient_ = nullptr;
    toastShown_ = false;
    if (auto* list = FindChildByName2<toolkit::SListView>("list_effects")) list->SetAdapter(adapter_);
    btnEffect_ = FindChildByName(kEffectButton);
    textBalance_ = FindChildByName("text_mymili");
    IFileCache* caches = Get<IFileCache>();
    files_ = caches ? caches->GetUserCache() : nullptr;
    timer_ = Get<ITimer>();
    return false;
}

void EffectListWnd::SetData(const std::vector<EffectUnit*>& effects, int64_t balanceFen, toolkit::SHostWnd* mainWnd) {
    VKLOG_INFO(kTag, "SetData: %zu effects", effects.size());
    // Tiles are made only while there are none: a later call on the same window keeps the first
    // call's effects and their pictures, and renews the balance, the selection and the position.
    if (units_.empty()) MakeUnits(effects);
    // Nothing is selected at the start, so the button stays disabled until a usable tile is
    // clicked.
    if (btnEffect_) btnEffect_->EnableWindow(false, true);
    for (EffectListUnit* unit : units_) unit->selected = false;
    adapter_->SetData(units_);
    balanceFen_ = balanceFen;
    SetText(textBalance_, "米粒" + money::FormatFen(balanceFen_, true));
    mainWnd_ = mainWnd;
    // Needs mainWnd_ from the line before, and runs ahead of showing so the list does not appear
    // in its old place and jump.
    PlaceBesideToolbar();
    ShowWindow(win::SW_SHOWNORMAL);
}

// Null effects are skipped. The reference each new tile starts with belongs to units_ and is
// dropped by ReleaseUnits.
void EffectListWnd::MakeUnits(const std::vector<EffectUnit*>& effects) {
    for (EffectUnit* effect : effects) {
        if (!effect) continue;
        auto* unit = new EffectListUnit(effect);
        units_.push_back(unit);
        FetchPicture(unit);
    }
}

// Without a cache or a valid address no download starts, and the tile goes on showing its default
// picture.
void EffectListWnd::FetchPicture(EffectListUnit* unit) {
    const base::Url url(unit->Effect()->effectImgUrl);
    if (!files_ || !url.IsValid()) return;
    // The completion holds the tile, and lets it go with itself even when it is never called.
    unit->AddRef();
    std::shared_ptr<EffectListUnit> held(unit, [](EffectListUnit* u) { u->Release(); });
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<ItemDataProvider<EffectListUnit>> list = adapter_;
    files_->GetAvatar(kOriginalSize, url, [held, alive, list](int code, std::string, SvrFile* file) {
        const auto token = alive.lock();
        const auto adapter = list.lock();
        // A failure keeps the default picture; a window gone meanwhile is left alone.
        if (!token || !*token || !adapter || code != 0 || !file) return;
        // The path is stored before the refresh, which has the tiles filled again and so picks the
        // new picture up.
        held->imagePath = file->GetLocalPath();
        adapter->Refresh();
    });
}

// Tiles are filled again after each refresh, so both the shown and the hidden state of every part
// is set here. Whether the effect can be used picks the page and the pair of picture controls on
// it; within the pair, the default shows whenever the file could not be loaded.
void EffectListWnd::FillTile(EffectListUnit* unit, toolkit::SWindow* tile) {
    const EffectUnit* effect = unit->Effect();
    if (auto* tab = dynamic_cast<toolkit::STabCtrl*>(tile->FindChildByName("tab_effect_image")))
        tab->SetCurSel(effect->canUse ? kUsablePage : kUnusablePage);
    toolkit::SWindow* picture = tile->FindChildByName(effect->canUse ? "effect_avatar" : "effect_avatar_disabled");
    const bool loaded = giftbox::SetPictureFile(picture, unit->imagePath);
    Show(picture, loaded);
    Show(tile->FindChildByName(effect->canUse ? "effect_avatar_default" : "effect_avatar_disabled_default"), !loaded);
    SetText(tile->FindChildByName("text_mili"), money::FormatFen(effect->effectPrice, true) + "米粒");
    SetText(tile->FindChildByName("text_name"), effect->effectName);
    Show(tile->FindChildByName("img_selected"), unit->selected);
}

// At most one tile is selected. Clicking an unusable one also drops the earlier selection, so the
// button ends up disabled and the effect's message is shown instead.
void EffectListWnd::OnTileClick(EffectListUnit* unit) {
    for (EffectListUnit* u : units_) u->selected = false;
    const EffectUnit* effect = unit->Effect();
    if (effect->canUse) {
        unit->selected = true;
    } else {
        // The toast takes the focus; that focus loss must not hide the list.
        toastShown_ = true;
        // The flag is set before this call, so a focus loss raised during it already finds the
        // flag.
        PopupTip::Show(effect->effectMsg, PopupTip::kNormal, kToastMs, mainWnd_ ? mainWnd_->GetHwnd() : nullptr);
    }
    adapter_->Refresh();
    if (btnEffect_) btnEffect_->EnableWindow(effect->canUse, true);
}

void EffectListWnd::UseSelected() {
    EffectListUnit* chosen = nullptr;
    for (EffectListUnit* unit : units_) {
        if (unit->selected) {
            chosen = unit;
            break;
        }
    }
    if (!chosen) return;
    // The selection is used up before a handler runs: a second press finds no tile and does
    // nothing until one is clicked again.
    chosen->selected = false;
    // A price equal to the balance is enough: with 500 left, an effect at 500 is used and one at
    // 501 goes to the insufficient handler. If the handler needed is not set, the list stays open.
    if (chosen->Effect()->effectPrice > balanceFen_) {
        VKLOG_INFO(kTag, "balance %lld below the price %d", static_cast<long long>(balanceFen_),
                   chosen->Effect()->effectPrice);
        if (!insufficient_) return;
        insufficient_();
    } else {
        if (!use_) return;
        use_(chosen->Effect());
    }
    ShowWindow(win::SW_HIDE);
}

// With the toolbar's right edge at 300 and the button's bottom at 700, the list goes to 294, 550.
// Without a main window it stays where it is.
void EffectListWnd::PlaceBesideToolbar() {
    if (!mainWnd_) return;
    const toolkit::CRect toolbar = giftbox::ScreenRectOf(mainWnd_->FindChildByName(kToolbar));
    const toolkit::CRect button = giftbox::ScreenRectOf(mainWnd_->FindChildByName(kEffectButton));
    const toolkit::CRect rc = GetNativeWindowRect();
    SetWindowPos(nullptr, toolbar.right - kToolbarOverlap, button.bottom - kAboveButton, rc.Width(), rc.Height(),
                 win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// A toast excuses exactly one focus loss: the flag is cleared here, and the list takes the focus
// back through a timer, after the current focus message has been handled. Without a timer service
// the list just stays visible.
void EffectListWnd::OnFocusLost() {
    if (!toastShown_) {
        ShowWindow(win::SW_HIDE);
        return;
    }
    toastShown_ = false;
    if (!timer_) return;
    // Drops a reactivation still waiting, so no more than one is pending and activateTimer_ names
    // it.
    timer_->KillTimer(activateTimer_);
    // The callback uses the window directly, which is why WM_DESTROY has to kill this timer.
    activateTimer_ = timer_->SetOnceTimer(0, [this](uint64_t) {
        activateTimer_ = 0;
        // Activation brings the keyboard focus with it, as on the desktop, so the next focus loss hides the list.
        win::SetActiveWindow(GetHwnd());
        win::SetFocus(GetHwnd());
    });
}

bool EffectListWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->nameFrom == kEffectButton) {
            UseSelected();
            return true;
        }
        if (evt->nameFrom == "btn_close") {
            Close();
            return true;
        }
    }
    return GiftMessageBoxBase::_HandleEvent(evt);
}

bool EffectListWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                         win::LRESULT& result) {
    // The message still goes on to the base class below, whatever the focus loss did.
    if (msg == win::WM_KILLFOCUS) OnFocusLost();
    if (msg == win::WM_DESTROY) {
        *alive_ = false;
        if (timer_) timer_->KillTimer(activateTimer_);
        activateTimer_ = 0;
        // The list is emptied before the tiles are released, so it no longer refers to them when
        // their references go.
        adapter_->SetData({});
        ReleaseUnits();
    }
    return GiftMessageBoxBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// Drops only the window's own references; a tile with a download under way lives until that
// completion is gone. Clearing the vector makes a second call harmless, as when the destructor
// follows WM_DESTROY.
void EffectListWnd::ReleaseUnits() {
    for (EffectListUnit* unit : units_) unit->Release();
    units_.clear();
}
