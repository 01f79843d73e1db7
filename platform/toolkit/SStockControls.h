// The layer's stock controls of fixed content: static text, buttons, image button, check box, radio boxes,
// picture, separator line, caption, progress bar and the tab control with its pages and headers.
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/SWindow.h"

namespace toolkit {

// "text": a static text. It draws "&&" as one "&" (the prefix rule; texts from outside double their ampersands).
// Not provided: mnemonics (a single "&" is drawn as it stands).
class SStatic : public SWindow {
    TK_CLASS_NAME(SStatic, SWindow, "text")
public:
    // The text as drawn.
    static std::wstring StripPrefixes(const std::wstring& text);
    std::wstring GetDisplayText() const { return StripPrefixes(GetWindowText()); }

protected:
    void DrawText(IRenderTarget* rt, const std::wstring& text, CRect rc, unsigned format) override {
        SWindow::DrawText(rt, StripPrefixes(text), rc, format);
    }
};

// "button": a push button; a click fires EVT_CMD.
class SButton : public SWindow {
    TK_CLASS_NAME(SButton, SWindow, "button")
public:
    SButton();
    // Space and Enter click the focused button.
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    // A dotted frame while the focus came by the keyboard.
    void DrawFocus(IRenderTarget* rt) override;

protected:
    void OnClick() override { FireCommand(); }
};

// "imgbtn": a button drawn by its skin only.
class SImageButton : public SButton {
    TK_CLASS_NAME(SImageButton, SButton, "imgbtn")
public:
    CSize GetDesiredSize(int widthHint, int heightHint) override;
};

// "check": toggles its checked state on click (skin frames 4-7 while checked, when present).
class SCheckBox : public SButton {
    TK_CLASS_NAME(SCheckBox, SButton, "check")
public:
    void OnEraseBkgnd(IRenderTarget* rt) override;

protected:
    void OnClick() override;
};

// "radio": checks itself and clears the other radio boxes of its parent (same "group" attribute).
class SRadioBox : public SCheckBox {
    TK_CLASS_NAME(SRadioBox, SCheckBox, "radio")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    const std::string& GetGroup() const { return group_; }

protected:
    void OnClick() override;

private:
    std::string group_;
};

// "radio2": the extension radio box (same behaviour, its own class name).
class SRadioBox2 : public SRadioBox {
    TK_CLASS_NAME(SRadioBox2, SRadioBox, "radio2")
};

// "img": a picture from its skin ("skin", "iconIndex").
class SImageWnd : public SWindow {
    TK_CLASS_NAME(SImageWnd, SWindow, "img")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    CSize GetDesiredSize(int widthHint, int heightHint) override;
    void OnEraseBkgnd(IRenderTarget* rt) override;
    void SetIconIndex(int index);
    int GetIconIndex() const { return iconIndex_; }
    // A picture drawn over the whole control in place of the skin (null: the skin again).
    void SetImage(std::shared_ptr<IBitmap> image);
    const std::shared_ptr<IBitmap>& GetImage() const { return image_; }

private:
    int iconIndex_ = 0;
    std::shared_ptr<IBitmap> image_;
};

// "hr": a separator line ("colorLine", "lineStyle", "lineSize", "mode" horizontal/vertical).
class SLine : public SWindow {
    TK_CLASS_NAME(SLine, SWindow, "hr")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnPaint(IRenderTarget* rt) override;

private:
    COLORREF color_ = RGBA(0, 0, 0, 255);
    int lineStyle_ = 0;
    int lineSize_ = 1;
    bool vertical_ = false;
};

// "caption": dragging it moves the host window.
class SCaption : public SWindow {
    TK_CLASS_NAME(SCaption, SWindow, "caption")
public:
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnMouseMove(unsigned flags, CPoint pt) override;
    void OnLButtonUp(unsigned flags, CPoint pt) override;

private:
    bool dragging_ = false;
    CPoint pressScreen_;
    CPoint hostAtPress_;
};

// "progress": range, value, background and position skins.
class SProgress : public SWindow {
    TK_CLASS_NAME(SProgress, SWindow, "progress")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnPaint(IRenderTarget* rt) override;
    CSize GetDesiredSize(int widthHint, int heightHint) override;
    bool SetValue(int value);
    int GetValue() const { return value_; }
    void SetRange(int min, int max);
    void GetRange(int* min, int* max) const;
    bool IsVertical() const { return vertical_; }
    std::shared_ptr<ISkinObj> GetBkgndSkin() const { return bkgndSkin_; }
    std::shared_ptr<ISkinObj> GetPosSkin() const { return posSkin_; }

protected:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    bool vertical_ = false;
    std::shared_ptr<ISkinObj> bkgndSkin_;
    std::shared_ptr<ISkinObj> posSkin_;
};

// "page": one page of a tab control; "title" is its header's text.
class STabPage : public SWindow {
    TK_CLASS_NAME(STabPage, SWindow, "page")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    const std::wstring& GetTitle() const { return title_; }

private:
    std::wstring title_;
};

// "tabctrl": shows one of its pages. With "tabHeight" above 0 a row of headers ("tabWidth" wide each, the pages'
// titles) runs along the top, the pages fill the rest, and a click on a header selects its page; with "tabAlign"
// "left" the headers ("tabHeight" high each) stand in a column on the left instead. Every change of page raises
// EVT_TAB_SELCHANGING first (a subscriber may cancel it), then EVT_TAB_SELCHANGED.
class STabCtrl : public SWindow {
    TK_CLASS_NAME(STabCtrl, SWindow, "tabctrl")
public:
    STabCtrl();
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    // False when the index is out of range or a subscriber cancelled the change.
    bool SetCurSel(int index);
    bool SetCurSel(const std::string& pageName);
    // Adds the page of an XML element ("<page title=...>...</page>") after the existing pages, hidden unless it is
    // the selected one; answers its index, or -1 when the XML holds no page.
    int InsertItem(const std::string& pageXml);
    bool IsTabAlignLeft() const { return alignLeft_; }
    int GetCurSel() const { return curSel_; }
    int GetItemCount() const;
    SWindow* GetItem(int index) const;
    // Destroys page `index`. The shown page stays shown; when it is the one removed, page 0 is shown.
    bool RemoveItem(int index);
    int GetTabWidth() const { return tabWidth_; }
    int GetTabHeight() const { return tabHeight_; }
    // The header of page `index` (host coordinates); empty without headers.
    CRect GetTabRect(int index) const;
    CRect GetChildrenLayoutRect() const override;
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(unsigned flags, CPoint pt) override;

private:
    void ShowOnly(int index);

    int curSel_ = 0;
    int tabWidth_ = 0;
    int tabHeight_ = 0;
    bool alignLeft_ = false;
};

}  // namespace toolkit
