// One stream the Zego adapter publishes, as its device book keeps it: the kinds it carries and its devices.
//
// Threads: a plain record; the book hands out shared copies that are not changed after filing.
#pragma once

#include <string>
#include <vector>

namespace VKLiveMergeInter {

struct STREAM_INFO {
    int type = 0;        // the OR of the device kinds the stream carries
    std::string userId;  // given with an update and logged; the book's copy leaves it out
    std::string streamId;
    std::string streamName;
    int value1 = 0;
    int value2 = 0;
    std::vector<std::string> deviceIds;  // the devices published in this stream
};

}  // namespace VKLiveMergeInter
