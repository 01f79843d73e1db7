// The program's list adapter over the toolkit's list view: reference-counted records, one row per record filled by a
// row-filler function, and an item-click event that carries the clicked record, which stays the selected one until
// the next SetData.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/HandlerList.h"
#include "base/RefObj.h"
#include "toolkit/SListView.h"

template <class T>
class ItemDataProvider : public toolkit::ILvAdapter {
public:
    // Called with (row index, record, row window) when a row is shown.
    using RowFiller = std::function<void(int, T*, toolkit::SWindow*)>;

    explicit ItemDataProvider(RowFiller filler = nullptr) : filler_(std::move(filler)) {}
    ~ItemDataProvider() override { ReleaseAll(data_); }
    ItemDataProvider(const ItemDataProvider&) = delete;
    ItemDataProvider& operator=(const ItemDataProvider&) = delete;

    void SetRowFiller(RowFiller filler) { filler_ = std::move(filler); }
    // The one-line text of a record, asked by a drop-down list view for the row it shows as chosen.
    void SetDescriber(std::function<std::wstring(T*)> describe) { describe_ = std::move(describe); }
    // Called when the list shows its last row: after filling it, and when the list is scrolled to its end.
    void SetLastRowHandler(std::function<void()> handler) { lastRow_ = std::move(handler); }

    // Takes new records (a reference is added to each), releases the old ones, clears the selection and has the list
    // re-query. Passing the current records again is safe: the new references are taken first.
    void SetData(const std::vector<T*>& records) {
        selected_ = nullptr;
        std::vector<T*> fresh;
        fresh.reserve(records.size());
        for (T* r : records) {
            if (!r) continue;
            r->AddRef();
            fresh.push_back(r);
        }
        std::vector<T*> old = std::move(data_);
        data_ = std::move(fresh);
        ReleaseAll(old);
        notifyDataSetChanged();
    }

    // The record at `index`, or null.
    T* GetItem(int index) const {
        if (index < 0 || index >= static_cast<int>(data_.size())) return nullptr;
        return data_[index];
    }

    const std::vector<T*>& Items() const { return data_; }
    // The record of the row last clicked (not owned), null after every SetData.
    T* GetSelected() const { return selected_; }
    // Has the list re-query its rows.
    void Refresh() { notifyDataSetChanged(); }

    int getCount() override { return static_cast<int>(data_.size()); }

    void getView(int position, toolkit::SItemPanel* row, const pugi::xml_node& templ) override {
        if (!row->IsInitialized()) row->InitFromTemplate(templ);
        T* record = GetItem(position);
        if (record && filler_) filler_(position, record, row);
        if (position == getCount() - 1 && lastRow_) lastRow_();
    }

    std::wstring getItemDesc(int position) override {
        T* record = GetItem(position);
        return record && describe_ ? describe_(record) : std::wstring();
    }

    void onReachEnd() override {
        if (getCount() > 0 && lastRow_) lastRow_();
    }

    void onItemClick(int position) override {
        T* record = GetItem(position);
        if (!record) return;  // a row of records that are gone
        selected_ = record;
        ItemClickEvent.Fire(record);
    }

    // Fired with the clicked row's record.
    HandlerList<void(T*)> ItemClickEvent;

private:
    static void ReleaseAll(std::vector<T*>& records) {
        for (T* r : records) r->Release();
        records.clear();
    }

    RowFiller filler_;
    std::function<std::wstring(T*)> describe_;
    std::function<void()> lastRow_;
    std::vector<T*> data_;
    T* selected_ = nullptr;
};
