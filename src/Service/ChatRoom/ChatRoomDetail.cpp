// The room record: its counted lists.
#include "Service/ChatRoom/ChatRoomDetail.h"

#include <utility>

#include "Service/Exam/BaseExam.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Que/AnchorQue.h"
#include "Service/Que/ViewerQue.h"

namespace {

// Takes a reference to each new entry before releasing the old ones, so an entry in both lists survives.
template <class T>
void ReplaceCounted(std::vector<T*>& held, const std::vector<T*>& fresh) {
    // An entry in both lists with a count of 1 goes to 2 here and back to 1 below. `fresh` must
    // not be `held` itself, since the swap would empty it too.
    for (T* entry : fresh) {
        if (entry != nullptr) entry->AddRef();
    }
    std::vector<T*> old;
    old.swap(held);
    for (T* entry : fresh) {
        // Nulls are left out, so the release loop needs no null test. A duplicate is kept twice,
        // with a reference for each place.
        if (entry != nullptr) held.push_back(entry);
    }
    for (T* entry : old) entry->Release();
}

template <class T>
void ReleaseAll(std::vector<T*>& held) {
    ReplaceCounted(held, {});
}

}  // namespace

// The vectors hold plain pointers and would not release them themselves; a counted list added to
// the record must be released here too.
ChatRoomDetail::~ChatRoomDetail() {
    ReleaseAll(viewerQuestionnaires);
    ReleaseAll(anchorQuestionnaires);
    ReleaseAll(viewerExams);
    ReleaseAll(anchorExams);
    ReleaseAll(viewerSpeeches);
    ClearTeams();
}

void ChatRoomDetail::ClearTeams() {
    // The own team has a reference apart from the one in teamList, so both must be given up.
    SetCurTeam(nullptr);
    ReleaseAll(teamList);
}

void ChatRoomDetail::SetCurTeam(TeamStructInfo* team) {
    // Taken before the old reference is released, so setting the same team again cannot free it.
    if (team != nullptr) team->AddRef();
    TeamStructInfo* old = std::exchange(curTeamInfo, team);
    if (old != nullptr) old->Release();
}

void ChatRoomDetail::SetAnchorQuestionnaires(const std::vector<AnchorQue*>& list) {
    ReplaceCounted(anchorQuestionnaires, list);
}
void ChatRoomDetail::SetViewerQuestionnaires(const std::vector<ViewerQue*>& list) {
    ReplaceCounted(viewerQuestionnaires, list);
}
void ChatRoomDetail::SetAnchorExams(const std::vector<BaseExam*>& list) { ReplaceCounted(anchorExams, list); }
void ChatRoomDetail::SetViewerExams(const std::vector<BaseExam*>& list) { ReplaceCounted(viewerExams, list); }
void ChatRoomDetail::SetViewerSpeeches(const std::vector<ViewerSpeechInfo*>& list) {
    ReplaceCounted(viewerSpeeches, list);
}
