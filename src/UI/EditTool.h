// "edit.tool": the small text editor of the whiteboard's text tool. It opens where the user clicked on the board,
// grows with the text up to the board's right edge, and hands its text to its commit handlers when it loses the
// focus while shown.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "Module/HandlerList.h"
#include "toolkit/SRichEdit.h"

class EditTool : public toolkit::SRichEdit {
    TK_CLASS_NAME(EditTool, toolkit::SRichEdit, "edit.tool")
public:
    // The most characters it takes.
    static constexpr int kTextLimit = 30;

    EditTool();

    // Fired with the entered text (UTF-8, each line followed by "\n") when the editor loses the focus while shown.
    HandlerList<void(const std::string&)> commitHandlers;

    // Opens the editor at `area`'s top-left corner (host coordinates; its width is the widest the editor grows) with
    // an empty text in the face, size (points, at the display's pixels per inch) and colour (0x00BBGGRR) given, for a
    // board shown at `scale` (0 or less counts as 1), and gives it the focus.
    void Begin(const std::wstring& face, int fontSize, uint32_t color, const toolkit::CRect& area, float scale);
    // Takes the focus away (which commits) and hides the editor.
    void End();
    // Sizes the editor to its text (see the .cpp) and moves it to the area's top-left corner.
    void Relayout();
    // The text as the commit handlers get it.
    std::string CommitText();

    int GetLayoutWidth() const { return width_; }
    float GetScale() const { return scale_; }

protected:
    void Notify(int code) override;
    void OnKillFocus(toolkit::SWND newFocus) override;

private:
    // A measured text width in board units: (width + 4 per character) / scale.
    int Measure(const std::wstring& text);

    toolkit::CRect area_;
    int width_ = 0;
    float scale_ = 1.0f;
};
