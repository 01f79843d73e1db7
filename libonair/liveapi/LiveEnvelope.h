// The room engine's reading of the live back end's reply envelope {"code": decimal text, "msg", "data"}: one
// (data, code, text) outcome per reply, with the envelope's own error codes. The body is read by BackendReply, the
// reader the SDK facade's handlers use; on top of it the code text is read as the back end writes it: success is
// exactly "0", any other decimal integer is the server's failure code, and every other text ("", "abc", "00", "--5")
// makes the reply malformed. "data" must be an object or an array.
//
// Threads: plain functions and values; any thread.
#pragma once

#include <jansson.h>

#include <string>

#include "common/BackendReply.h"

namespace liveapi {

class LiveEnvelope {
public:
    static constexpr int kRequestFailed = -1001;  // transport failure (time-out, no connection, no thread)
    static constexpr int kNameLookup = -1002;     // the back end's host name does not resolve
    static constexpr int kJsonParse = -5001;      // the body is no JSON, repeats a key, or its code is no integer
    static constexpr int kDataNone = -5000;       // code 0 but no "data" object or array
    static constexpr int kRefused = -5002;        // logged next to the server's codes 20003 and 20004

    struct Outcome {
        VKLIVE_COMMON::BackendReply reply;
        const json_t* data = nullptr;  // borrowed from `reply`; null on failure (the mistyped "data" on kDataNone)
        int code = 0;                  // 0, the server's code or one of the codes above
        std::string text;              // "" on success, else the failure's text
    };

    // Reads the outcome of one request from its transport result (with libcurl's code of the transfer) and reply
    // body; logs each failure.
    static Outcome Read(int ec, int curlCode, const std::string& error, const std::string& body,
                        const std::string& args);
};

}  // namespace liveapi
