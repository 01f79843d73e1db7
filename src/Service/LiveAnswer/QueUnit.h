// One question of a live quiz, with its answer options, as the quiz description lists it and as the quiz messages
// carry it. Counted (RefObj): the quiz description holds one reference per question, and a window or a request that
// keeps a question past a call adds its own, so the question outlives a reorder or a new description.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "base/RefObj.h"

// One answer option of a question.
struct QueOption {
    std::string optionId;
    std::string optionContent;
    bool isCorrect = false;
};

class QueUnit : public base::RefObj {
public:
    // The question's own step.
    static constexpr int kNotPushed = 1000;
    static constexpr int kRunning = 1001;
    static constexpr int kFinished = 1002;

    QueUnit() = default;
    // A new record (count 1) with every field of `other`.
    QueUnit(const QueUnit& other) = default;
    QueUnit& operator=(const QueUnit&) = delete;

    std::string questionId;
    std::string questionName;
    std::string questionType;
    bool isPush = false;
    int questionScore = 0;
    int sort = 0;         // 1-based place in the quiz
    int answerTimes = 0;  // answering time, sent as "time" when the question starts
    int queStatus = kNotPushed;
    std::vector<QueOption> options;
};

// A question as a quiz message carries it: the question and the quiz's question count.
class QueUnitEx : public QueUnit {
public:
    int total = 0;
};
