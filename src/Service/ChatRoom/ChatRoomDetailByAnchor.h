// One room of the anchor's live list, as the list reply gives it. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "Service/ChatRoom/PreparePlayUser.h"
#include "base/RefObj.h"

class ChatRoomDetailByAnchor : public base::RefObj {
public:
    std::string roomId;
    std::string roomName;
    std::string roomPic;
    int64_t startTime = 0;
    std::string appId;
    std::string firstAnchorId;  // the first anchor's id; empty when the room has none
    std::string playbName;
    int status = 0;
    int platform = 0;
    int liveMode = 0;
    bool isBankrupt = false;
    std::string orgFullPath;
    std::string orgFullPathCn;
    std::list<PreparePlayUser> anchors;
};
