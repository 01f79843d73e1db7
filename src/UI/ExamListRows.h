// The list part the anchor's and the viewer's exam windows share: the adapter of their items, a fresh list merged
// in (examlist::Merge) with the empty or the list page shown, and each item's row (`view`), which the item keeps
// only while that row exists. Rows are reused for other items, so a row's user data says which item it shows now.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Service/Exam/BaseExam.h"
#include "UI/ExamListMerge.h"
#include "UI/ItemDataProvider.h"
#include "toolkit/Events.h"
#include "toolkit/SStockControls.h"
#include "toolkit/SWindow.h"

namespace examlist {

template <class Item>
class Rows {
public:
    static constexpr int kPageEmpty = 0;
    static constexpr int kPageList = 1;

    const std::shared_ptr<ItemDataProvider<Item>>& Adapter() const { return adapter_; }
    const std::vector<Item*>& Items() const { return adapter_->Items(); }

    // Merges the `Record` records of `exams` (`make` as for Merge). Nothing listed shows the empty page and keeps the
    // shown items; otherwise the merged items replace them and the list page shows.
    template <class Record, class Make>
    void Update(const std::vector<BaseExam*>& exams, Make make, toolkit::STabCtrl* pages) {
        std::vector<const Record*> records;
        for (BaseExam* exam : exams) {
            if (const auto* record = dynamic_cast<const Record*>(exam)) records.push_back(record);
        }
        std::vector<Item*> merged = Merge(adapter_->Items(), records, make);
        if (merged.empty()) {
            if (pages) pages->SetCurSel(kPageEmpty);
            return;
        }
        adapter_->SetData(merged);
        for (Item* item : merged) item->Release();  // the adapter holds them now
        if (pages) pages->SetCurSel(kPageList);
    }

    // `row` shows `item` now: its view and the row's user data. A row is watched once; when it goes, whichever shown
    // item it still shows loses its view (items that left the list are not touched: they may be gone).
    void Attach(Item* item, toolkit::SWindow* row) {
        item->view = row;
        row->SetUserData(reinterpret_cast<uintptr_t>(item));
        if (!watched_.insert(row).second) return;
        row->SubscribeEvent(toolkit::EVT_DESTROY, [this, row](toolkit::EventArgs*) {
            watched_.erase(row);
            for (Item* shown : adapter_->Items()) {
                if (shown->view == row) shown->view = nullptr;
            }
            return false;
        });
    }

    // The shown item `sender` carries in its user data; null when it carries none or one no longer listed.
    Item* Shown(toolkit::SWindow* sender) const {
        auto* item = sender ? reinterpret_cast<Item*>(sender->GetUserData()) : nullptr;
        for (Item* shown : adapter_->Items()) {
            if (shown == item) return item;
        }
        return nullptr;
    }

private:
    std::shared_ptr<ItemDataProvider<Item>> adapter_ = std::make_shared<ItemDataProvider<Item>>();
    std::set<toolkit::SWindow*> watched_;
};

}  // namespace examlist
