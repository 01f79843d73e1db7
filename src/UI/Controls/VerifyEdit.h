// "verifyedit": an edit box whose every change of text can be inspected and rewritten by the window that owns it
// (amounts, counts, scores, search boxes). Handlers run in the order added, each seeing the text as the previous
// one left it.
// UI thread only; the handlers run on the UI thread inside the edit's notification.
#pragma once

#include <string>

#include "Module/HandlerList.h"
#include "toolkit/SRichEdit.h"

class VerifyEdit : public toolkit::SEdit {
    TK_CLASS_NAME(VerifyEdit, toolkit::SEdit, "verifyedit")
public:
    int OnCreate(void* params) override;

    // The text as UTF-8.
    std::string GetText() const;
    // Sets the text and puts the caret at its end.
    void SetText(const std::string& utf8);

    // (last accepted text, new text): a handler may rewrite the new text.
    HandlerList<void(std::string, std::string&)> TextChanging;

private:
    bool OnNotify(toolkit::EventArgs* evt);

    std::string accepted_;
};
