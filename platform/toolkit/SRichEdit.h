// The edit controls: "richedit" and "edit" (single-line by default): text input through WM_CHAR and keys, selection
// (EM_SETSEL/EM_GETSEL), cue text attributes, password display, buffer limit, numbers only, read-only, and
// notifications (EN_UPDATE, EN_CHANGE, EN_MAXTEXT when typed input passes the limit and is dropped, and EN_SELCHANGE
// while the event mask asks for it) raised as EventRENotify.
// The rich edit keeps a character format per character (bold, colour, face, size in twips at 96 DPI) and embedded
// objects (smiley pictures), each taking one character position (U+FFFC in the text). Lines wrap at the control's
// width, measured with the application's font, and are as high as their tallest font or object.
// "chatedit" is the rich edit under the chat edit's class name.
// UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/SSmileyCtrl.h"
#include "toolkit/SWindow.h"

namespace toolkit {

constexpr win::UINT EM_GETSEL = 0x00B0;
constexpr win::UINT EM_SETSEL = 0x00B1;
constexpr win::UINT EM_REPLACESEL = 0x00C2;
constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_END = 0x23;
constexpr unsigned VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DELETE = 0x2E;
constexpr unsigned VK_F2 = 0x71;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_CONTROL = 0x11;
constexpr unsigned VK_SPACE = 0x20;
constexpr unsigned VK_PRIOR = 0x21;
constexpr unsigned VK_NEXT = 0x22;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_DOWN = 0x28;

// Character format masks and effects (the rich edit's CFM_/CFE_ values).
constexpr unsigned CFM_BOLD = 0x00000001;
constexpr unsigned CFM_FACE = 0x20000000;
constexpr unsigned CFM_COLOR = 0x40000000;
constexpr unsigned CFM_SIZE = 0x80000000;
constexpr unsigned CFM_ALL = CFM_BOLD | CFM_FACE | CFM_COLOR | CFM_SIZE;
constexpr unsigned CFE_BOLD = 0x00000001;
// Event mask bits and the selection-change notification.
constexpr unsigned ENM_CHANGE = 0x00000001;
constexpr unsigned ENM_UPDATE = 0x00000002;
constexpr unsigned ENM_SELCHANGE = 0x00080000;
constexpr int EN_SELCHANGE = 0x0702;
// The character position of an embedded object.
constexpr wchar_t WCH_EMBEDDING = 0xFFFC;
// Key-down flags (the high word of the message's lParam): the key was already down (auto-repeat).
constexpr unsigned KF_REPEAT = 0x4000;

struct CHARFORMAT {
    unsigned mask = 0;     // which of the fields below hold
    unsigned effects = 0;  // CFE_BOLD
    int heightTwips = 0;   // 20 twips a point; 15 twips a pixel at 96 DPI
    COLORREF color = 0;
    std::wstring face;
    bool operator==(const CHARFORMAT&) const = default;
};

// A paragraph's margins in pixels (the rich layout's): its lines stand between the left and right ones, with the
// space before above its first line and the space after below its last.
struct PARAFORMAT {
    int left = 0;
    int right = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    bool operator==(const PARAFORMAT&) const = default;
};

// An object embedded in a rich edit, with its character position.
struct REOBJECT {
    int cp = -1;
    std::shared_ptr<IRichEditObj> obj;
};

class STextDocument;

// The rich edit's object interface: the embedded objects in text order.
class IRichEditOle {
public:
    virtual ~IRichEditOle() = default;
    virtual int GetObjectCount() const = 0;
    // S_OK and the object at `index` (0 = first in the text), or E_INVALIDARG.
    virtual HRESULT GetObject(int index, REOBJECT* out) const = 0;
    // Replaces the selection by the object; E_FAIL when the edit cannot take it.
    virtual HRESULT InsertObject(std::shared_ptr<IRichEditObj> obj) = 0;
};

// The text document of a rich edit: a counted handle (AddRef/Release) over its text.
class ITextDocument {
public:
    virtual ~ITextDocument() = default;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual std::wstring GetText() const = 0;
};

class SRichEdit : public SWindow {
    TK_CLASS_NAME(SRichEdit, SWindow, "richedit")
public:
    SRichEdit();
    ~SRichEdit() override;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void SetWindowText(const std::wstring& text) override;
    using SWindow::SetWindowText;
    void OnPaint(IRenderTarget* rt) override;
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    bool OnWindowMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result) override;
    void OnSetFocus(SWND oldFocus) override;
    void OnKillFocus(SWND newFocus) override;

