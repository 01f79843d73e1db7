// The groups' note previews that both group-control panels list: one row per group with a coloured cover carrying
// the group's number and the start of its notes; a click on the row opens the group's notes read-only.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "base/RefObj.h"
#include "toolkit/SWindow.h"

namespace gdpreview {

// One preview row.
class NotepadOverViewViewData : public base::RefObj {
public:
    std::string teamId;
    std::string teamSeq;
    std::string overview;  // the plain text of the group's notes
    int32_t index = 0;     // the row's position in the list
};

// The most UTF-16 units of an overview shown whole; a longer one shows kCutUnits units and "...".
inline constexpr int kWholeUnits = 50;
inline constexpr int kCutUnits = 47;

// The cover colour of the row at `index` ("#RRGGBB"), from a table of ten by `index` modulo 10.
const char* CoverColour(int32_t index);
// The overview as the row shows it; a cut never splits a surrogate pair.
std::wstring ShownOverview(const std::string& overview);
// One row per group in list order, indexed 0, 1, ...; each row carries one reference for the caller.
std::vector<NotepadOverViewViewData*> Build(const std::vector<NotepadOverviewGroupInfo*>& list);
// Fills the row window `row` with `data`; its "show_detail" overlay carries the row and calls `onDetail` on a
// click (one handler however often the window is filled).
void Fill(NotepadOverViewViewData* data, toolkit::SWindow* row,
          const std::function<void(NotepadOverViewViewData*)>& onDetail);
// Gives `button` the user data `data` and, on its first binding, the one click handler `onClick` (called with the
// button's user data at the time of the click).
void BindClick(toolkit::SWindow* button, uintptr_t data, std::function<void(uintptr_t)> onClick);

}  // namespace gdpreview
