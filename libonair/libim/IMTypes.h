// The IM layer's plain records: the sender of a received message, a custom message, the login record and the stream
// kinds of live system messages. Texts are zero-terminated fixed arrays; longer input is cut.
//
// Threads: plain values; whoever holds one owns it.
#pragma once

#include <cstdint>

// The sender of one received message, shared by all its elements.
struct IMSender {
    char userId[96];      // sender's user id without the business prefix (at most 95 characters)
    char userName[96];    // a second text of the sender; empty in this layer
    uint32_t serverTime;  // the message's server time, seconds
    char userExtra[96];   // the sender's id as received, business prefix included (at most 95 characters)
};

// A custom IM element: data and description.
struct IMCustomMsg {
    char data[8192];  // at most 8191 bytes
    char desc[8192];  // at most 8191 bytes
};

// The login record given to IMManager::login and loginEx.
struct IMLoginInfo {
    char appId[256];       // IM app id as decimal text
    char accType[256];     // a second identity text; not read by the IM layer
    char identifier[256];  // business prefix followed by the user id
    char userSig[1024];    // user signature (a secret: never logged in the clear)
};

// Stream kinds of live system messages, 1 to 8 (see IMManager::getStreamType).
enum IMLiveStreamType {
    IM_LIVE_STREAM_1 = 1,
    IM_LIVE_STREAM_2 = 2,
    IM_LIVE_STREAM_3 = 3,
    IM_LIVE_STREAM_4 = 4,
    IM_LIVE_STREAM_5 = 5,
    IM_LIVE_STREAM_6 = 6,
    IM_LIVE_STREAM_7 = 7,
    IM_LIVE_STREAM_8 = 8,
};
