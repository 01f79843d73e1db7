// One stored group note. Counted (RefObj): made with one reference; owns its rich content.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "Service/Im/MsgContent.h"
#include "base/RefObj.h"

struct NotepadPicture {
    std::string name;
    std::string url;
    std::string extra;  // stays empty
};

class NotepadDetailInfo : public base::RefObj {
public:
    NotepadDetailInfo() = default;
    NotepadDetailInfo(const NotepadDetailInfo&) = delete;
    NotepadDetailInfo& operator=(const NotepadDetailInfo&) = delete;
    ~NotepadDetailInfo() override { base::SafeRelease(richContent); }

    std::string noteId;  // empty for a note not yet saved
    std::string updatedUserName;
    std::string updatedDate;
    std::string updatedDateStr;  // as shown to users
    std::string content;         // the HTML stored on the platform
    std::vector<NotepadPicture> pictures;
    std::string teamId;
    std::string teamSeq;
    std::string imDiscussId;  // the group's chat room id, filled before saving
    // One reference, owned; null until built from the HTML.
    Im::MsgContent* richContent = nullptr;
};
