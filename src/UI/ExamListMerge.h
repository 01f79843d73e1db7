// The merge of a fresh exam list into the one shown (the anchor's and the viewer's exam windows): the exams already
// shown keep their order and what only the client knows (an exam pushed or passed stays so), new exams stand on top
// in the server's order, and exams the server no longer lists go.
//
// Threads: any (pure function of its arguments).
#pragma once

#include <list>
#include <vector>

namespace examlist {

// Builds the new items: `make(record, shownItem)` makes one item (reference count 1) from a record of `records`,
// given the shown item with the same testId, or null for a new exam. Answers new items first (server order), then
// the known ones in their shown order. An empty answer means the server listed nothing.
template <class Item, class Record, class Make>
std::vector<Item*> Merge(const std::vector<Item*>& shown, const std::vector<Record*>& records, Make make) {
    std::list<Record*> left;
    for (Record* r : records) {
        if (r) left.push_back(r);
    }
    std::vector<Item*> known;
    for (Item* item : shown) {
        for (auto it = left.begin(); it != left.end(); ++it) {
            if ((*it)->testId != item->testId) continue;
            known.push_back(make(*it, item));
            left.erase(it);
            break;
        }
    }
    std::vector<Item*> merged;
    merged.reserve(left.size() + known.size());
    for (Record* r : left) merged.push_back(make(r, static_cast<Item*>(nullptr)));
    merged.insert(merged.end(), known.begin(), known.end());
    return merged;
}

}  // namespace examlist