    // Selection in characters; end -1 means the end of the text.
    void SetSel(int start, int end);
    void GetSel(int* start, int* end) const;
    std::wstring GetSelText() const;
    void ReplaceSel(const std::wstring& text);

    const std::wstring& GetCueText() const { return cueText_; }
    COLORREF GetCueColor() const { return cueColor_; }
    bool IsPassword() const { return password_; }
    bool IsReadOnly() const { return readOnly_; }
    int GetMaxBuf() const { return maxBuf_; }
    // The most characters the text may hold (0 or less: no limit); a longer text is cut.
    void SetMaxBuf(int maxChars);
    // Text as drawn (password characters for a password box).
    std::wstring DisplayText() const;

    // ---- Rich text ----
    int GetTextLength() const { return static_cast<int>(text_.size()); }
    // Characters from `from` to `to` (-1 the end); an object reads as WCH_EMBEDDING.
    std::wstring GetTextRange(int from, int to) const;
    // The default format of new text; SetDefaultCharFormat also applies to text already present.
    void SetDefaultCharFormat(const CHARFORMAT& cf);
    const CHARFORMAT& GetDefaultCharFormat() const { return defaultFormat_; }
    // The selection's format: the mask keeps only the fields that hold for every selected character (an empty
    // selection answers the format new text gets there).
    CHARFORMAT GetSelCharFormat() const;
    // Applies the fields of `cf.mask` to the selected characters (to the text typed next when the selection is empty).
    void SetSelCharFormat(const CHARFORMAT& cf);
    // The format of the character at `cp`.
    CHARFORMAT GetCharFormat(int cp) const;
    // Gives the characters [from, to) (to -1: the end) the paragraph margins `pf`; a paragraph's margins are those
    // of its first character. Text inserted later takes the margins of the character before it.
    void SetParaFormat(int from, int to, const PARAFORMAT& pf);
    const PARAFORMAT& ParaFormatAt(int cp) const;
    // The box the laid-out characters [from, to) (to -1: the end) cover, line breaks left out, in control
    // coordinates relative to the text area (scrolled, as PosFromChar); empty when the range holds no line.
    CRect GetRangeBox(int from, int to);
    // The text host's notice that the character format changed: measurements are taken afresh.
    void OnCharFormatChanged();
    // The size of `text` on one line in the default format's font.
    CSize MeasureText(const std::wstring& text);
    // Lines as laid out (wrapped at the control's width, broken at line breaks): how many, the first character of
    // `line`, its length without the line break, and its text. A line out of range answers -1, 0 and "".
    int GetLineCount();
    int LineIndex(int line);
    int LineLength(int line);
    std::wstring GetLine(int line);
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    unsigned GetEventMask() const { return eventMask_; }
    void SetEventMask(unsigned mask) { eventMask_ = mask; }
    IRichEditOle* GetOle() { return &ole_; }
    // A new reference to the text document; the caller releases it.
    ITextDocument* GetTextDocument();
    // The callback through which the edit makes smiley objects (installed by the controls that embed pictures).
    using SmileyFactory = std::function<std::shared_ptr<ISmileyCtrl>()>;
    void SetSmileyFactory(SmileyFactory factory) { smileyFactory_ = std::move(factory); }
    std::shared_ptr<ISmileyCtrl> CreateSmiley() const { return smileyFactory_ ? smileyFactory_() : nullptr; }

