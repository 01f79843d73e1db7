// One tile of the live list: the room, its anchor and start, its cover (address, local file and whether the download
// answered) and the tile window that shows it. Built by the controller's list loader; counted (RefObj).
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefObj.h"

namespace toolkit {
class SWindow;
}

class LiveRoomViewData2 : public base::RefObj {
public:
    std::string roomId;
    std::string roomName;
    std::string anchorId;  // the first anchor; empty when the room has none
    int status = 0;
    int64_t startTime = 0;  // milliseconds
    std::string coverUrl;
    std::string coverPath;  // the downloaded cover file
    std::string playbName;
    toolkit::SWindow* tile = nullptr;  // the tile showing this room; set and cleared by the main window
    bool isMyRoom = false;             // the signed-in user is one of the room's anchors
    bool isNotVideo = false;           // a sound-only live
    std::string orgFullPath;
    std::string orgFullPathCn;
    int platform = 0;
    int clickMode = 0;
    int coverLoaded = 0;  // 0 while the cover download runs, 1 once it answered
};
