// The quiz description's question references.
#include "Service/LiveAnswer/LiveQueInfo.h"

// Gives back the one reference held per listed question, and finds a question by linear search on
// its id.
LiveQueInfo::~LiveQueInfo() {
    for (QueUnit* question : questionList) question->Release();
}

QueUnit* LiveQueInfo::FindQuestion(const std::string& questionId) const {
    for (QueUnit* question : questionList) {
        if (question->questionId == questionId) return question;
    }
    return nullptr;
}
