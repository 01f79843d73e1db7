// The list adapter for list views whose rows differ in height and layout: reference-counted records, several item
// templates (child elements of the list's template, chosen per record by a type function), and per record a height
// of the record's own (a measure function) added to its template's fixed height. The list rebuilds a row whose
// record now takes another template; a row of the same template is rebound with its controls as they are, so the
// binder fills every control it uses on each call.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Util/Log.h"
#include "base/RefObj.h"
#include "toolkit/SListView.h"

template <class T>
class ItemDataProviderFlex : public toolkit::ILvAdapter {
public:
    // Fills a row's controls: (record, row window, the list's template node).
    using Binder = std::function<void(T*, toolkit::SWindow*, const pugi::xml_node&)>;
    // A value of a record: its extra height in pixels, or the index of its template.
    using ItemFunction = std::function<int(T*)>;
    enum class Function { Height, Type };

    ItemDataProviderFlex() = default;
    ~ItemDataProviderFlex() override { ReleaseAll(items_); }
    ItemDataProviderFlex(const ItemDataProviderFlex&) = delete;
    ItemDataProviderFlex& operator=(const ItemDataProviderFlex&) = delete;

    // Appends a template: records of type i are built from the i-th one added.
    void AddTemplate(const std::string& name, int baseHeight) { templates_.push_back({name, baseHeight}); }
    void SetBinder(Binder binder) { binder_ = std::move(binder); }
    void SetItemFunction(Function which, ItemFunction function) {
        (which == Function::Height ? heightOf_ : typeOf_) = std::move(function);
    }

    // Takes a reference on each new record, releases the old ones and has the list re-query its rows. Passing the
    // records already shown is safe: the new references are taken first.
    void Update(const std::vector<T*>& records) {
        VKLOG_INFO("", "enter updata");
        std::vector<T*> fresh;
        fresh.reserve(records.size());
        for (T* r : records) {
            if (!r) continue;
            r->AddRef();
            fresh.push_back(r);
        }
        std::vector<T*> old = std::move(items_);
        items_ = std::move(fresh);
        ReleaseAll(old);
        notifyDataSetChanged();
        VKLOG_INFO("", "leave updata");
    }

    T* GetItem(int position) const {
        return position >= 0 && position < static_cast<int>(items_.size()) ? items_[position] : nullptr;
    }
    const std::vector<T*>& Items() const { return items_; }

    int getCount() override { return static_cast<int>(items_.size()); }

    // The template index of the record at `position`: the type function's, 0 when there is none; a value that names
    // no template counts as the last template.
    int getItemViewType(int position, unsigned /*state*/) override {
        T* record = GetItem(position);
        if (!record || !typeOf_ || templates_.empty()) return 0;
        const int type = typeOf_(record);
        return type >= 0 && type < static_cast<int>(templates_.size()) ? type : static_cast<int>(templates_.size()) - 1;
    }
    int getViewTypeCount() override { return static_cast<int>(templates_.size()); }

    // The row's template height plus the record's own.
    int getViewDesiredHeight(int position) override {
        T* record = GetItem(position);
        if (!record || templates_.empty()) return -1;
        return templates_[getItemViewType(position, 0)].baseHeight + (heightOf_ ? heightOf_(record) : 0);
    }

    // An empty row is built from its record's template; every row carries its position and is bound.
    void getView(int position, toolkit::SItemPanel* row, const pugi::xml_node& templ) override {
        T* record = GetItem(position);
        if (!record) return;
        if (!row->IsInitialized() && !templates_.empty())
            row->InitFromTemplate(templ.child(templates_[getItemViewType(position, 0)].name.c_str()));
        // A recycled row stands at its new position.
        row->SetUserData(static_cast<uintptr_t>(position));
        if (binder_) binder_(record, row, templ);
    }

private:
    struct Template {
        std::string name;
        int baseHeight = 0;
    };

    static void ReleaseAll(std::vector<T*>& records) {
        for (T* r : records) r->Release();
        records.clear();
    }

    Binder binder_;
    ItemFunction heightOf_;
    ItemFunction typeOf_;
    std::vector<T*> items_;
    std::vector<Template> templates_;
};
