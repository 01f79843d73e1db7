// The room's recommended-products list ("layout:LiveRecommendProducts_ViewList"). So far it has its shape only: it
// keeps what the controller hands it (the products, the last updated one, the callback of a picked product) behind
// read accessors, through which the controller's flows are driven as the list's rows will drive them. Every call is
// logged.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <vector>

#include "UI/RoomWnd.h"

class RecommendProductsContext;

class LiveRecommendProductsViewList : public RoomWnd {
public:
    // Called with the product the user picked.
    using PickFunc = std::function<void(RecommendProductsContext*)>;

    LiveRecommendProductsViewList();
    ~LiveRecommendProductsViewList() override;

    // Owned by and centred on the main window; hidden (the opener shows it).
    static LiveRecommendProductsViewList* CreateWnd() { return MakeRoomWnd<LiveRecommendProductsViewList>(); }

    // Keeps a reference to each record until the list changes or the window ends.
    void SetProducts(const std::vector<RecommendProductsContext*>& products);
    // Replaces the product of the same id, or appends it.
    void UpdateProduct(RecommendProductsContext* product);
    void SetRecommendCallback(PickFunc pick);

    const std::vector<RecommendProductsContext*>& Products() const { return products_; }
    const PickFunc& RecommendCallback() const { return pick_; }

private:
    std::vector<RecommendProductsContext*> products_;
    PickFunc pick_;
};
