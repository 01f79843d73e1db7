// The description of a room's live quiz: its name, kind, prize and questions. Counted (RefObj); it holds one
// reference to each of its questions and releases them when it goes, so a question referenced elsewhere lives on.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "Service/LiveAnswer/QueUnit.h"
#include "base/RefObj.h"

class LiveQueInfo : public base::RefObj {
public:
    LiveQueInfo() = default;
    LiveQueInfo(const LiveQueInfo&) = delete;
    LiveQueInfo& operator=(const LiveQueInfo&) = delete;
    ~LiveQueInfo() override;

    // The first question with this id, or null; no reference is added.
    QueUnit* FindQuestion(const std::string& questionId) const;

    std::string activityName;
    int answerType = 0;  // 1 pass quiz, 2 and 3 competition quiz
    std::string priceType;
    std::string priceContent;
    int questionCount = 0;
    std::vector<QueUnit*> questionList;  // one counted reference each
};