    // ---- Layout ----
    // The top-left point of the character at `cp` (the end of the text: where the next one goes), in control
    // coordinates relative to the text area.
    CPoint PosFromChar(int cp);
    // Scrolls so that the last line is in view; GetFirstVisibleTop answers the scrolled-off height.
    void ScrollToBottom();
    int GetScrollTop() const { return scrollTop_; }
    int GetContentHeight();
    // Scrolls so that `top` pixels of the content lie above the view, kept between 0 and the content height less
    // the view's; answers the new position.
    int SetScrollTop(int top);

protected:
    virtual void Notify(int code);
    // Replaces the characters [a, b) by `text` in one format (and `obj` on a single WCH_EMBEDDING), keeping formats
    // and objects of the other characters in place.
    void Splice(int a, int b, const std::wstring& text, const CHARFORMAT& fmt, std::shared_ptr<IRichEditObj> obj);
    // The format text inserted at the caret gets.
    CHARFORMAT InsertionFormat() const;
    void SetSelRaw(int start, int end);
    // Gives text set around the edit (a layout's "text") the default format.
    void SyncFormats();
    // Lays the text out when it changed or the width did.
    void Layout();
    // Inserts text at the selection, honouring read-only, numbers-only and the buffer limit; answers whether the
    // text changed.
    bool InsertText(const std::wstring& text);

    std::wstring cueText_;
    COLORREF cueColor_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
    bool password_ = false;
    wchar_t passwordChar_ = L'*';
    int maxBuf_ = -1;
    bool number_ = false;
    bool readOnly_ = false;
    bool wantReturn_ = false;
    // Formatted text with objects is laid out and drawn line by line ("richtext"; the chat edit always); other
    // edits draw their text in one piece with the style's alignment.
    bool richLayout_ = false;
    int selStart_ = 0;
    int selEnd_ = 0;

private:
    class Ole : public IRichEditOle {
    public:
        explicit Ole(SRichEdit* edit) : edit_(edit) {}
        int GetObjectCount() const override { return static_cast<int>(edit_->objects_.size()); }
        HRESULT GetObject(int index, REOBJECT* out) const override;
        HRESULT InsertObject(std::shared_ptr<IRichEditObj> obj) override { return edit_->InsertObjectAtSel(obj); }

    private:
        SRichEdit* edit_;
    };
    HRESULT InsertObjectAtSel(std::shared_ptr<IRichEditObj> obj);

    uint16_t FormatIndex(const CHARFORMAT& cf);
    FontDesc FontOf(const CHARFORMAT& cf) const;

    struct Line {
        int first = 0, last = 0;  // characters [first, last)
        int top = 0, height = 0;
        int above = 0, below = 0;  // its paragraph's space before (first line) and after (last line)
    };
    // Width and height of one character in one format.
    CSize CharSize(uint16_t format, wchar_t ch);
    const IRichEditObj* ObjectAt(int cp) const;

    CHARFORMAT defaultFormat_;
    std::vector<CHARFORMAT> formats_;                    // the distinct formats in use
    std::vector<uint16_t> charFormat_;                   // per character, an index into formats_
    std::vector<PARAFORMAT> paraFormats_{PARAFORMAT()};  // the distinct paragraph margins in use (0: none)
    std::vector<uint16_t> charPara_;                     // per character, an index into paraFormats_
    bool hasPendingFormat_ = false;
    CHARFORMAT pendingFormat_;
    std::vector<REOBJECT> objects_;  // in text order
    unsigned eventMask_ = ENM_CHANGE | ENM_UPDATE;
    SmileyFactory smileyFactory_;
    STextDocument* document_ = nullptr;
    // Layout: valid before the character dirtyFrom_.
    bool layoutDirty_ = true;
    int dirtyFrom_ = 0;
    int layoutWidth_ = -1;
    std::vector<int> charX_;  // per character, its left edge in its line
    std::vector<int> charW_;  // per character, its width
    std::vector<Line> lines_;
    std::map<std::pair<uint16_t, wchar_t>, CSize> charSizes_;
    Ole ole_{this};
    int scrollTop_ = 0;
};

class SChatEdit : public SRichEdit {
    TK_CLASS_NAME(SChatEdit, SRichEdit, "chatedit")
public:
    SChatEdit();
};

class SEdit : public SRichEdit {
    TK_CLASS_NAME(SEdit, SRichEdit, "edit")
};

}  // namespace toolkit
