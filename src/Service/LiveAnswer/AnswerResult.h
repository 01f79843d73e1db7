// A question's answer statistics, as the platform gives them (AnswerResult) and merged with the question for the
// quiz windows and messages (AnswerResultEx). Counted (RefObj) records; the options are plain values in source order.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "base/RefObj.h"

// How many users chose one option.
struct AnswerOptionStat {
    std::string optionId;
    int answerNum = 0;
};

class AnswerResult : public base::RefObj {
public:
    std::string questionId;
    int correctCount = 0;
    int errorCount = 0;
    int questionScore = 0;
    std::vector<AnswerOptionStat> options;
};

// An option of the question with its count.
struct AnswerOptionEx {
    std::string optionId;
    int answerNum = 0;
    std::string optionContent;
    bool isCorrect = false;
};

class AnswerResultEx : public base::RefObj {
public:
    std::string questionName;
    std::string questionType;
    int sort = 0;
    int total = 0;
    int answerTimes = 0;
    std::string questionId;
    int correctCount = 0;
    int errorCount = 0;
    int questionScore = 0;
    std::vector<AnswerOptionEx> options;
};
