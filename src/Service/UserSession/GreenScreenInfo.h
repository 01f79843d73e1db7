// One green-screen background: its platform id and files, the local copies and whether the user selected it.
//
// Threads: UI thread; its count may be released anywhere.
#pragma once

#include <string>

#include "base/RefObj.h"

class GreenScreenInfo : public base::RefObj {
public:
    std::string screenId;  // empty only for the built-in entry
    std::string screenName;
    std::string pcPath;     // URL of the background file
    std::string thumbPath;  // URL of the thumbnail
    std::string localPath;  // the background's file when the global file cache holds it
    std::string localThumb;
    int sortId = -1;
    bool downloaded = false;  // localPath is not empty
    int progress = 0;         // 100 when the background is local
    bool selected = false;
    // Download bookkeeping of the settings windows; the session leaves them alone.
    bool downloading = false;
    int downloadProgress = 0;
};
