// Edit controls.
#include "toolkit/SRichEdit.h"

#include <algorithm>
#include <map>

#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"
#include "win/WindowState.h"

namespace toolkit {

namespace {
// Twips per pixel at 96 DPI.
constexpr int kTwipsPerPixel = 15;
}  // namespace

// The text document handle: counted, and detached from its edit when the edit goes first.
class STextDocument : public ITextDocument {
public:
    // The edit is a plain pointer that the document does not own; callers may keep the document
    // longer than the edit lives, and GetText then answers an empty string.
    explicit STextDocument(SRichEdit* edit) : edit_(edit) {}
    long AddRef() override { return ++refs_; }
    long Release() override {
        // The count is copied first because refs_ is gone once the object deletes itself.
        long n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    std::wstring GetText() const override { return edit_ ? edit_->GetWindowText() : std::wstring(); }
    void Detach() { edit_ = nullptr; }

private:
    // Starts at one for the reference the edit itself keeps in document_; GetTextDocument adds one
    // more for each caller.
    long refs_ = 1;
    SRichEdit* edit_;
};

SRichEdit::SRichEdit() {
    focusable_ = true;
    style_.cursor = "ibeam";
    GetEventSet()->addEvent(EVT_RE_NOTIFY);
    defaultFormat_.mask = CFM_ALL;
    // A 12 pixel font is stored as 12 * 15 = 180 twips, and FontOf turns 180 back into 12.
    defaultFormat_.heightTwips = style_.font.size * kTwipsPerPixel;
    defaultFormat_.color = style_.crText[0];
    defaultFormat_.face = ToWide(style_.font.face);
    // The table starts with the default format, so index 0 exists before any text does.
    formats_.push_back(defaultFormat_);
}

SChatEdit::SChatEdit() {
    // This sends OnPaint down its line by line path, with formats and objects; multiLines below
    // lets InsertText keep line breaks.
    richLayout_ = true;
    style_.multiLines = true;
}

SRichEdit::~SRichEdit() {
    if (document_) {
        // Detach has to come before Release: the release may delete the document, and if a caller
        // still holds it, it must no longer point at this edit.
        document_->Detach();
        document_->Release();
    }
}

// The document is made on first use and then shared. The caller gets a reference of its own and
// has to Release it.
ITextDocument* SRichEdit::GetTextDocument() {
    if (!document_) document_ = new STextDocument(this);
    document_->AddRef();
    return document_;
}

// Names handled here do not reach the base class; all others go on to SWindow. A value that cannot
// be parsed answers E_FAIL and leaves the field as it was, since each value is parsed into a local
// first.
HRESULT SRichEdit::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    std::string name = ToLower(ToUtf8(n));
    std::string value = ToUtf8(v);
    if (name == "cuetext") {
        SApplication* app = SApplication::getSingletonPtr();
        cueText_ = app ? app->tr(v) : v;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "cuecolor") {
        COLORREF c = 0;
        SApplication* app = SApplication::getSingletonPtr();
        if (!(app ? app->GetColor(value, &c) : ParseColor(value, &c))) return E_FAIL;
        cueColor_ = c;
        return AfterAttribute(S_OK, loading);
    }
    bool* flag = name == "password"     ? &password_
                 : name == "number"     ? &number_
                 : name == "readonly"   ? &readOnly_
                 : name == "wantreturn" ? &wantReturn_
                                        : nullptr;
    if (flag) {
        bool b = false;
        if (!ParseBool(value, &b)) return E_FAIL;
        *flag = b;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "maxbuf") {
        int i = 0;
        if (!ParseInt(value, &i)) return E_FAIL;
        // Only the limit is stored; text is measured against it in SetWindowText, SetMaxBuf,
        // InsertText and InsertObjectAtSel. Zero or less means no limit.
        maxBuf_ = i;
        return S_FALSE;
    }
    if (name == "passwordchar") {
        std::wstring w = v;
        if (w.size() != 1) return E_FAIL;
        passwordChar_ = w[0];
        return AfterAttribute(S_OK, loading);
    }
    if (name == "richtext") {
        bool b = false;
        if (!ParseBool(value, &b)) return E_FAIL;
        richLayout_ = b;
        return AfterAttribute(S_OK, loading);
    }
    // These names are accepted without effect, so that layouts using them do not pass them to the
    // base class.
    if (name == "autosel" || name == "autohscroll" || name == "autovscroll" || name == "vscrollbar" ||
        name == "hscrollbar" || name == "transparent" || name == "enabledragdrop") {
        return S_FALSE;
    }
    return SWindow::SetAttribute(n, v, loading);
}

// Replaces the whole text through Splice, so the new text has the default format and the old
// objects are dropped. Text over the limit is cut without EN_MAXTEXT, the caret goes to the end
// and the scroll position returns to the top.
void SRichEdit::SetWindowText(const std::wstring& text) {
    std::wstring t = text;
    if (maxBuf_ > 0 && static_cast<int>(t.size()) > maxBuf_) t.resize(maxBuf_);
    // Splice erases by position in the format arrays, so they must match the old text before it
    // runs.
    SyncFormats();
    Splice(0, static_cast<int>(text_.size()), t, defaultFormat_, nullptr);
    SWindow::SetWindowText(text_);
    scrollTop_ = 0;
    SetSelRaw(static_cast<int>(text_.size()), static_cast<int>(text_.size()));
    Notify(EN_CHANGE);
}

void SRichEdit::SetMaxBuf(int maxChars) {
    maxBuf_ = maxChars > 0 ? maxChars : -1;
    const int len = static_cast<int>(text_.size());
    if (maxBuf_ <= 0 || len <= maxBuf_) return;
    // The cut keeps the formats and objects of the characters that stay.
    SyncFormats();
    Splice(maxBuf_, len, L"", defaultFormat_, nullptr);
    SWindow::SetWindowText(text_);
    // The selection may lie beyond the cut. With a limit of 5, a selection of 3 to 9 becomes 3 to
    // 5.
    SetSelRaw(std::min(selStart_, maxBuf_), std::min(selEnd_, maxBuf_));
    Notify(EN_CHANGE);
}

std::wstring SRichEdit::DisplayText() const {
    // One mask character stands for each real one, so the length is the same as that of text_.
    if (password_) return std::wstring(text_.size(), passwordChar_);
    return text_;
}

void SRichEdit::OnPaint(IRenderTarget* rt) {
    if (text_.empty()) return;
    BeforePaint(rt);
    // Plain and password text is drawn in one call with the style's own format; the per-character
    // formats, the objects and scrollTop_ play no part on this path.
    if (!richLayout_ || password_) {
        DrawText(rt, DisplayText(), GetChildrenLayoutRect(), style_.TextFormat());
        AfterPaint(rt);
        return;
    }
    Layout();
    const CRect area = GetChildrenLayoutRect();
    rt->PushClipRect(area);
    const FontDesc oldFont = rt->GetCurrentFont();
    const COLORREF oldColor = rt->GetTextColor();
    for (const Line& line : lines_) {
        // Line tops count from the top of the content. With the area at 10, a line at 40 and a
        // scroll of 30, the line is drawn at 20.
        const int top = area.top + line.top - scrollTop_;
        // Lines wholly above the area are skipped, and the first one at or below its bottom ends
        // the loop, as lines_ runs from top to bottom.
        if (top + line.height <= area.top) continue;
        if (top >= area.bottom) break;
        const int bottom = top + line.height;
        for (int cp = line.first; cp < line.last;) {
            const wchar_t ch = text_[cp];
            if (ch == L'\n') {
                ++cp;
                continue;
            }
            const int x = area.left + charX_[cp];
            if (ch == WCH_EMBEDDING) {
                if (const IRichEditObj* obj = ObjectAt(cp)) {
                    // An object stands on the bottom edge of its line, as the text runs do, so a
                    // tall object and small text share a base.
                    const CSize sz = obj->GetLayoutSize();
                    obj->Draw(rt, CRect(x, bottom - sz.cy, x + sz.cx, bottom));
                }
                ++cp;
                continue;
            }
            // One run: the characters up to the next format change, object or line break.
            int end = cp + 1;
            while (end < line.last && charFormat_[end] == charFormat_[cp] && text_[end] != L'\n' &&
                   text_[end] != WCH_EMBEDDING)
                ++end;
            const CHARFORMAT& cf = formats_[charFormat_[cp]];
            rt->SelectFont(FontOf(cf));
            rt->SetTextColor(cf.color);
            // The run is drawn from its first character's place; its right edge is left open, so that a run a
            // little wider in one piece than its characters measured alone is not cut.
            CRect rc(x, top, area.right, bottom);
            rt->DrawText(text_.substr(cp, end - cp), &rc, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
            cp = end;
        }
    }
    // The font and colour were changed for each run, so the caller's are put back before the clip
    // is popped.
    rt->SelectFont(oldFont);
    rt->SetTextColor(oldColor);
    rt->PopClip();
    AfterPaint(rt);
}

// ---- Layout ----

FontDesc SRichEdit::FontOf(const CHARFORMAT& cf) const {
    // The style's font is the base, and an empty face or a height of zero keeps its value. Bold is
    // different: it comes from the format's effects alone.
    FontDesc font = style_.font;
    if (!cf.face.empty()) font.face = ToUtf8(cf.face);
    // Half a pixel is added so that the division rounds to the nearest: 188 twips give (188 + 7) /
    // 15 = 13 pixels. The result is at least 1.
    if (cf.heightTwips > 0) font.size = std::max(1, (cf.heightTwips + kTwipsPerPixel / 2) / kTwipsPerPixel);
    font.bold = (cf.effects & CFE_BOLD) != 0;
    return font;
}

// Measures one character in one format and remembers the answer. The key holds an index into
// formats_, so the cache must be cleared whenever those indexes are renumbered or the style's font
// changes.
CSize SRichEdit::CharSize(uint16_t format, wchar_t ch) {
    auto key = std::make_pair(format, ch);
    auto it = charSizes_.find(key);
    if (it != charSizes_.end()) return it->second;
    const FontDesc font = FontOf(formats_[format]);
    SApplication* app = SApplication::getSingletonPtr();
    CSize size;
    if (app) {
        // Every character of a format stands on a line as high as the font's own line.
        size.cx = ch == L' ' ? app->MeasureText(font, L"a a").cx - app->MeasureText(font, L"aa").cx
                             : app->MeasureText(font, std::wstring(1, ch)).cx;
        size.cy = app->MeasureText(font, L"a").cy;
    }
    // Without an application, or when measuring gives no height, a rough box keeps the layout
    // going: a font size of 12 gives 6 by 12.
    if (size.cy <= 0) size = CSize(font.size / 2, font.size);
    charSizes_.emplace(key, size);
    return size;
}

const IRichEditObj* SRichEdit::ObjectAt(int cp) const {
    // The binary search relies on objects_ being sorted by cp, an order that Splice keeps.
    auto it = std::lower_bound(objects_.begin(), objects_.end(), cp, [](const REOBJECT& o, int c) { return o.cp < c; });
    return it != objects_.end() && it->cp == cp ? it->obj.get() : nullptr;
}

// Brings lines_, charX_ and charW_ up to date with the text and the width. Methods that read them
// call this first; it costs little when nothing has changed. Edits only set layoutDirty_ and lower
// dirtyFrom_, so several edits in a row are laid out once. Positions are relative to the layout
// area, without scrolling.
void SRichEdit::Layout() {
    SyncFormats();
    const int width = GetChildrenLayoutRect().Width();
    // Every wrap depends on the width, so a new width means starting from the first character.
    if (width != layoutWidth_) {
        layoutWidth_ = width;
        layoutDirty_ = true;
        dirtyFrom_ = 0;
    }
    if (!layoutDirty_) return;
    const int len = static_cast<int>(text_.size());
    charX_.resize(len);
    charW_.resize(len);
    // Lines before the one holding the first changed character keep their layout.
    int start = 0, top = 0;
    // The search finds the first line that starts after the changed character; the step back below
    // then gives the line holding it. With lines starting at 0, 10 and 20 and a change at 14, it
    // finds 20 and steps back to 10.
    auto line = std::upper_bound(lines_.begin(), lines_.end(), std::min(dirtyFrom_, len),
                                 [](int cp, const Line& l) { return cp < l.first; });
    if (dirtyFrom_ > 0 && line != lines_.begin()) {
        --line;
        start = line->first;
        // A line's top already includes the paragraph space above it, so that space is taken off
        // here and added again when the line is rebuilt.
        top = line->top - line->above;
        lines_.erase(line, lines_.end());
    } else {
        lines_.clear();
    }
    // Each paragraph (the text up to and with its line break) stands within its margins: its lines between the left
    // and right ones, the space before above its first line and the space after below its last.
    const PARAFORMAT* para = &ParaFormatAt(start);
    // Work can resume at a wrapped line in the middle of a paragraph, and such a line must not get
    // the space before the paragraph.
    const bool startsParagraph = start == 0 || text_[start - 1] == L'\n';
    const int above = startsParagraph ? para->spaceBefore : 0;
    Line cur{start, start, top + above, 0, above, 0};
    int x = para->left;
    for (int cp = start; cp < len; ++cp) {
        const wchar_t ch = text_[cp];
        CSize sz;
        if (ch == L'\n') {
            // A line break has no width but does have height, so an empty line is as high as its
            // font.
            sz = CSize(0, CharSize(charFormat_[cp], L'a').cy);
        } else if (const IRichEditObj* obj = ch == WCH_EMBEDDING ? ObjectAt(cp) : nullptr) {
            sz = obj->GetLayoutSize();
        } else {
            sz = CharSize(charFormat_[cp], ch);
        }
        // Wrap before a character that does not fit; a line always takes its first character, however narrow the
        // control (a hidden control of no width holds one character per line).
        if (ch != L'\n' && x + sz.cx > width - para->right && cp > cur.first) {
            // With a width of 100, no margins and characters 30 wide, three end at 90; the fourth
            // would end at 120, so it opens a new line at the left margin.
            cur.last = cp;
            lines_.push_back(cur);
            cur = Line{cp, cp, cur.top + cur.height, 0, 0, 0};
            x = para->left;
        }
        charX_[cp] = x;
        charW_[cp] = sz.cx;
        x += sz.cx;
        cur.height = std::max(cur.height, sz.cy);
        if (ch == L'\n') {
            cur.last = cp + 1;
            cur.below = para->spaceAfter;
            lines_.push_back(cur);
            // With a top of 0, a height of 16 and a space after of 4, the next paragraph starts at
            // 20, and its own space before is added to that.
            const int next = cur.top + cur.height + cur.below;
            // After a final line break this position is the end of the text, where ParaFormatAt
            // answers a plain format.
            para = &ParaFormatAt(cp + 1);
            cur = Line{cp + 1, cp + 1, next + para->spaceBefore, 0, para->spaceBefore, 0};
            x = para->left;
        }
    }
    cur.last = len;
    if (cur.last > cur.first) cur.below = para->spaceAfter;
    // The last line holds no characters when the text is empty or ends in a line break; it takes
    // the height that typed text would have. "ab" and a break thus make two lines, the second
    // starting at 3.
    if (cur.height == 0) cur.height = CharSize(FormatIndex(InsertionFormat()), L'a').cy;
    lines_.push_back(cur);
    layoutDirty_ = false;
    dirtyFrom_ = len;
}

const PARAFORMAT& SRichEdit::ParaFormatAt(int cp) const {
    static const PARAFORMAT kNone;
    // The end of the text is a valid place to ask about but has no character, so a shared default
    // format is answered there.
    if (cp < 0 || cp >= static_cast<int>(charPara_.size())) return kNone;
    return paraFormats_[charPara_[cp]];
}

// Gives the characters from `from` up to `to` a paragraph format; a negative `to` means the end of
// the text. Layout reads the format at the character where it starts a paragraph, so the range
// should include each paragraph's first character.
void SRichEdit::SetParaFormat(int from, int to, const PARAFORMAT& pf) {
    SyncFormats();
    const int len = static_cast<int>(text_.size());
    from = std::clamp(from, 0, len);
    to = to < 0 ? len : std::clamp(to, from, len);
    if (from == to) return;
    // Index 0 is also what the range gets when the format is new and the table is full.
    uint16_t index = 0;
    auto found = std::find(paraFormats_.begin(), paraFormats_.end(), pf);
    if (found != paraFormats_.end()) {
        index = static_cast<uint16_t>(found - paraFormats_.begin());
    } else if (paraFormats_.size() < 0xFFFF) {
        paraFormats_.push_back(pf);
        index = static_cast<uint16_t>(paraFormats_.size() - 1);
    }
    std::fill(charPara_.begin() + from, charPara_.begin() + to, index);
    // The paragraph's earlier lines move too: the layout is taken afresh from the line before.
    layoutDirty_ = true;
    dirtyFrom_ = std::min(dirtyFrom_, std::max(0, from - 1));
    Invalidate();
}

// Answers the box around the range, relative to the layout area and with the scroll position taken
// off. Line breaks at the end of a line add no width, so an empty line counts with its height
// only.
CRect SRichEdit::GetRangeBox(int from, int to) {
    Layout();
    const int len = static_cast<int>(text_.size());
    from = std::clamp(from, 0, len);
    to = to < 0 ? len : std::clamp(to, from, len);
    CRect box;
    bool any = false;
    // From the line that holds `from` to the last one before `to`.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), from, [](int cp, const Line& l) { return cp < l.first; });
    if (it != lines_.begin()) --it;
    for (; it != lines_.end() && it->first < to; ++it) {
        const Line& line = *it;
        if (line.last <= from) continue;
        const int a = std::max(from, line.first);
        int b = std::min(to, line.last);
        while (b > a && text_[b - 1] == L'\n') --b;
        const int left = b > a ? charX_[a] : (a < len ? charX_[a] : 0);
        const int right = b > a ? charX_[b - 1] + charW_[b - 1] : left;
        // Each line contributes its full height, even when the range covers just one small
        // character on it.
        const CRect rc(left, line.top - scrollTop_, right, line.top + line.height - scrollTop_);
        if (!any) {
            box = rc;
            any = true;
        } else {
            box.left = std::min(box.left, rc.left);
            box.top = std::min(box.top, rc.top);
            box.right = std::max(box.right, rc.right);
            box.bottom = std::max(box.bottom, rc.bottom);
        }
    }
    return box;
}

CPoint SRichEdit::PosFromChar(int cp) {
    Layout();
    const int len = static_cast<int>(text_.size());
    cp = std::clamp(cp, 0, len);
    auto line = std::upper_bound(lines_.begin(), lines_.end(), cp, [](int c, const Line& l) { return c < l.first; });
    --line;  // the first line starts at 0, so one is always found
    int x = 0;
    if (cp < len) {
        x = charX_[cp];
    } else if (line->last > line->first && text_[len - 1] != L'\n') {
        // The end of the text has no character of its own, so its place is the right edge of the
        // last one: a start of 40 and a width of 8 give 48. After a line break x stays 0.
        x = charX_[len - 1] + charW_[len - 1];
    }
    return CPoint(x, line->top - scrollTop_);
}

void SRichEdit::OnCharFormatChanged() {
    // Cached sizes were measured with the old fonts, and any line may wrap differently now, so
    // both the cache and the whole layout are discarded.
    charSizes_.clear();
    layoutDirty_ = true;
    dirtyFrom_ = 0;
    Invalidate();
}

CSize SRichEdit::MeasureText(const std::wstring& text) {
    SyncFormats();
    SApplication* app = SApplication::getSingletonPtr();
    if (!app || text.empty()) return CSize();
    return app->MeasureText(FontOf(defaultFormat_), text);
}

int SRichEdit::GetLineCount() {
    Layout();
    return static_cast<int>(lines_.size());
}

int SRichEdit::LineIndex(int line) {
    Layout();
    // A line number out of range answers -1, which GetLine uses to tell it from an empty line.
    if (line < 0 || line >= static_cast<int>(lines_.size())) return -1;
    return lines_[line].first;
}

int SRichEdit::LineLength(int line) {
    Layout();
    if (line < 0 || line >= static_cast<int>(lines_.size())) return 0;
    const Line& l = lines_[line];
    int last = l.last;
    // The line break belongs to its line in lines_ but is not counted here, so GetLine answers the
    // text without it.
    if (last > l.first && text_[last - 1] == L'\n') --last;
    return last - l.first;
}

std::wstring SRichEdit::GetLine(int line) {
    const int first = LineIndex(line);
    if (first < 0) return std::wstring();
    return text_.substr(first, LineLength(line));
}

int SRichEdit::GetContentHeight() {
    Layout();
    // The last line's bottom plus the space after its paragraph; the lines are stacked, so no sum
    // over them is needed.
    return lines_.empty() ? 0 : lines_.back().top + lines_.back().height + lines_.back().below;
}

void SRichEdit::ScrollToBottom() {
    // Content 500 high in an area of 200 scrolls to 300; content that fits stays at 0.
    scrollTop_ = std::max(0, GetContentHeight() - GetChildrenLayoutRect().Height());
    Invalidate();
}

// Values out of range are clamped, and the position really taken is answered.
int SRichEdit::SetScrollTop(int top) {
    const int most = std::max(0, GetContentHeight() - GetChildrenLayoutRect().Height());
    scrollTop_ = std::clamp(top, 0, most);
    Invalidate();
    return scrollTop_;
}

void SRichEdit::Notify(int code) {
    // Selection changes are reported only when the event mask asks for them; the other codes are
    // always sent.
    if (code == EN_SELCHANGE && !(eventMask_ & ENM_SELCHANGE)) return;
    EventRENotify evt(this, code);
    FireEvent(evt);
}

// Replaces the selection with the filtered text; typing, ReplaceSel and the Delete key all come
// through here. It does not look at readOnly_, so callers acting for the user check that first.
// Answers false when there is nothing to insert and nothing selected.
bool SRichEdit::InsertText(const std::wstring& raw) {
    SyncFormats();
    std::wstring text;
    for (wchar_t c : raw) {
        if (number_ && (c < L'0' || c > L'9')) continue;
        if ((c == L'\r' || c == L'\n') && !style_.multiLines) continue;
        text.push_back(c == L'\r' ? L'\n' : c);
    }
    int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
    // The selected characters are about to go, so they do not count against the limit. With a
    // limit of 10, a text of 8 and 2 selected, 6 remain and 4 more fit.
    size_t after = text_.size() - (b - a);
    bool overflow = false;
    if (maxBuf_ > 0 && after + text.size() > static_cast<size_t>(maxBuf_)) {
        size_t room = static_cast<size_t>(maxBuf_) > after ? maxBuf_ - after : 0;
        text.resize(room);
        overflow = true;
    }
    if (overflow) Notify(EN_MAXTEXT);
    // With a selection the work goes on even for an empty text, which is how Delete removes
    // characters.
    if (text.empty() && a == b) return false;
    Splice(a, b, text, InsertionFormat(), nullptr);
    // Moving the caret also drops the pending format. The next typed character still gets the same
    // look, as InsertionFormat then reads it from the character just inserted.
    SetSelRaw(a + static_cast<int>(text.size()), a + static_cast<int>(text.size()));
    Notify(EN_UPDATE);
    Notify(EN_CHANGE);
    Invalidate();
    return true;
}

void SRichEdit::OnChar(unsigned ch, unsigned, unsigned) {
    if (readOnly_) return;
    if (ch == VK_BACK) {
        if (selStart_ == selEnd_) {
            if (selStart_ == 0) return;
            // With no selection, the character before the caret is selected first, so both cases
            // delete the same way.
            selStart_--;
        }
        int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
        SyncFormats();
        Splice(a, b, L"", InsertionFormat(), nullptr);
        SetSelRaw(a, a);
        Notify(EN_UPDATE);
        Notify(EN_CHANGE);
        Invalidate();
        return;
    }
    // Control characters are dropped, apart from Return in a multi-line edit, which InsertText
    // stores as a line feed.
    if (ch < 0x20 && !(ch == VK_RETURN && style_.multiLines)) return;
    InsertText(std::wstring(1, static_cast<wchar_t>(ch)));
}

void SRichEdit::OnKeyDown(unsigned vk, unsigned, unsigned) {
    int len = static_cast<int>(text_.size());
    int caret = 0;
    switch (vk) {
        case VK_LEFT:
            // With a selection the caret only collapses to its left edge: 2 to 5 gives 2. Without
            // one it moves a step, from 3 to 2, and stops at 0. VK_RIGHT mirrors this at the other
            // end.
            caret = std::max(0, std::min(selStart_, selEnd_) - (selStart_ == selEnd_ ? 1 : 0));
            SetSelRaw(caret, caret);
            break;
        case VK_RIGHT:
            caret = std::min(len, std::max(selStart_, selEnd_) + (selStart_ == selEnd_ ? 1 : 0));
            SetSelRaw(caret, caret);
            break;
        case VK_HOME:
            SetSelRaw(0, 0);
            break;
        case VK_END:
            SetSelRaw(len, len);
            break;
        case VK_DELETE:
            if (readOnly_) return;
            if (selStart_ == selEnd_) {
                if (selEnd_ >= len) return;
                // One character is selected and then replaced with nothing, so deleting shares the
                // code and notifications of InsertText.
                selEnd_++;
            }
            InsertText(L"");
            break;
        default:
            break;
    }
}

bool SRichEdit::OnWindowMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result) {
    if (msg == EM_SETSEL) {
        // The signed cast keeps a start of -1 negative, which SetSel needs to recognise the
        // request to remove the selection.
        SetSel(static_cast<int>(static_cast<intptr_t>(wp)), static_cast<int>(lp));
        *result = 0;
        return true;
    }
    if (msg == EM_GETSEL) {
        int a = 0, b = 0;
        GetSel(&a, &b);
        *result = win::MAKELPARAM(a, b);
        return true;
    }
    return SWindow::OnWindowMessage(msg, wp, lp, result);
}

// A negative end means the end of the text, so (0, -1) selects everything. The start may end up
// after the end; the pair is stored as given, so readers must order the two themselves.
void SRichEdit::SetSel(int start, int end) {
    int len = static_cast<int>(text_.size());
    if (start < 0) {
        // (-1, x) removes the selection, leaving the caret at the end of the old one.
        SetSelRaw(selEnd_, selEnd_);
        return;
    }
    if (end < 0 || end > len) end = len;
    SetSelRaw(std::min(start, len), end);
    Invalidate();
}

// Stores the selection without checking it against the text, so callers pass positions already in
// range. An unchanged selection sends no event and keeps the pending format; a real change drops
// it.
void SRichEdit::SetSelRaw(int start, int end) {
    if (start == selStart_ && end == selEnd_) return;
    selStart_ = start;
    selEnd_ = end;
    hasPendingFormat_ = false;
    Notify(EN_SELCHANGE);
}

void SRichEdit::GetSel(int* start, int* end) const {
    if (start) *start = std::min(selStart_, selEnd_);
    if (end) *end = std::max(selStart_, selEnd_);
}

std::wstring SRichEdit::GetSelText() const {
    int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
    return text_.substr(a, b - a);
}

void SRichEdit::ReplaceSel(const std::wstring& text) { InsertText(text); }

// ---- Rich text ----

void SRichEdit::SyncFormats() {
    // Text set around the edit (a layout's "text" attribute) takes the default format.
    if (charFormat_.size() == text_.size() && charPara_.size() == text_.size()) return;
    // Sizes that differ mean the text was set without Splice, so the old formats and object
    // positions no longer belong to it and all are reset.
    charFormat_.assign(text_.size(), FormatIndex(defaultFormat_));
    charPara_.assign(text_.size(), 0);
    objects_.clear();
    layoutDirty_ = true;
    dirtyFrom_ = 0;
}

// Finds the format in the table or adds it. The call may renumber the table and rewrite
// charFormat_, so an index obtained earlier must not be used afterwards.
uint16_t SRichEdit::FormatIndex(const CHARFORMAT& cf) {
    for (size_t i = 0; i < formats_.size(); ++i) {
        if (formats_[i] == cf) return static_cast<uint16_t>(i);
    }
    if (formats_.size() >= 0xFFFF) {
        // Formats no character uses any more are dropped before the table grows past its index range.
        std::vector<CHARFORMAT> used;
        std::map<uint16_t, uint16_t> remap;
        for (uint16_t& f : charFormat_) {
            auto it = remap.find(f);
            if (it == remap.end()) {
                // New indexes are given in order of first use: if the text uses formats 7, 3, 7,
                // they become 0, 1, 0.
                it = remap.emplace(f, static_cast<uint16_t>(used.size())).first;
                used.push_back(formats_[f]);
            }
            f = it->second;
        }
        formats_ = std::move(used);
        // The cached sizes are keyed by the old indexes and would be given to the wrong formats.
        charSizes_.clear();
        // Every format still in use: the text takes the first one rather than growing past the index range.
        if (formats_.size() >= 0xFFFF) return 0;
        return FormatIndex(cf);
    }
    formats_.push_back(cf);
    return static_cast<uint16_t>(formats_.size() - 1);
}

// Replaces the characters from a up to b and keeps text_, charFormat_, charPara_ and objects_ in
// step. It needs 0 <= a <= b <= length and charFormat_ matching the old text, hence the
// SyncFormats before it. An object comes with a text of one WCH_EMBEDDING. The selection and
// notifications are left to the caller.
void SRichEdit::Splice(int a, int b, const std::wstring& text, const CHARFORMAT& fmt,
                       std::shared_ptr<IRichEditObj> obj) {
    const int n = static_cast<int>(text.size());
    // Formats are per character of the text as it was.
    if (charPara_.size() != text_.size()) charPara_.resize(text_.size(), 0);
    text_.replace(a, b - a, text);
    // Taken before the insert: should the table be renumbered, the existing entries are rewritten
    // and f already is a new index.
    uint16_t f = FormatIndex(fmt);
    charFormat_.erase(charFormat_.begin() + a, charFormat_.begin() + b);
    charFormat_.insert(charFormat_.begin() + a, n, f);
    // New text takes the paragraph format of the character before it (none at the start).
    const uint16_t para = a > 0 ? charPara_[a - 1] : 0;
    charPara_.erase(charPara_.begin() + a, charPara_.begin() + b);
    charPara_.insert(charPara_.begin() + a, n, para);
    const int delta = n - (b - a);
    auto it =
        std::remove_if(objects_.begin(), objects_.end(), [&](const REOBJECT& o) { return o.cp >= a && o.cp < b; });
    objects_.erase(it, objects_.end());
    for (REOBJECT& o : objects_) {
        // Replacing 2 to 5 with one character gives a delta of -2: an object at 7 moves to 5,
        // while one at 3 has just been removed.
        if (o.cp >= b) o.cp += delta;
    }
    if (obj) {
        auto at =
            std::lower_bound(objects_.begin(), objects_.end(), a, [](const REOBJECT& o, int cp) { return o.cp < cp; });
        // Inserted at its sorted place, after the others have moved, so that ObjectAt can go on
        // searching by halves.
        objects_.insert(at, REOBJECT{a, std::move(obj)});
    }
    layoutDirty_ = true;
    dirtyFrom_ = std::min(dirtyFrom_, a);
}

CHARFORMAT SRichEdit::GetCharFormat(int cp) const {
    if (cp < 0 || cp >= static_cast<int>(charFormat_.size())) return defaultFormat_;
    return formats_[charFormat_[cp]];
}

// The format for text typed now: the pending one if set, otherwise that of the character before
// the selection, or of the first character when the selection starts at 0. Empty text gives the
// default.
CHARFORMAT SRichEdit::InsertionFormat() const {
    if (hasPendingFormat_) return pendingFormat_;
    int a = std::min(selStart_, selEnd_);
    if (charFormat_.empty()) return defaultFormat_;
    return GetCharFormat(a > 0 ? a - 1 : 0);
}

namespace {
// Applies the fields of `cf.mask` onto `to`.
CHARFORMAT Merge(CHARFORMAT to, const CHARFORMAT& cf) {
    if (cf.mask & CFM_BOLD) to.effects = (to.effects & ~CFE_BOLD) | (cf.effects & CFE_BOLD);
    if (cf.mask & CFM_COLOR) to.color = cf.color;
    if (cf.mask & CFM_SIZE) to.heightTwips = cf.heightTwips;
    if (cf.mask & CFM_FACE) to.face = cf.face;
    // The result has a value for each field, whichever fields `cf` supplied.
    to.mask = CFM_ALL;
    return to;
}
}  // namespace

void SRichEdit::SetDefaultCharFormat(const CHARFORMAT& cf) {
    SyncFormats();
    defaultFormat_ = Merge(defaultFormat_, cf);
    // As the rich edit does: the default format applies to the whole text.
    for (uint16_t& f : charFormat_) f = FormatIndex(Merge(formats_[f], cf));
    // A format waiting for the next typed character gets the same change, otherwise that character
    // would differ from the text around it.
    if (hasPendingFormat_) pendingFormat_ = Merge(pendingFormat_, cf);
    layoutDirty_ = true;
    dirtyFrom_ = 0;
    Invalidate();
}

CHARFORMAT SRichEdit::GetSelCharFormat() const {
    int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
    if (a == b || charFormat_.size() != text_.size()) return InsertionFormat();
    // The first character supplies the values, and a mask bit is cleared when any other selected
    // character differs in that field. For a red and a blue character, both bold, CFM_BOLD stays
    // and CFM_COLOR goes.
    CHARFORMAT cf = formats_[charFormat_[a]];
    cf.mask = CFM_ALL;
    for (int i = a + 1; i < b; ++i) {
        const CHARFORMAT& o = formats_[charFormat_[i]];
        if ((o.effects & CFE_BOLD) != (cf.effects & CFE_BOLD)) cf.mask &= ~CFM_BOLD;
        if (o.color != cf.color) cf.mask &= ~CFM_COLOR;
        if (o.heightTwips != cf.heightTwips) cf.mask &= ~CFM_SIZE;
        if (o.face != cf.face) cf.mask &= ~CFM_FACE;
    }
    return cf;
}

void SRichEdit::SetSelCharFormat(const CHARFORMAT& cf) {
    SyncFormats();
    int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
    if (a == b) {
        // With no selection the change waits for the next insertion. It builds on InsertionFormat,
        // so setting bold and then red gives bold red.
        pendingFormat_ = Merge(InsertionFormat(), cf);
        hasPendingFormat_ = true;
        return;
    }
    // Each character keeps the fields that `cf` does not mask: making a mixed selection bold
    // leaves its colours alone.
    for (int i = a; i < b; ++i) charFormat_[i] = FormatIndex(Merge(formats_[charFormat_[i]], cf));
    layoutDirty_ = true;
    dirtyFrom_ = std::min(dirtyFrom_, a);
    Invalidate();
}

std::wstring SRichEdit::GetTextRange(int from, int to) const {
    const int len = static_cast<int>(text_.size());
    if (to < 0 || to > len) to = len;
    from = std::clamp(from, 0, len);
    // A reversed or empty range answers an empty string.
    if (to <= from) return {};
    return text_.substr(from, to - from);
}

HRESULT SRichEdit::Ole::GetObject(int index, REOBJECT* out) const {
    // Objects are numbered in text order, because objects_ is sorted by position.
    if (index < 0 || index >= GetObjectCount() || !out) return E_INVALIDARG;
    *out = edit_->objects_[index];
    return S_OK;
}

HRESULT SRichEdit::InsertObjectAtSel(std::shared_ptr<IRichEditObj> obj) {
    if (!obj) return E_INVALIDARG;
    SyncFormats();
    int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
    // The object takes one character of the limit. A full edit of 10 accepts it only if something
    // is selected: with 1 selected, 10 - 1 + 1 = 10 still fits. A refusal leaves the text alone.
    if (maxBuf_ > 0 && static_cast<int>(text_.size()) - (b - a) + 1 > maxBuf_) return E_FAIL;
    Splice(a, b, std::wstring(1, WCH_EMBEDDING), InsertionFormat(), std::move(obj));
    SetSelRaw(a + 1, a + 1);
    Notify(EN_UPDATE);
    Notify(EN_CHANGE);
    Invalidate();
    return S_OK;
}

void SRichEdit::OnSetFocus(SWND old) {
    // The base class handles the focus change first, so listeners are told after it.
    SWindow::OnSetFocus(old);
    Notify(EN_SETFOCUS);
}

void SRichEdit::OnKillFocus(SWND next) {
    SWindow::OnKillFocus(next);
    Notify(EN_KILLFOCUS);
}

}  // namespace toolkit
