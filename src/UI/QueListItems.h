// What the two questionnaire lists (anchor's and viewer's) share: the merge of a new list into the shown one, the
// bookkeeping between an item and the row that shows it, and the cover of an item.
// `Item` is a counted record with `intgId`, `intgPic`, `view`, `coverPending`, `coverLoaded` and `coverPath`.
//
// Threads: UI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/AvatarView.h"
#include "UI/ItemDataProvider.h"
#include "toolkit/Events.h"
#include "toolkit/SWindow.h"

namespace quelist {

inline constexpr char kCover[] = "que_cover";
inline constexpr char kDefaultCover[] = "que_cover_default";
inline constexpr char kLoading[] = "que_loading";

// The new list of shown items: for every item already shown whose questionnaire is still in `records`, in the shown
// order, an item made by `make` (which may carry state over from the old one); above them the questionnaires not
// shown yet, in the order of `records`. Each new item carries one reference.
template <class Item, class Record>
std::vector<Item*> Merge(const std::vector<Item*>& shown, const std::vector<Record*>& records,
                         const std::function<Item*(const Record&, const Item* old)>& make) {
    std::vector<Record*> left;
    for (Record* r : records)
        if (r) left.push_back(r);
    std::vector<Item*> kept;
    for (const Item* old : shown) {
        auto it = std::find_if(left.begin(), left.end(), [old](const Record* r) { return r->intgId == old->intgId; });
        if (it == left.end()) continue;
        kept.push_back(make(**it, old));
        left.erase(it);
    }
    std::vector<Item*> result;
    for (const Record* r : left) result.push_back(make(*r, nullptr));
    result.insert(result.end(), kept.begin(), kept.end());
    return result;
}

// The item shown in `view`, or null.
template <class Item>
Item* ItemOf(toolkit::SWindow* view) {
    return reinterpret_cast<Item*>(view->GetUserData());
}

// Makes `view` show `item`: the row keeps a reference to the item it shows and lets it go when it shows another one
// or is destroyed. `firstUse` runs once per row (to connect its buttons).
template <class Item>
void Attach(Item* item, toolkit::SWindow* view, const std::function<void(toolkit::SWindow*)>& firstUse) {
    Item* shown = ItemOf<Item>(view);
    if (shown == item) return;
    if (shown) {
        shown->view = nullptr;
        shown->Release();
    } else {
        view->SubscribeEvent(toolkit::EVT_DESTROY, [view](toolkit::EventArgs*) {
            if (Item* last = ItemOf<Item>(view)) {
                view->SetUserData(0);
                last->view = nullptr;
                last->Release();
            }
            return false;
        });
        if (firstUse) firstUse(view);
    }
    item->AddRef();
    item->view = view;
    view->SetUserData(reinterpret_cast<uintptr_t>(item));
}

// The loading animation until the cover request ended, then the loaded cover or the default picture.
template <class Item>
void ShowCover(const Item* item, toolkit::SWindow* view) {
    if (toolkit::SWindow* w = view->FindChildByName(kLoading)) w->SetVisible(!item->coverLoaded, true);
    ShowAvatarOrDefault(view, item->coverPath, kCover, kDefaultCover);
}

using CoverDone = std::function<void(bool ok, const std::string& localPath)>;
using LoadCover = std::function<void(const std::string& url, CoverDone done)>;

// Asks for the item's cover at its first showing. The answer lands only in the row that still shows the item; an
// item without a row has the list refilled, so that the cover shows wherever the item is shown by then.
template <class Item>
void RequestCover(Item* item, const LoadCover& load, std::weak_ptr<void> alive,
                  std::weak_ptr<ItemDataProvider<Item>> adapter) {
    if (!item->coverPending) return;
    item->coverPending = false;
    if (item->intgPic.empty() || !load) {
        item->coverLoaded = true;
        return;
    }
    item->AddRef();
    load(item->intgPic, [item, alive, adapter](bool ok, const std::string& path) {
        if (!alive.expired()) {
            item->coverLoaded = true;
            if (ok) item->coverPath = path;
            if (item->view) {
                ShowCover(item, item->view);
            } else if (auto list = adapter.lock()) {
                list->Refresh();
            }
        }
        item->Release();
    });
}

}  // namespace quelist
