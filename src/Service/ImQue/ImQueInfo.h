// One question of a room's ask wall, as the platform lists it, with the view caches the ask-wall windows fill: the
// measured heights and the two texts parsed into message items. Counted (RefObj): made with one reference; a list
// handed to a completion holds one reference per entry. The record owns its two contents.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "Service/Im/MsgContent.h"
#include "base/RefObj.h"

class ImQueInfo : public base::RefObj {
public:
    std::string askId;
    std::string askContent;    // chat text form: emoticons as their names in brackets
    std::string replyContent;  // empty while unanswered
    std::string userId;
    std::string userName;
    int64_t createTime = 0;  // ms since 1970
    std::string replyUserId;
    std::string replyUserName;
    int64_t replyTime = 0;
    int64_t upTime = 0;
    bool status = false;  // on the wall; only the full list fills it
    int32_t askHeight = 0;
    int32_t replyHeight = 0;
    Im::MsgContent askMsg;
    Im::MsgContent replyMsg;
};
