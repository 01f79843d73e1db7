// The group chat's view of XML content objects.
#include "UI/Controls/SImRichEdit.h"

#include <pugixml.hpp>

#include "base/TextConv.h"
#include "toolkit/ISkinObj.h"
#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"

namespace {

// There are 1440 twips to an inch, so at 96 pixels to an inch a pixel is 15 twips.
constexpr int kTwipsPerPixel = 15;

// The "size:N" part of a font description; 0 without one.
int FontSize(const std::string& font) {
    for (const std::string& part : toolkit::Split(font, ',')) {
        const size_t colon = part.find(':');
        if (colon == std::string::npos || part.substr(0, colon) != "size") continue;
        int size = 0;
        // A size outside 1 to 199 is passed over and the search goes on with the next part.
        if (toolkit::ParseInt(part.substr(colon + 1), &size) && size > 0 && size < 200) return size;
    }
    return 0;
}

// Line breaks of any convention become the view's own.
std::wstring ViewText(const std::string& utf8) {
    std::wstring in = base::Utf8ToWide(utf8), out;
    for (size_t i = 0; i < in.size(); ++i) {
        // "\r\n" and a lone "\r" each become one "\n", so "a\r\nb\rc" turns into "a\nb\nc".
        // Character positions are counted on this converted text.
        if (in[i] == L'\r') {
            out.push_back(L'\n');
            if (i + 1 < in.size() && in[i + 1] == L'\n') ++i;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

// A para's "margin": "left,top,right,bottom" in pixels (each 0 or more); false for any other form.
bool ParseMargin(const std::string& text, toolkit::PARAFORMAT* out) {
    const std::vector<std::string> parts = toolkit::Split(text, ',');
    if (parts.size() != 4) return false;
    int v[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        // One bad number rejects the whole margin. `out` is written only after all four have
        // passed, so it is never half filled.
        if (!toolkit::ParseInt(toolkit::Trim(parts[i]), &v[i]) || v[i] < 0 || v[i] > 1000) return false;
    }
    out->left = v[0];
    out->spaceBefore = v[1];
    out->right = v[2];
    out->spaceAfter = v[3];
    return true;
}

// One edge of a bubble's pos: "N" from `viewLo`, "-N" from `viewHi`, "{N" from `paraLo`, "[N" from `paraHi`.
bool BubbleEdge(const std::string& raw, int viewLo, int viewHi, int paraLo, int paraHi, int* out) {
    // With a view from 0 to 400 and a para from 20 to 120, "10" gives 10, "-10" gives 390, "{-8"
    // gives 12 and "[8" gives 128. A leading minus selects the far edge, so only the brace and
    // bracket forms can take a negative offset.
    const std::string item = toolkit::Trim(raw);
    if (item.empty()) return false;
    int n = 0;
    switch (item[0]) {
        case '{':
            if (!toolkit::ParseInt(item.substr(1), &n)) return false;
            *out = paraLo + n;
            return true;
        case '[':
            if (!toolkit::ParseInt(item.substr(1), &n)) return false;
            *out = paraHi + n;
            return true;
        case '-':
            if (!toolkit::ParseInt(item.substr(1), &n)) return false;
            *out = viewHi - n;
            return true;
        default:
            if (!toolkit::ParseInt(item, &n)) return false;
            *out = viewLo + n;
            return true;
    }
}

}  // namespace

SImRichEdit::SImRichEdit() {
    // ranges_ is kept up to date by InsertContent alone; text typed by the user would put its
    // positions out of step.
    readOnly_ = true;
    focusable_ = false;
}

toolkit::HRESULT SImRichEdit::SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) {
    const std::string n = toolkit::ToLower(base::WideToUtf8(name));
    if (n == "scrollspeed") {
        int speed = 0;
        if (!toolkit::ParseInt(base::WideToUtf8(value), &speed) || speed <= 0) return toolkit::E_FAIL;
        scrollSpeed_ = speed;
        return toolkit::S_FALSE;
    }
    // Accepted without effect and kept from the base class.
    if (n == "autovscroll" || n == "vscrollbar" || n == "wordwrap") return toolkit::S_FALSE;
    return toolkit::SChatEdit::SetAttribute(name, value, loading);
}

bool SImRichEdit::ParseContent(const std::wstring& xml, Content* out) {
    pugi::xml_document doc;
    // Blank texts are texts too: the view shows what was sent.
    if (!doc.load_string(base::WideToUtf8(xml).c_str(), pugi::parse_default | pugi::parse_ws_pcdata)) return false;
    pugi::xml_node root = doc.document_element();
    // An empty document ends here too, since a null node's name is the empty string.
    if (std::string(root.name()) != "RichEditContent") return false;
    out->id = root.attribute("id").value();
    out->type = root.attribute("type").value();
    out->align = root.attribute("align").value();
    // Children are taken in document order, which is what ties a bubble to the para before it.
    for (pugi::xml_node child : root.children()) {
        const std::string kind = child.name();
        if (kind == "para") {
            Para para;
            // A margin that cannot be read leaves the para without one.
            if (!ParseMargin(child.attribute("margin").value(), &para.margins)) para.margins = toolkit::PARAFORMAT();
            for (pugi::xml_node text : child.children("text")) {
                Text t;
                t.text = ViewText(text.text().get());
                t.size = FontSize(text.attribute("font").value());
                toolkit::COLORREF color = 0;
                // A colour that cannot be read stays 0, which InsertContent takes as the view's
                // default.
                if (toolkit::ParseColor(text.attribute("color").value(), &color)) t.color = color;
                para.texts.push_back(std::move(t));
            }
            out->paras.push_back(std::move(para));
        } else if (kind == "bubble") {
            out->bubble = true;
            out->leftBubble = child.attribute("left-bubble").value();
            out->rightBubble = child.attribute("right-bubble").value();
            out->posLeft = child.attribute("pos-left").value();
            out->posRight = child.attribute("pos-right").value();
            // A bubble after two paras gets 1; one before any para gets -1 and is not drawn. With
            // several bubbles the last one replaces the others.
            out->bubblePara = static_cast<int>(out->paras.size()) - 1;
        }
    }
    return true;
}

// The characters of one content object: each para's texts, then a line break; `runs` gets where each text starts.
std::wstring SImRichEdit::Body(const Content& content, std::vector<std::pair<int, Text>>* runs) const {
    // Paras of "ab" + "c" and of "d" give "abc\nd\n", with runs at 0, 2, 3, 4 and 5. The line
    // breaks are runs of their own, without colour or size, so that writing out the runs in order
    // yields the whole body.
    std::wstring body;
    for (const Para& para : content.paras) {
        for (const Text& t : para.texts) {
            runs->emplace_back(static_cast<int>(body.size()), t);
            body += t.text;
        }
        runs->emplace_back(static_cast<int>(body.size()), Text{L"\n", 0, 0});
        body += L'\n';
    }
    return body;
}

int SImRichEdit::InsertContent(const std::wstring& xml, int index) {
    Content content;
    // Parsing comes before any change, so bad XML leaves the text and both lists as they were.
    if (!ParseContent(xml, &content)) return -1;
    const int count = static_cast<int>(contents_.size());
    if (index < 0 || index > count) index = count;
    // The new object takes over the first character position of the object it pushes down. This
    // must be read before the splices below, which make the text longer.
    const int at = index < count ? ranges_[index].first : GetTextLength();

    std::vector<std::pair<int, Text>> runs;
    const std::wstring body = Body(content, &runs);
    int cp = at;
    for (const auto& [offset, t] : runs) {
        // Each run starts from the default format, so the colour or size of one text does not leak
        // into the next.
        toolkit::CHARFORMAT fmt = GetDefaultCharFormat();
        if (t.color != 0) {
            fmt.mask |= toolkit::CFM_COLOR;
            fmt.color = t.color;
        }
        if (t.size > 0) {
            fmt.mask |= toolkit::CFM_SIZE;
            fmt.heightTwips = t.size * kTwipsPerPixel;
        }
        // An empty range (cp to cp) makes this a pure insertion; cp then moves past the new text
        // so that the runs keep their order.
        Splice(cp, cp, t.text, fmt, nullptr);
        cp += static_cast<int>(t.text.size());
    }
    const int length = static_cast<int>(body.size());
    // Each para within its margins: its characters and its line break.
    std::vector<int> starts;
    int paraStart = 0;
    for (const Para& para : content.paras) {
        starts.push_back(paraStart);
        // Starts at 1 for the para's line break. Paras of 3 and 1 characters have lengths 4 and 2
        // and starts 0 and 4, and the sum of 6 equals the body's length.
        int paraLength = 1;
        for (const Text& t : para.texts) paraLength += static_cast<int>(t.text.size());
        SetParaFormat(at + paraStart, at + paraStart + paraLength, para.margins);
        paraStart += paraLength;
    }
    // Only the objects behind the insertion point move. This has to run before the new range is
    // inserted, or that range would be shifted as well.
    for (int i = index; i < count; ++i) {
        ranges_[i].first += length;
        ranges_[i].last += length;
    }
    // Both lists get their entry at the same index, as contents_[i] and ranges_[i] describe the
    // same object. `content` is moved from here, so it must not be read afterwards.
    contents_.insert(contents_.begin() + index, std::move(content));
    ranges_.insert(ranges_.begin() + index, Range{at, at + length, std::move(starts)});
    Invalidate();
    return index;
}

// The content height lies past the last reachable position; SetScrollPos brings it back into
// range.
void SImRichEdit::ScrollToBottom() { SetScrollPos(GetContentHeight()); }

void SImRichEdit::SetScrollPos(int pos) {
    // The event carries the position actually reached, not the one asked for, and fires even if
    // the view did not move.
    const int now = SetScrollTop(pos);
    ScrollEvent.Fire(now);
}

bool SImRichEdit::OnMouseWheel(unsigned, short delta, toolkit::CPoint) {
    // A notch is 120. A delta of 240 counts as 2, and a smaller step such as 60 still counts as a
    // whole notch. Positive deltas scroll towards the top, hence the subtraction below.
    const int notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
    SetScrollPos(GetScrollTop() - notches * scrollSpeed_);
    return true;
}

int SImRichEdit::ParaStart(int index, int para) const {
    if (index < 0 || index >= static_cast<int>(ranges_.size())) return -1;
    const Range& range = ranges_[index];
    if (para < 0 || para >= static_cast<int>(range.paraStarts.size())) return -1;
    // Para starts are relative to the object, so InsertContent can shift an object by changing
    // only first and last. With first at 10 and starts 0 and 4, para 1 begins at 14.
    return range.first + range.paraStarts[para];
}

toolkit::CRect SImRichEdit::BubbleRect(int index) {
    if (index < 0 || index >= static_cast<int>(contents_.size())) return {};
    const Content& content = contents_[index];
    if (!content.bubble || content.bubblePara < 0) return {};
    const int first = ParaStart(index, content.bubblePara);
    // The para ends where the next one starts, or at the end of the object if it is the last.
    const int next = content.bubblePara + 1 < static_cast<int>(content.paras.size())
                         ? ParaStart(index, content.bubblePara + 1)
                         : ranges_[index].last;
    if (first < 0) return {};
    const toolkit::CRect area = GetChildrenLayoutRect();
    toolkit::CRect para = GetRangeBox(first, next);
    if (para.Height() <= 0) return {};
    // Moves the box by the layout area's origin, so that para and area edges share one coordinate
    // system in BubbleEdge.
    para.OffsetRect(area.left, area.top);
    // Any align other than "right" counts as left; OnPaint picks the skin by the same rule, and
    // the two must agree.
    const std::string& pos = content.align == "right" ? content.posRight : content.posLeft;
    const std::vector<std::string> edges = toolkit::Split(pos, ',');
    if (edges.size() != 4) return {};
    toolkit::CRect rc;
    if (!BubbleEdge(edges[0], area.left, area.right, para.left, para.right, &rc.left) ||
        !BubbleEdge(edges[1], area.top, area.bottom, para.top, para.bottom, &rc.top) ||
        !BubbleEdge(edges[2], area.left, area.right, para.left, para.right, &rc.right) ||
        !BubbleEdge(edges[3], area.top, area.bottom, para.top, para.bottom, &rc.bottom)) {
        return {};
    }
    // Edges that meet or cross, as in a view too narrow for the pos, give an empty rectangle,
    // which OnPaint skips.
    return rc.right > rc.left && rc.bottom > rc.top ? rc : toolkit::CRect();
}

void SImRichEdit::OnPaint(toolkit::IRenderTarget* rt) {
    // The bubbles lie behind the text.
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    const toolkit::CRect area = GetChildrenLayoutRect();
    rt->PushClipRect(area);
    // Without an application object there are no skins to look up; the bubbles are left out but
    // the text is still painted.
    for (int i = 0; app && i < static_cast<int>(contents_.size()); ++i) {
        const Content& content = contents_[i];
        if (!content.bubble) continue;
        const toolkit::CRect rc = BubbleRect(i);
        // Bubbles wholly above or below the visible area are skipped before their skin is looked
        // up.
        if (rc.IsRectEmpty() || rc.bottom <= area.top || rc.top >= area.bottom) continue;
        const std::string& name = content.align == "right" ? content.rightBubble : content.leftBubble;
        if (std::shared_ptr<toolkit::ISkinObj> skin = app->GetSkin(name)) skin->Draw(rt, rc, 0);
    }
    rt->PopClip();
    toolkit::SChatEdit::OnPaint(rt);
}
