// "editex": the toolkit's edit box that also draws its cue text ("cueText" in "cueColor") while it is empty and
// does not have the focus. The client's layouts and the crash sender's dialog both use it.
//
// Threads: UI thread only.
#pragma once

#include "toolkit/SRichEdit.h"

class SEditEx : public toolkit::SEdit {
    TK_CLASS_NAME(SEditEx, toolkit::SEdit, "editex")
public:
    void OnPaint(toolkit::IRenderTarget* rt) override;
};
