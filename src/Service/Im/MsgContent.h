// What a chat message says: its items in order (owned), the situation (the kind of chat line, 1 by default) and
// the sensitive-word filter mode (0 none, 1 the general list (default), 2 the school list). Counted (RefObj).
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <memory>
#include <vector>

#include "Service/Im/ImItem.h"
#include "base/RefObj.h"

namespace Im {

class MsgContent : public base::RefObj {
public:
    MsgContent() = default;
    // Content of one item, taking it over.
    explicit MsgContent(std::unique_ptr<ImItem> item);
    // Content of several items, taking them over.
    explicit MsgContent(std::vector<std::unique_ptr<ImItem>> items);
    MsgContent(const MsgContent&) = delete;
    MsgContent& operator=(const MsgContent&) = delete;
    ~MsgContent() override = default;

    int GetSituation() const { return situation_; }
    void SetSituation(int situation) { situation_ = situation; }
    int GetFilterMode() const { return filterMode_; }
    void SetFilterMode(int mode) { filterMode_ = mode; }

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    // The item at `index` (still owned by the content), or null when the index is negative or past the end.
    ImItem* GetItem(int index) const;
    void AppendItem(std::unique_ptr<ImItem> item);

private:
    int situation_ = 1;
    std::vector<std::unique_ptr<ImItem>> items_;
    int filterMode_ = 1;
};

}  // namespace Im
