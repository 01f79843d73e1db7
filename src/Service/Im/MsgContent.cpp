// Message content: owned items with a situation and a filter mode.
#include "Service/Im/MsgContent.h"

namespace Im {

MsgContent::MsgContent(std::unique_ptr<ImItem> item) { AppendItem(std::move(item)); }

MsgContent::MsgContent(std::vector<std::unique_ptr<ImItem>> items) {
    for (auto& item : items) {
        AppendItem(std::move(item));
    }
}

ImItem* MsgContent::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount()) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)].get();
}

void MsgContent::AppendItem(std::unique_ptr<ImItem> item) {
    if (item) {
        items_.push_back(std::move(item));
    }
}

}  // namespace Im
