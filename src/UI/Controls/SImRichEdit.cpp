// The group chat's view of XML content objects.
#include "UI/Controls/SImRichEdit.h"

#include <pugixml.hpp>

#include "base/TextConv.h"
#include "toolkit/StrUtil.h"

namespace {

constexpr int kTwipsPerPixel = 15;

// The "size:N" part of a font description; 0 without one.
int FontSize(const std::string& font) {
    for (const std::string& part : toolkit::Split(font, ',')) {
        const size_t colon = part.find(':');
        if (colon == std::string::npos || part.substr(0, colon) != "size") continue;
        int size = 0;
        if (toolkit::ParseInt(part.substr(colon + 1), &size) && size > 0 && size < 200) return size;
    }
    return 0;
}

// Line breaks of any convention become the view's own.
std::wstring ViewText(const std::string& utf8) {
    std::wstring in = base::Utf8ToWide(utf8), out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == L'\r') {
            out.push_back(L'\n');
            if (i + 1 < in.size() && in[i + 1] == L'\n') ++i;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

}  // namespace

SImRichEdit::SImRichEdit() {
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
    if (n == "autovscroll" || n == "vscrollbar" || n == "wordwrap") return toolkit::S_FALSE;
    return toolkit::SChatEdit::SetAttribute(name, value, loading);
}

bool SImRichEdit::ParseContent(const std::wstring& xml, Content* out) {
    pugi::xml_document doc;
    // Blank texts are texts too: the view shows what was sent.
    if (!doc.load_string(base::WideToUtf8(xml).c_str(), pugi::parse_default | pugi::parse_ws_pcdata)) return false;
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "RichEditContent") return false;
    out->id = root.attribute("id").value();
    out->type = root.attribute("type").value();
    out->align = root.attribute("align").value();
    for (pugi::xml_node child : root.children()) {
        const std::string kind = child.name();
        if (kind == "para") {
            Para para;
            for (pugi::xml_node text : child.children("text")) {
                Text t;
                t.text = ViewText(text.text().get());
                t.size = FontSize(text.attribute("font").value());
                toolkit::COLORREF color = 0;
                if (toolkit::ParseColor(text.attribute("color").value(), &color)) t.color = color;
                para.texts.push_back(std::move(t));
            }
            out->paras.push_back(std::move(para));
        } else if (kind == "bubble") {
            out->bubble = true;
            out->leftBubble = child.attribute("left-bubble").value();
            out->rightBubble = child.attribute("right-bubble").value();
        }
    }
    return true;
}

// The characters of one content object: each para's texts, then a line break; `runs` gets where each text starts.
std::wstring SImRichEdit::Body(const Content& content, std::vector<std::pair<int, Text>>* runs) const {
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
    if (!ParseContent(xml, &content)) return -1;
    const int count = static_cast<int>(contents_.size());
    if (index < 0 || index > count) index = count;
    const int at = index < count ? ranges_[index].first : GetTextLength();

    std::vector<std::pair<int, Text>> runs;
    const std::wstring body = Body(content, &runs);
    int cp = at;
    for (const auto& [offset, t] : runs) {
        toolkit::CHARFORMAT fmt = GetDefaultCharFormat();
        if (t.color != 0) {
            fmt.mask |= toolkit::CFM_COLOR;
            fmt.color = t.color;
        }
        if (t.size > 0) {
            fmt.mask |= toolkit::CFM_SIZE;
            fmt.heightTwips = t.size * kTwipsPerPixel;
        }
        Splice(cp, cp, t.text, fmt, nullptr);
        cp += static_cast<int>(t.text.size());
    }
    const int length = static_cast<int>(body.size());
    for (int i = index; i < count; ++i) {
        ranges_[i].first += length;
        ranges_[i].last += length;
    }
    contents_.insert(contents_.begin() + index, std::move(content));
    ranges_.insert(ranges_.begin() + index, Range{at, at + length});
    Invalidate();
    return index;
}

void SImRichEdit::ScrollToBottom() { SetScrollPos(GetContentHeight()); }

void SImRichEdit::SetScrollPos(int pos) {
    const int now = SetScrollTop(pos);
    ScrollEvent.Fire(now);
}

bool SImRichEdit::OnMouseWheel(unsigned, short delta, toolkit::CPoint) {
    const int notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
    SetScrollPos(GetScrollTop() - notches * scrollSpeed_);
    return true;
}
