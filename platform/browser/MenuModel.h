// The items of a context menu the engine is about to show; a handler may remove them.
// Pump thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace browser {

class MenuModel {
public:
    struct Item {
        int commandId;
        std::string label;
    };
    size_t GetCount() const { return items_.size(); }
    void AddItem(int commandId, const std::string& label) { items_.push_back({commandId, label}); }
    bool Remove(int commandId);
    void Clear() { items_.clear(); }
    const std::vector<Item>& Items() const { return items_; }

private:
    std::vector<Item> items_;
};

}  // namespace browser
