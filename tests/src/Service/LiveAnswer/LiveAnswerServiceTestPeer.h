// What the live-quiz service's tests read of its requests: the replies it has handled and the retries waiting.
#pragma once

#include <cstdint>

#include "Service/LiveAnswer/LiveAnswerService.h"

class LiveAnswerServiceTestPeer {
public:
    static uint64_t RepliesHandled(const LiveAnswerService* service) { return service->repliesHandled_; }
    static int RetriesWaiting(const LiveAnswerService* service) { return service->retriesWaiting_; }
};
