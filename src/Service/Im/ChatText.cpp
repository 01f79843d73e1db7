// Chat text: writing items, the sensitive-word filter and reading items back.
#include "Service/Im/ChatText.h"

#include <cstdint>
#include <memory>
#include <vector>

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

char FoldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Where each pair of bytes of a folded text starts, so that a word can be looked for at the few places its first two
// bytes stand instead of across the whole text: nearly every word of a long list is absent from a chat line.
class PairIndex {
public:
    // Indexes `folded`, which must stay unchanged while the index is used (until the next Build).
    void Build(const std::string& folded) {
        text_ = &folded;
        // About one position per bucket: the table is cleared on every build, so it grows with the text only.
        size_t buckets = 64;
        while (buckets < folded.size() && buckets < kMaxBuckets) buckets *= 2;
        mask_ = buckets - 1;
        head_.assign(buckets, kNone);
        next_.resize(folded.size());
        // From the end, so each bucket's chain runs in ascending positions.
        for (size_t i = folded.size() < 2 ? 0 : folded.size() - 1; i-- > 0;) {
            uint32_t& head = head_[Bucket(folded[i], folded[i + 1])];
            next_[i] = head;
            head = static_cast<uint32_t>(i);
        }
    }

    // Whether `word` (any case) occurs in the text, ASCII letters compared without case.
    bool Contains(const std::string& word) const {
        const std::string& text = *text_;
        if (word.size() < 2) return word.empty() || text.find(FoldByte(word[0])) != std::string::npos;
        for (uint32_t at = head_[Bucket(FoldByte(word[0]), FoldByte(word[1]))]; at != kNone; at = next_[at]) {
            if (at + word.size() > text.size()) break;
            if (MatchesAt(at, word)) return true;
        }
        return false;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr size_t kMaxBuckets = 4096;

    size_t Bucket(char a, char b) const { return ((static_cast<uint8_t>(a) * 131u) ^ static_cast<uint8_t>(b)) & mask_; }

    bool MatchesAt(size_t at, const std::string& word) const {
        for (size_t i = 0; i < word.size(); ++i) {
            if ((*text_)[at + i] != FoldByte(word[i])) return false;
        }
        return true;
    }

    const std::string* text_ = nullptr;
    size_t mask_ = 0;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> next_;
};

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
    PairIndex index;
    index.Build(folded);
    for (const std::string& word : words) {
        if (word.empty() || !index.Contains(word)) continue;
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
        index.Build(folded);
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
