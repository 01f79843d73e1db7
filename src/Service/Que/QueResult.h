// The statistics of a questionnaire: one record per question with its options, each option with how many chose it
// and its share as a whole percent. Counted (RefObj): made with one reference; a list handed to a completion holds one
// reference per entry.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/RefObj.h"

// One option of a question, or one text answer.
class SectionUnit : public base::RefObj {
public:
    std::string sectionId;  // empty for a text answer
    int index = 0;          // position in its list, from 0
    std::string sectionText;
    int selectTotal = 0;
    int selectRate = 0;  // whole percent, cut
    int maxRate = 1;     // the largest selectRate among the question's options, at least 1
};

// What the statistics window keeps per question once it has shown it; destroyed with the question.
class QueOptionsAdapter {
public:
    virtual ~QueOptionsAdapter() = default;
};

// The statistics of one question.
class QueResult : public base::RefObj {
public:
    ~QueResult() override {
        for (SectionUnit* section : sectionArr) section->Release();
    }

    std::unique_ptr<QueOptionsAdapter> optionsAdapter;
    std::string seq;
    std::string questionId;
    std::string question;
    std::string questionType;              // "1" single choice, "2" multiple choice, "3" and "4" answered in text
    std::vector<SectionUnit*> sectionArr;  // one reference each
    bool detailPending = false;            // the text answers are being fetched
};

// The whole percent of a share given as a fraction (0.29 gives 29): cut from the fraction's decimal digits, never
// rounded; 0 for anything that is no number.
int PercentOf(const std::string& fraction);
