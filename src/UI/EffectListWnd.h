// The room's paid avatar effects ("layout:effect_listwnd"): a tile per effect with its picture, price and name, the
// user's balance, and the button that uses the chosen one. It pops up beside the main window's toolbar, is hidden
// rather than closed after a use or when it loses the focus, and hands every decision to its two callbacks: the use
// of an affordable effect, and the recharge offer when the price is above the balance. Money is integer fen
// throughout.
//
// Threads: UI thread only; the picture fetches complete on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/GiftMessageBoxBase.h"
#include "UI/ItemDataProvider.h"
#include "base/RefObj.h"

class EffectUnit;
class IServerFile;
class ITimer;

// One tile of the effect list: the effect (a counted reference), whether it is the chosen one and its picture's
// local path (empty until fetched).
class EffectListUnit : public base::RefObj {
public:
    explicit EffectListUnit(EffectUnit* effect);

    EffectUnit* Effect() const { return effect_; }

    std::string id;  // left empty
    bool selected = false;
    std::string imagePath;

private:
    ~EffectListUnit() override;

    EffectUnit* effect_;
};

class EffectListWnd : public GiftMessageBoxBase {
public:
    using UseFunc = std::function<void(EffectUnit*)>;
    using InsufficientFunc = std::function<void()>;

    static constexpr int kLeft = 265;
    static constexpr int kTop = 340;
    static constexpr int kToastMs = 1500;

    explicit EffectListWnd(toolkit::SWindow* parent);

    // Made hidden at (265, 340), owned by the parent control's host window, initialised; null when its window
    // cannot be made.
    static EffectListWnd* CreateWnd(toolkit::SWindow* parent);

    void SetUseCallback(UseFunc use) { use_ = std::move(use); }
    void SetInsufficientCallback(InsufficientFunc insufficient) { insufficient_ = std::move(insufficient); }
    // Shows `effects` (tiles made and pictures fetched on the first call only; later calls keep the first tiles)
    // with nothing chosen and the balance `balanceFen`, placed beside `mainWnd`'s toolbar and shown.
    void SetData(const std::vector<EffectUnit*>& effects, int64_t balanceFen, toolkit::SHostWnd* mainWnd);

    const std::vector<EffectListUnit*>& Units() const { return units_; }
    int64_t BalanceFen() const { return balanceFen_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    ~EffectListWnd() override;

    void MakeUnits(const std::vector<EffectUnit*>& effects);
    void FetchPicture(EffectListUnit* unit);
    void FillTile(EffectListUnit* unit, toolkit::SWindow* tile);
    void OnTileClick(EffectListUnit* unit);
    void UseSelected();
    void PlaceBesideToolbar();
    void OnFocusLost();
    void ReleaseUnits();

    std::shared_ptr<ItemDataProvider<EffectListUnit>> adapter_;
    std::vector<EffectListUnit*> units_;  // counted references, from the first SetData to the end
    toolkit::SWindow* btnEffect_ = nullptr;
    toolkit::SWindow* textBalance_ = nullptr;
    toolkit::SHostWnd* mainWnd_ = nullptr;
    IServerFile* files_ = nullptr;
    ITimer* timer_ = nullptr;
    UseFunc use_;
    InsufficientFunc insufficient_;
    int64_t balanceFen_ = 0;
    bool toastShown_ = false;
    uint64_t activateTimer_ = 0;
    // Read by the picture fetches: false once the window is destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
