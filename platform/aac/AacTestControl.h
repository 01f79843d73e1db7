// Test controls of the AAC encoder layer (AacEncoderApi.h): a record of the calls with their results (the first
// 10,000 since the last ClearCalls), and scripted refusals of the next matching call.
//
// Threads: any thread; the record and the script are kept under one lock.
#pragma once

#include <string>
#include <vector>

#include "aac/AacEncoderApi.h"

namespace aac_test {

enum class Call { Open, Close, SetParam, Encode, Info };

struct CallRecord {
    Call call;
    AACENC_PARAM param;  // SetParam only (else 0)
    unsigned value;  // SetParam: the value; Open: the channel count; Encode: the bitstream buffer's size (0 when none)
    AACENC_ERROR result;
};

class AacTestControl {
public:
    static std::vector<CallRecord> Calls();
    static void ClearCalls();
    // The next call of `call` (for SetParam: of that parameter) answers `result` and does nothing else.
    static void FailNext(Call call, AACENC_ERROR result, AACENC_PARAM param = AACENC_PARAM(0));
    // Forgets scripted refusals not used yet.
    static void ClearScript();
    // Handles open now.
    static size_t OpenHandles();

    // Used by the layer.
    static bool TakeScripted(Call call, AACENC_PARAM param, AACENC_ERROR* result);
    static AACENC_ERROR Record(Call call, AACENC_PARAM param, unsigned value, AACENC_ERROR result);
};

}  // namespace aac_test
