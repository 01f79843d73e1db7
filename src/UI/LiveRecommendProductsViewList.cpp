#include "UI/LiveRecommendProductsViewList.h"

#include "Manager/RecommendProductsContext.h"
#include "Util/Log.h"

namespace {
constexpr const char* kTag = "LiveRecommendProductsViewList";
}  // namespace

LiveRecommendProductsViewList::LiveRecommendProductsViewList() : RoomWnd("layout:LiveRecommendProducts_ViewList") {}

LiveRecommendProductsViewList::~LiveRecommendProductsViewList() {
    for (RecommendProductsContext* product : products_) product->Release();
}

void LiveRecommendProductsViewList::SetProducts(const std::vector<RecommendProductsContext*>& products) {
    VKLOG_INFO(kTag, "SetProducts: %zu", products.size());
    std::vector<RecommendProductsContext*> fresh;
    for (RecommendProductsContext* product : products) {
        if (!product) continue;
        product->AddRef();
        fresh.push_back(product);
    }
    for (RecommendProductsContext* product : products_) product->Release();
    products_ = std::move(fresh);
}

void LiveRecommendProductsViewList::UpdateProduct(RecommendProductsContext* product) {
    if (!product) return;
    VKLOG_INFO(kTag, "UpdateProduct: %s", product->id.c_str());
    product->AddRef();
    for (RecommendProductsContext*& kept : products_) {
        if (kept->id == product->id) {
            kept->Release();
            kept = product;
            return;
        }
    }
    products_.push_back(product);
}

void LiveRecommendProductsViewList::SetRecommendCallback(PickFunc pick) {
    VKLOG_INFO(kTag, "SetRecommendCallback");
    pick_ = std::move(pick);
}
