// The merge of a fresh exam list: known exams keep their order and sticky state, new ones go on top in server order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/ExamListMerge.h"

namespace {

struct Rec {
    std::string testId;
    bool isPush = false;
};

struct Item {
    std::string testId;
    bool isPush = false;
};

std::vector<Item*> MergeOf(const std::vector<Item*>& shown, std::vector<Rec> records) {
    std::vector<Rec*> ptrs;
    for (Rec& r : records) ptrs.push_back(&r);
    return examlist::Merge(shown, ptrs, [](Rec* r, Item* old) {
        return new Item{r->testId, (old && old->isPush) || r->isPush};
    });
}

std::string Text(const std::vector<Item*>& items) {
    std::string text;
    for (Item* i : items) text += i->testId + (i->isPush ? "+" : "-") + " ";
    return text;
}

TEST(ExamListMerge, KnownExamsKeepOrderAndPushedStateNewOnesGoOnTop) {
    Item a{"A", true}, b{"B", false}, c{"C", false};
    struct Case {
        std::vector<Rec> records;
        const char* merged;
    } cases[] = {
        // A stays pushed though the server reports it unpushed; N1 and N2 on top in server order; C is gone.
        {{{"B", true}, {"N1"}, {"A", false}, {"N2"}}, "N1- N2- A+ B+ "},
        {{}, ""},
        {{{"C"}, {"B"}, {"A"}}, "A+ B- C- "},
        {{{"B"}, {"B", true}}, "B+ B- "},  // a repeated id: the first record is the known one, the second new
    };
    for (const Case& k : cases) {
        std::vector<Item*> merged = MergeOf({&a, &b, &c}, k.records);
        EXPECT_EQ(Text(merged), k.merged);
        for (Item* i : merged) delete i;
    }
}

}  // namespace
