/*
 * Draws the recommended products as rows and passes a click on a row's button to the owner's
 * callback. SetProducts and UpdateProduct load products_, and FillProduct draws each row from its
 * record, whose synced and busy flags are read here and set elsewhere. SetProducts then starts
 * BlinkRecommended, whose one-shot timer later finds the row again and redraws it. Clicks travel
 * from _HandleEvent through OnRowCommand to pick_, so SetRecommendCallback has to come before a
 * click can have an effect.
 */
#include "UI/LiveRecommendProductsViewList.h"

#include <string>

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/GiftPrizeBoxes.h"
#include "UI/View/RecommendProductsContext.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

using giftbox::SetText;
using giftbox::Show;

namespace {

constexpr const char* kTag = "LiveRecommendProductsViewList";
constexpr char kList[] = "products_list";
constexpr char kIcon[] = "products_icon";
const char kRecommendAgain[] = "再次推荐";
const char kRecommend[] = "同步推荐";

}  // namespace

LiveRecommendProductsViewList::LiveRecommendProductsViewList()
    : RoomWnd("layout:LiveRecommendProducts_ViewList"),
      products_(std::make_shared<ItemDataProvider<RecommendProductsContext>>(
          [this](int position, RecommendProductsContext* product, toolkit::SWindow* row) {
              FillProduct(position, product, row);
          })) {
    TrackTimer(&blinkTimer_);
}

LiveRecommendProductsViewList::~LiveRecommendProductsViewList() = default;

bool LiveRecommendProductsViewList::OnInitDialog(win::HWND, win::LPARAM) {
    timer_ = Get<ITimer>();
    if (auto* list = FindCtl<toolkit::SListView>(kList)) list->SetAdapter(products_);
    return false;
}

void LiveRecommendProductsViewList::SetProducts(const std::vector<RecommendProductsContext*>& products) {
    VKLOG_INFO(kTag, "SetProducts: %zu", products.size());
    products_->SetData(products);
    if (products_->Items().empty()) {
        SetPage(kEmptyPage);
        return;
    }
    SetPage(kListPage);
    // Comes after SetData, because the blink looks for the synced product among the rows of the
    // new list.
    BlinkRecommended();
}

void LiveRecommendProductsViewList::BlinkRecommended() {
    toolkit::SItemPanel* row = RecommendedRow();
    if (!row || !timer_) return;
    Show(row->FindChildByName(kIcon), false);
    // A second blink within 500 ms replaces the first timer, so the picture returns 500 ms after
    // the later one and not in the middle of it.
    timer_->KillTimer(blinkTimer_);
    blinkTimer_ = timer_->SetOnceTimer(kBlinkMs, [this](uint64_t) {
        // A one-shot timer is spent once it fires; 0 keeps later calls from killing an id that is
        // no longer this window's.
        blinkTimer_ = 0;
        // The row of the recommended product as the list stands now: a refill may have moved or removed it.
        toolkit::SItemPanel* now = RecommendedRow();
        if (!now) return;
        RecommendProductsContext* product = products_->GetItem(now->GetItemIndex());
        // FillProduct is used instead of a plain Show, because the icon must stay hidden when its
        // file has not loaded. product is not null here: RecommendedRow returns only rows that
        // have a record.
        FillProduct(now->GetItemIndex(), product, now);
    });
}

toolkit::SItemPanel* LiveRecommendProductsViewList::RecommendedRow() {
    auto* list = FindChildByName2<toolkit::SListView>(kList);
    if (!list) return nullptr;
    // Stops at the first synced product in panel order; a product that has no panel at the moment
    // is not found.
    for (int i = 0; i < list->GetItemCount(); ++i) {
        toolkit::SItemPanel* row = list->GetItemPanel(i);
        const RecommendProductsContext* product = row ? products_->GetItem(row->GetItemIndex()) : nullptr;
        if (product && product->synced) return row;
    }
    return nullptr;
}

void LiveRecommendProductsViewList::UpdateProduct(RecommendProductsContext* product) {
    if (!product) return;
    VKLOG_INFO(kTag, "UpdateProduct: %s", product->id.c_str());
    // Edited as a copy and handed back whole. The loop has no break, so each entry with this id
    // gets the new record.
    std::vector<RecommendProductsContext*> list = products_->Items();
    bool replaced = false;
    for (RecommendProductsContext*& kept : list) {
        if (kept->id != product->id) continue;
        kept = product;
        replaced = true;
    }
    if (!replaced) list.push_back(product);
    products_->SetData(list);
}

void LiveRecommendProductsViewList::SetRecommendCallback(PickFunc pick) {
    VKLOG_INFO(kTag, "SetRecommendCallback");
    pick_ = std::move(pick);
}

void LiveRecommendProductsViewList::SetPage(int page) {
    if (auto* tab = FindCtl<toolkit::STabCtrl>("page_switch")) tab->SetCurSel(page);
}

void LiveRecommendProductsViewList::FillProduct(int position, RecommendProductsContext* product,
                                                toolkit::SWindow* row) {
    // position counts from 0, the shown number from 1.
    SetText(row->FindChildByName("number_text"), std::to_string(position + 1));
    SetText(row->FindChildByName("products_name"), product->name);
    SetText(row->FindChildByName("products_desc"), product->description);
    SetText(row->FindChildByName("products_price"), product->price);
    toolkit::SWindow* icon = row->FindChildByName(kIcon);
    const bool loaded = giftbox::SetPictureFile(icon, product->localPath);
    Show(icon, loaded);
    Show(row->FindChildByName("image_loading"), !loaded);
    SetText(row->FindChildByName("btn_recommend"), product->synced ? kRecommendAgain : kRecommend);
    Show(row->FindChildByName("image_recommend"), product->synced);
}

bool LiveRecommendProductsViewList::OnRowCommand(toolkit::EventArgs* evt) {
    auto* panelEvt = static_cast<toolkit::EventOfPanel*>(evt);
    if (!panelEvt->pOrgEvt || panelEvt->pOrgEvt->GetID() != toolkit::EVT_CMD) return false;
    if (panelEvt->pOrgEvt->nameFrom != "btn_recommend") return false;
    auto* row = dynamic_cast<toolkit::SItemPanel*>(panelEvt->pPanel);
    RecommendProductsContext* product = row ? products_->GetItem(row->GetItemIndex()) : nullptr;
    if (!product) return false;
    // A click on a pending product counts as handled and goes no further. The flag is not set
    // here, so the callback's side must set it before the next click to hold back a second
    // request.
    if (product->busy) {
        VKLOG_INFO(kTag, "recommendation of %s pending", product->id.c_str());
        return true;
    }
    if (pick_) pick_(product);
    return true;
}

bool LiveRecommendProductsViewList::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_OFPANEL && OnRowCommand(evt)) return true;
    return RoomWnd::_HandleEvent(evt);
}

bool LiveRecommendProductsViewList::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                         win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // The timer's callback holds a plain this, so it has to be gone before the window is.
        if (timer_) timer_->KillTimer(blinkTimer_);
        blinkTimer_ = 0;
        products_->SetData({});
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
