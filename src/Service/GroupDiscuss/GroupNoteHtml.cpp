// Converting group notes between rich content and HTML.
#include "Service/GroupDiscuss/GroupNoteHtml.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"

namespace GroupNote {
namespace {

// ToHtml writes these strings and FromHtml searches for exactly the same ones, case included.
// Another spelling such as "<br/>" is not recognised and stays in the text.
constexpr std::string_view kBreak = "<br>";
constexpr std::string_view kImgOpen = "<img src=\"";
constexpr std::string_view kImgClose = "\">";
constexpr std::string_view kBoldOpen = "<b>";
constexpr std::string_view kBoldClose = "</b>";
// The size a note's picture is shown at in the editor.
constexpr int kPictureMaxWidth = 400;
constexpr int kPictureMaxHeight = 350;

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty string matches at every position.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string EscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Going character by character keeps the "&" of an entity just written from being escaped
    // again. A typed "a<b" becomes "a&lt;b", and a typed "&lt;" becomes "&amp;lt;".
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Turns the three entities EscapeText writes back into their characters, in one pass.
std::string UnescapeText(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            // After a match the index jumps past the whole entity, so its result is not read
            // again: "&amp;lt;" gives "&lt;", not "<". Near the end substr is simply shorter and
            // does not match; other entities are copied unchanged.
            if (text.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

enum class SpanKind { kImage, kBold };

// `start` and `length` cover the tags as well, while `text` is only what lies between them. In
// "a<b>x</b>c" the bold span has start 1, length 8 and text "x".
struct Span {
    size_t start;
    size_t length;
    SpanKind kind;
    std::string text;
};

// Every `open`...`close` span of `text`, searched left to right; stops at an opening without its closing.
void FindSpans(const std::string& text, std::string_view open, std::string_view close, SpanKind kind,
               std::vector<Span>& spans) {
    size_t from = 0;
    while (true) {
        const size_t start = text.find(open, from);
        if (start == std::string::npos) return;
        const size_t inner = start + open.size();
        const size_t end = text.find(close, inner);
        if (end == std::string::npos) return;
        spans.push_back({start, end + close.size() - start, kind, text.substr(inner, end - inner)});
        // Continues behind the closing tag, so spans found by one call never overlap and come out
        // in rising order.
        from = end + close.size();
    }
}

void AppendText(Im::MsgContent& content, std::string_view text, bool bold) {
    // Entities are turned back only here, after the tags have been located. A typed "<b>", stored
    // as "&lt;b&gt;", is therefore never taken for a tag.
    content.AppendItem(std::make_unique<Im::ItemText>(UnescapeText(text), bold));
}

}  // namespace

std::string ToHtml(const Im::MsgContent& content) {
    std::string html;
    for (int i = 0; i < content.GetItemCount(); ++i) {
        const Im::ImItem* item = content.GetItem(i);
        if (item->GetType() == Im::ImItem::kText) {
            const auto* text = static_cast<const Im::ItemText*>(item);
            // Escaping comes before the line breaks are replaced; the other way round the "<br>"
            // tags would themselves be escaped.
            std::string part = EscapeText(text->GetText());
            // The pair goes first, otherwise a single "\r\n" would end up as two breaks.
            ReplaceAll(part, "\r\n", kBreak);
            ReplaceAll(part, "\n", kBreak);
            ReplaceAll(part, "\r", kBreak);
            html += text->IsBold() ? std::string(kBoldOpen) + part + std::string(kBoldClose) : part;
        } else if (item->GetType() == Im::ImItem::kImage) {
            const auto* image = static_cast<const Im::ItemImage*>(item);
            std::string url = image->GetTag3();
            // The size joins an existing query or starts one: "p.png" at 40 by 30 becomes
            // "p.png?width=40&height=30", while "p.png?v=1" is continued with
            // "&width=40&height=30".
            url += url.find('?') == std::string::npos ? '?' : '&';
            url += "width=" + std::to_string(image->GetWidth()) + "&height=" + std::to_string(image->GetHeight());
            // A quote would end the attribute early.
            ReplaceAll(url, "\"", "%22");
            html += std::string(kImgOpen) + url + std::string(kImgClose);
        }
    }
    return html;
}

void FromHtml(Im::MsgContent& content, const std::string& html) {
    std::string text = html;
    // Done before the search, because the spans' positions refer to the text after this
    // replacement.
    ReplaceAll(text, kBreak, "\n");
    std::vector<Span> spans;
    FindSpans(text, kImgOpen, kImgClose, SpanKind::kImage, spans);
    FindSpans(text, kBoldOpen, kBoldClose, SpanKind::kBold, spans);
    // The two searches each deliver their spans in order, but one after the other; the walk below
    // needs both kinds merged by position.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    // Everything before the cursor has already been turned into items or belongs to a span that
    // was. For "a<b>x</b>c" it goes from 0 to 9, giving a plain "a", a bold "x" and then the plain
    // rest "c".
    size_t cursor = 0;
    for (const Span& span : spans) {
        // A span inside an earlier one (nested or overlapping tags) stays in that one's text.
        if (span.start < cursor) continue;
        if (span.start > cursor) AppendText(content, std::string_view(text).substr(cursor, span.start - cursor), false);
        if (span.kind == SpanKind::kImage) {
            // The address is used as it stands in the tag; a size in its query is not parsed out,
            // and the item gets kOwnSize and the limits above instead.
            content.AppendItem(std::make_unique<Im::ItemImage>(span.text, std::string(), span.text, std::string(),
                                                               Im::ItemImage::kOwnSize, Im::ItemImage::kOwnSize,
                                                               kPictureMaxWidth, kPictureMaxHeight));
        } else {
            AppendText(content, span.text, true);
        }
        cursor = span.start + span.length;
    }
    // The text behind the last span, or the whole text as one plain item if there are no tags.
    // Empty input appends nothing.
    if (cursor < text.size()) AppendText(content, std::string_view(text).substr(cursor), false);
}

}  // namespace GroupNote
