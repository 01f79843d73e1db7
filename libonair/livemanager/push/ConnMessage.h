// One connection event of a push, posted by its stream to the engine's message thread as the lParam of a thread
// message whose number is the code. The record is owned: the message thread frees it once (TakeConnMessage), or the
// poster when the post fails.
//
// Threads: filled on libobs's output threads, read on the message thread.
#pragma once

#include <cstdint>
#include <memory>

#include "win/Message.h"

namespace livemanager {

enum ConnMessageCode : int32_t {
    kConnConnected = 1124,
    kConnDisconnected = 1125,
    kConnReconnecting = 1126,
    kConnReconnected = 1127,
    kConnDropChanged = 1128,
    kConnMediaSent = 1129,  // the first media packet of a connection went out
};

struct ConnMessage {
    int32_t pushType = 0;
    uint64_t stream = 0;  // the posting stream's serial: a message of a stream that a newer one replaced is dropped
    int32_t code = 0;
    int32_t errorCode = 0;  // 1125 only
    char text[512] = {};    // 1125 only, zero-terminated
    uint8_t drop = 0;       // 1128 only
};

// Posts the record to `threadId`; false (the record freed) when that thread has no queue.
bool PostConnMessage(uint32_t threadId, std::unique_ptr<ConnMessage> record);
// Takes ownership of a posted record back from its lParam.
std::unique_ptr<ConnMessage> TakeConnMessage(win::LPARAM lParam);

inline bool IsConnMessage(uint32_t message) { return message >= kConnConnected && message <= kConnMediaSent; }

}  // namespace livemanager
