// The room's recommended-products list ("layout:LiveRecommendProducts_ViewList"): one row per product with its
// number, picture, texts and price, the product the room recommends now marked, and a button that recommends a
// product (again). The controller fills it and acts on the recommendation; a product whose recommendation is still
// pending is not recommended twice.
//
// After a fill the recommended product's picture blinks off for 500 ms; the timer dies with the window and finds the
// product's row through its record when it fires, so a refill or a close meanwhile leaves nothing to touch.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "UI/ItemDataProvider.h"
#include "UI/RoomWnd.h"

class ITimer;
class RecommendProductsContext;

class LiveRecommendProductsViewList : public RoomWnd {
public:
    // Called with the product to recommend.
    using PickFunc = std::function<void(RecommendProductsContext*)>;

    static constexpr int kListPage = 0;
    static constexpr int kEmptyPage = 1;
    static constexpr int kBlinkMs = 500;

    LiveRecommendProductsViewList();
    ~LiveRecommendProductsViewList() override;

    // Owned by and centred on the main window; hidden (the opener shows it).
    static LiveRecommendProductsViewList* CreateWnd() { return MakeRoomWnd<LiveRecommendProductsViewList>(); }

    // Products shown on the list page (a reference kept to each); none show the empty page.
    void SetProducts(const std::vector<RecommendProductsContext*>& products);
    // Replaces the product of the same id, or appends it, and refreshes the list.
    void UpdateProduct(RecommendProductsContext* product);
    void SetRecommendCallback(PickFunc pick);
    // Shows page `page` of "page_switch" (1: the empty page, after a failed load).
    void SetPage(int page);

    const std::vector<RecommendProductsContext*>& Products() const { return products_->Items(); }
    const PickFunc& RecommendCallback() const { return pick_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    void FillProduct(int position, RecommendProductsContext* product, toolkit::SWindow* row);
    bool OnRowCommand(toolkit::EventArgs* evt);
    // The row showing the recommended product now, or null.
    toolkit::SItemPanel* RecommendedRow();
    void BlinkRecommended();

    std::shared_ptr<ItemDataProvider<RecommendProductsContext>> products_;
    PickFunc pick_;
    ITimer* timer_ = nullptr;
    uint64_t blinkTimer_ = 0;
};
