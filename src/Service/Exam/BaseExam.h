// The exam list entries: an exam of the platform as the anchor's and the viewer's lists give it. Counted (RefObj):
// made with one reference; a list handed to a completion holds one reference per entry.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/RefObj.h"

class BaseExam : public base::RefObj {
public:
    std::string testId;
    std::string testName;
    std::string testAuthor;
    std::string examId;  // the id the exam is pushed and shown under: the anchor's lists fill it, the viewer's do not
};

// The reward of an exam or questionnaire: its total (fen), the number of red packets, the money of one (fen) and the
// score that wins one.
struct RedPacketUnit {
    int amount = 0;
    int rpCount = 0;
    int rpMoney = 0;
    int limitScore = 0;
};

// An entry of the anchor's list.
class AnchorExamEts : public BaseExam {
public:
    bool isPush = false;  // pushed to this room already
    int totalScore = 0;
};

class AnchorExam : public AnchorExamEts, public RedPacketUnit {};

// An entry of the viewer's list.
class ViewerExamEts : public BaseExam {
public:
    int testStatus = 0;  // the viewer's state of the exam; 1 passed
    float score = 0;
};

class ViewerExam : public ViewerExamEts, public RedPacketUnit {};

// One line of an exam's score list.
class ViewerScore : public base::RefObj {
public:
    std::string attemptId;
    std::string empName;
    std::string enterpriseName;
    int score = 0;
    std::string status;
};

// The wrong-answer figures of one question: its options, each with whether it is a correct answer.
class ErrorAnswer : public base::RefObj {
public:
    std::string questionText;
    std::string questionScore;
    std::vector<std::pair<std::string, bool>> setionTexts;
    int attemptNum = 0;
    int errorNum = 0;
    double errorRate = 0;
};

// The attendance of one exam.
class PassRate : public base::RefObj {
public:
    int attendNum = 0;
    int passNum = 0;
    double passRate = 0;
};
