// A group note's rich content and the HTML the platform stores it as: text runs (bold ones in "<b>"), line breaks
// as "<br>", pictures as "<img src=\"...\">" with their size in the address. Typed "&", "<" and ">" travel as
// entities and come back as typed.
//
// Threads: any thread; no state.
#pragma once

#include <string>

namespace Im {
class MsgContent;
}

namespace GroupNote {

// The HTML of `content`'s texts and pictures (emoticons and gifts are left out).
std::string ToHtml(const Im::MsgContent& content);
// Appends the items of `html` to `content`: plain texts, bold texts and pictures, in order.
void FromHtml(Im::MsgContent& content, const std::string& html);

}  // namespace GroupNote
