// One cloud-recording task as the recording replies list it and as GetRecordInfos copies it out to the client.
//
// Threads: plain value; whoever holds one owns it.
#pragma once

namespace liveapi {

struct RecordInfo {
    char appName[1024];
    char domainName[1024];
    char startTime[1024];
    char streamName[1024];
    char taskId[1024];
};

static_assert(sizeof(RecordInfo) == 5120, "the client's buffer holds entries of 5120 bytes");

}  // namespace liveapi
