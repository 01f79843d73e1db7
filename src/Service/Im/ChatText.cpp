// Chat text: writing items, the sensitive-word filter and reading items back.
#include "Service/Im/ChatText.h"

#include <memory>

#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemText.h"

namespace {

constexpr int kFilterGeneral = 1;
constexpr int kFilterSchool = 2;

// `text` with the ASCII letters lower-cased, every other byte as it is: positions stay those of `text`.
std::string FoldAscii(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

}  // namespace

namespace Im {

std::string ContentText(const MsgContent& content, const EmoticonList& emoticons) {
    std::string text;
    for (int i = 0; i < content.GetItemCount(); ++i) {
        const ImItem* item = content.GetItem(i);
        if (item->GetType() == ImItem::kText) {
            text += static_cast<const ItemText*>(item)->GetText();
        } else if (item->GetType() == ImItem::kEmoticon) {
            text += "[" + emoticons.NameOf(static_cast<const ItemEmoticon*>(item)->GetCode()) + "]";
        }
    }
    return text;
}

std::string ReplaceWords(const std::string& text, const std::vector<std::string>& words) {
    std::string current = text;
    // Matches are looked for in the folded text, whose bytes stand where the text's do; most words do not occur, so
    // the text is copied only for a word that does.
    std::string folded = FoldAscii(current);
    for (const std::string& word : words) {
        if (word.empty()) continue;
        const std::string needle = FoldAscii(word);
        size_t match = folded.find(needle);
        if (match == std::string::npos) continue;
        std::string out;
        out.reserve(current.size());
        size_t copied = 0;
        while (match != std::string::npos) {
            out.append(current, copied, match - copied);
            out += kWordReplacement;
            copied = match + needle.size();
            match = folded.find(needle, copied);
        }
        out.append(current, copied, std::string::npos);
        current = std::move(out);
        folded = FoldAscii(current);
    }
    return current;
}

std::string FilterContentText(const MsgContent& content, const EmoticonList& emoticons,
                              const std::vector<std::string>& general, const std::vector<std::string>& school) {
    const std::string text = ContentText(content, emoticons);
    if (content.GetFilterMode() == kFilterGeneral) return ReplaceWords(text, general);
    if (content.GetFilterMode() == kFilterSchool) return ReplaceWords(text, school);
    return text;
}

void ParseChatText(MsgContent& content, const std::string& text, const EmoticonList& emoticons) {
    size_t textStart = 0;  // where the text since the last emoticon begins
    size_t scan = 0;
    while (scan < text.size()) {
        const size_t open = text.find('[', scan);
        if (open == std::string::npos) break;
        const size_t close = text.find(']', open + 1);
        if (close == std::string::npos) break;
        const std::string code = emoticons.CodeOf(text.substr(open + 1, close - open - 1));
        if (code.empty()) {
            scan = open + 1;
            continue;
        }
        if (open > textStart) content.AppendItem(std::make_unique<ItemText>(text.substr(textStart, open - textStart)));
        content.AppendItem(std::make_unique<ItemEmoticon>(code));
        textStart = close + 1;
        scan = textStart;
    }
    if (textStart < text.size()) content.AppendItem(std::make_unique<ItemText>(text.substr(textStart)));
}

}  // namespace Im
