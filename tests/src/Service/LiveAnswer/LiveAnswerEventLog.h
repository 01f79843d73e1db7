// A record of the live-quiz service's events, one line per firing, read during the call ("push:q1/1/3" and so on).
#pragma once

#include <string>
#include <vector>

#include "Service/LiveAnswer/AnswerResult.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/LiveAnswer/QueUnit.h"
#include "Service/LiveAnswer/RankInfo.h"

namespace liveanswertest {

// Turns every event of the service into text while the event is being raised, so a test can
// compare content and order in one go and keeps no pointer to a record after the call.
class LiveAnswerEventLog {
public:
    // The handlers capture this, so the log must stay at one address and outlive any firing of the
    // service.
    explicit LiveAnswerEventLog(ILiveAnswer* service) {
        service->OnStartAnswer += [this](std::string name, std::string prize) { Add("start:" + name + "/" + prize); };
        service->OnPushQue += [this](QueUnitEx* q) { Add("push:" + Question(q)); };
        service->OnNextQue += [this](QueUnitEx* q) { Add("next:" + Question(q)); };
        service->OnQueAnswer += [this](AnswerResultEx* r) { Add("answer:" + Answer(r)); };
        service->OnRank += [this](RankInfo* r) { Add("rank:" + Rank(r)); };
        service->OnCompeteRank += [this](RankInfo* r) { Add("competeRank:" + Rank(r)); };
        // The stream events get their own prefix, so the same step raised by both kinds of event
        // stays distinguishable.
        service->OnStartAnswerStream +=
            [this](std::string name, std::string prize) { Add("streamStart:" + name + "/" + prize); };
        service->OnPushQueStream += [this](QueUnitEx* q) { Add("streamPush:" + Question(q)); };
        service->OnQueAnswerStream += [this](AnswerResultEx* r) { Add("streamAnswer:" + Answer(r)); };
        service->OnRankStream += [this](RankInfo* r) { Add("streamRank:" + Rank(r)); };
    }

    // Grows with each firing until a test clears it.
    std::vector<std::string> lines;

private:
    void Add(std::string line) { lines.push_back(std::move(line)); }
    // id/sort/total/answerTimes/questionScore/options as id=flag
    static std::string Question(const QueUnitEx* q) {
        // Question q1 of three, with 21 for answerTimes and no score, reads
        // "q1/1/3/21/0/q1o1=1,q1o2=0,"; each option ends in a comma, the last one too.
        std::string text = q->questionId + "/" + std::to_string(q->sort) + "/" + std::to_string(q->total) + "/" +
                           std::to_string(q->answerTimes) + "/" + std::to_string(q->questionScore) + "/";
        for (const QueOption& o : q->options) text += o.optionId + "=" + (o.isCorrect ? "1" : "0") + ",";
        return text;
    }
    static std::string Answer(const AnswerResultEx* r) {
        std::string text = r->questionId + "/" + std::to_string(r->sort) + "/" + std::to_string(r->total) + "/" +
                           std::to_string(r->correctCount) + "/" + std::to_string(r->errorCount) + "/";
        for (const AnswerOptionEx& o : r->options) {
            // An exclamation mark follows the count of a correct option, as in "q1o1=4!,q1o2=2,".
            text += o.optionId + "=" + std::to_string(o.answerNum) + (o.isCorrect ? "!" : "") + ",";
        }
        return text;
    }
    static std::string Rank(const RankInfo* r) {
        std::string text = r->award + "/" + std::to_string(r->totalPass) + "/";
        // One user gives "Cup/2/v1#1,"; an empty list leaves the text ending at the slash.
        for (const RankUser& u : r->rankList) text += u.userId + "#" + std::to_string(u.rank) + ",";
        return text;
    }
};

}  // namespace liveanswertest
