// Chat text on the wire: a content's items written as one text (emoticons as their name in square brackets), the
// sensitive-word filter that replaces each listed word by "666", and the reading of a received text back into items.
//
// Threads: any thread; the functions keep no state.
#pragma once

#include <string>
#include <vector>

#include "Service/Im/EmoticonList.h"
#include "Service/Im/MsgContent.h"

namespace Im {

// What a word of the sensitive-word lists becomes.
constexpr const char* kWordReplacement = "666";

// The items in order: a text item's text, an emoticon item's name in square brackets ("[]" when its code is not in
// the list); gifts and images add nothing.
std::string ContentText(const MsgContent& content, const EmoticonList& emoticons);
// Replaces, for every word in list order, each occurrence in `text` (ASCII letters compared without case, every other
// byte as it is; no overlaps, scanning on after each match) by "666"; each word works on the result of the one before.
// An empty word is skipped.
std::string ReplaceWords(const std::string& text, const std::vector<std::string>& words);
// ContentText filtered by the content's filter mode: 1 the general list, 2 the school list, other modes none.
std::string FilterContentText(const MsgContent& content, const EmoticonList& emoticons,
                              const std::vector<std::string>& general, const std::vector<std::string>& school);
// Appends the items of a received chat text to `content`: each "[name]" of a listed name becomes an emoticon item
// and the text between them text items; a bracket pair that names no emoticon stays text.
void ParseChatText(MsgContent& content, const std::string& text, const EmoticonList& emoticons);

}  // namespace Im
