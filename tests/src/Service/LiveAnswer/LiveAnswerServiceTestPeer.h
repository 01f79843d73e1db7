// What the live-quiz service's tests read of its requests (the replies it has handled and the retries waiting), and
// the answer stage that the tests of its readers set.
#pragma once

#include <cstdint>

#include "Service/LiveAnswer/LiveAnswerService.h"

class LiveAnswerServiceTestPeer {
public:
    static uint64_t RepliesHandled(const LiveAnswerService* service) { return service->repliesHandled_; }
    static int RetriesWaiting(const LiveAnswerService* service) { return service->retriesWaiting_; }
    static void SetAnswerStage(LiveAnswerService* service, int stage) { service->answerStage_ = stage; }
};
