// "listviewEx": the toolkit's list view whose scroll step and scrolling by the Win32 scroll codes can be called from
// outside (the random call rolls its members with them).
// UI thread only.
#pragma once

#include "toolkit/SListView.h"

class SListViewEx : public toolkit::SListView {
    TK_CLASS_NAME(SListViewEx, toolkit::SListView, "listviewEx")
public:
    static constexpr int kThumbPosition = 4;  // SB_THUMBPOSITION
    static constexpr int kThumbTrack = 5;     // SB_THUMBTRACK

    using toolkit::SListView::GetScrollLineSize;
    using toolkit::SListView::OnScroll;
};
