// "imrichedit": the read-only chat view of the group chat. It shows content objects written in its XML content
// language, one after the other:
//   <RichEditContent id=".." type="msg" align="left">
//     <para margin="l,t,r,b" break="1"><text font="size:12" color="#303030">...</text>...</para>
//     <bubble id="" left-bubble="skin" right-bubble="skin" pos-left=".." pos-right=".."/>
//   </RichEditContent>
// Each para is one paragraph of its texts, each text in its own size and colour, within its margins (left, space
// before, right, space after, in pixels); the element texts are shown as written (the XML's own escapes decoded).
// A bubble is drawn behind the para before it: its skin (left-bubble for align "left", right-bubble for "right")
// stretched over the box its pos (pos-left or pos-right) gives, four edges "left,top,right,bottom" each written
// "N" (from the view's left or top edge), "-N" (from its right edge), "{N" (from the para's left or top) or "[N"
// (from the para's right or bottom), N a signed number of pixels. The view scrolls by the mouse wheel and by
// ScrollToBottom and fires ScrollEvent with the new position after every scroll.
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <vector>

#include "Module/HandlerList.h"
#include "toolkit/SRichEdit.h"

class SImRichEdit : public toolkit::SChatEdit {
    TK_CLASS_NAME(SImRichEdit, toolkit::SChatEdit, "imrichedit")
public:
    struct Text {
        std::wstring text;
        toolkit::COLORREF color = 0;
        int size = 0;  // pixels; 0: the view's own
    };
    struct Para {
        std::vector<Text> texts;
        toolkit::PARAFORMAT margins;
    };
    struct Content {
        std::string id;
        std::string type;
        std::string align;
        std::vector<Para> paras;
        bool bubble = false;
        std::string leftBubble;
        std::string rightBubble;
        std::string posLeft;
        std::string posRight;
        int bubblePara = -1;  // the para the bubble stands behind (the one before it), -1 none
    };

    SImRichEdit();
    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    bool OnMouseWheel(unsigned flags, short delta, toolkit::CPoint pt) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;

    // Inserts the content object of `xml` before the object at `index`, or appends it when `index` is negative or
    // at or past the end; answers the object's index, or -1 when the XML holds no RichEditContent (nothing changes).
    int InsertContent(const std::wstring& xml, int index);
    // Scrolls to the end and fires ScrollEvent.
    void ScrollToBottom();
    // Scrolls to `pos` (kept within the content) and fires ScrollEvent.
    void SetScrollPos(int pos);
    int GetScrollPos() const { return GetScrollTop(); }
    // The scroll range's maximum (the content's height) and the visible height.
    int GetScrollMax() { return GetContentHeight(); }
    int GetViewHeight() const { return GetChildrenLayoutRect().Height(); }
    // Pixels a wheel notch scrolls ("scrollSpeed").
    int GetScrollSpeed() const { return scrollSpeed_; }

    const std::vector<Content>& Contents() const { return contents_; }
    // Where the bubble of content `index` is drawn now, in host coordinates; empty without one.
    toolkit::CRect BubbleRect(int index);
    // The first character of para `para` of content `index` (-1 when there is none).
    int ParaStart(int index, int para) const;

    // Fired with the new position after the view scrolled.
    HandlerList<void(int)> ScrollEvent;

private:
    // The characters [first, last) of each content object, in the order of contents_.
    struct Range {
        int first = 0;
        int last = 0;
        std::vector<int> paraStarts;  // each para's first character, relative to `first`
    };
    static bool ParseContent(const std::wstring& xml, Content* out);
    std::wstring Body(const Content& content, std::vector<std::pair<int, Text>>* runs) const;

    std::vector<Content> contents_;
    std::vector<Range> ranges_;
    int scrollSpeed_ = 60;
};
