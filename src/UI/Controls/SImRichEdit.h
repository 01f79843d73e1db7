// "imrichedit": the read-only chat view of the group chat. It shows content objects written in its XML content
// language, one after the other:
//   <RichEditContent id=".." type="msg" align="left">
//     <para margin="l,t,r,b" break="1"><text font="size:12" color="#303030">...</text>...</para>
//     <bubble id="" left-bubble="skin" right-bubble="skin" pos-left=".." pos-right=".."/>
//   </RichEditContent>
// Each para is one paragraph of its texts, each text in its own size and colour; the element texts are shown as
// written (the XML's own escapes decoded). The view scrolls by the mouse wheel and by ScrollToBottom and fires
// ScrollEvent with the new position after every scroll.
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
    };
    struct Content {
        std::string id;
        std::string type;
        std::string align;
        std::vector<Para> paras;
        bool bubble = false;
        std::string leftBubble;
        std::string rightBubble;
    };

    SImRichEdit();
    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    bool OnMouseWheel(unsigned flags, short delta, toolkit::CPoint pt) override;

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

    // Fired with the new position after the view scrolled.
    HandlerList<void(int)> ScrollEvent;

private:
    // The characters [first, last) of each content object, in the order of contents_.
    struct Range {
        int first = 0;
        int last = 0;
    };
    static bool ParseContent(const std::wstring& xml, Content* out);
    std::wstring Body(const Content& content, std::vector<std::pair<int, Text>>* runs) const;

    std::vector<Content> contents_;
    std::vector<Range> ranges_;
    int scrollSpeed_ = 60;
};
