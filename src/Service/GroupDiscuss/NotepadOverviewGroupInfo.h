// The note previews of one discussion team. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "base/RefObj.h"

// One preview line of a team's notes.
struct NotepadOverviewInfo {
    std::string content;
    std::string updateDate;
    std::string updateName;
};

class NotepadOverviewGroupInfo : public base::RefObj {
public:
    std::string teamSeq;  // text here
    std::string teamId;
    std::string pureContent;  // plain text of the group's notes
    std::vector<NotepadOverviewInfo> contentArray;
};
