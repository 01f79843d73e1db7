// Group notes between rich content and the HTML the platform stores.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Service/GroupDiscuss/GroupNoteHtml.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"

namespace {

// One item as the tests write it: "t:" plain text, "b:" bold text, "i:" a picture's address (with its size "WxH"
// after a space when it is written to HTML), "e:" an emoticon.
using Items = std::vector<std::string>;

// Builds the note that a test feeds to GroupNote::ToHtml. The first two characters of an item pick
// its type and the rest is its data. Anything not marked "t:", "b:" or "i:" becomes an emoticon,
// so a mistyped prefix raises no error here.
std::unique_ptr<Im::MsgContent> Content(const Items& items) {
    auto content = std::make_unique<Im::MsgContent>();
    for (const std::string& item : items) {
        const std::string kind = item.substr(0, 2);
        const std::string rest = item.substr(2);
        if (kind == "t:" || kind == "b:") {
            content->AppendItem(std::make_unique<Im::ItemText>(rest, kind == "b:"));
        } else if (kind == "i:") {
            const size_t space = rest.find(' ');
            const std::string url = rest.substr(0, space);
            const std::string size = rest.substr(space + 1);
            const int width = std::stoi(size.substr(0, size.find('x')));
            const int height = std::stoi(size.substr(size.find('x') + 1));
            content->AppendItem(std::make_unique<Im::ItemImage>(url, "", url, "", width, height));
        } else {
            content->AppendItem(std::make_unique<Im::ItemEmoticon>(rest));
        }
    }
    return content;
}

// Turns content back into the short form so that a plain vector comparison covers order, type and
// text at once. It is meant for content that FromHtml filled: a picture's size is checked here and
// not written out, which is why expected pictures read just "i:u".
Items Describe(const Im::MsgContent& content) {
    Items items;
    for (int i = 0; i < content.GetItemCount(); ++i) {
        const Im::ImItem* item = content.GetItem(i);
        if (item->GetType() == Im::ImItem::kText) {
            const auto* text = static_cast<const Im::ItemText*>(item);
            items.push_back((text->IsBold() ? "b:" : "t:") + text->GetText());
        } else if (item->GetType() == Im::ImItem::kImage) {
            const auto* image = static_cast<const Im::ItemImage*>(item);
            // These are EXPECT checks because gtest's ASSERT macros return without a value and
            // cannot be used in a function that returns Items.
            EXPECT_EQ(image->GetTag1(), image->GetTag3());
            EXPECT_EQ(image->GetWidth(), -1);
            EXPECT_EQ(image->GetHeight(), -1);
            EXPECT_EQ(image->GetMaxWidth(), 400);
            EXPECT_EQ(image->GetMaxHeight(), 350);
            items.push_back("i:" + image->GetTag3());
        } else {
            // No expected list holds "?", so an item of another type makes the comparison fail.
            items.push_back("?");
        }
    }
    return items;
}

Items Read(const std::string& html) {
    Im::MsgContent content;
    GroupNote::FromHtml(content, html);
    return Describe(content);
}

// CR LF must count as one break: "1\n2\r3\r\n4" gives three <br>, not four. The size goes after
// '?' when the address has no query and after '&' when it has one.
TEST(GroupNoteHtml, ContentBecomesTheStoredHtml) {
    struct Case {
        const char* name;
        Items items;
        std::string html;
    } cases[] = {
        {"bold with CR LF", {"b:a\r\nb"}, "<b>a<br>b</b>"},
        {"every line break", {"t:1\n2\r3\r\n4"}, "1<br>2<br>3<br>4"},
        {"picture without query", {"i:http://h/p.png 10x20"}, "<img src=\"http://h/p.png?width=10&height=20\">"},
        {"picture keeps its query first",
         {"i:http://h/p.png?x=1 400x350"},
         "<img src=\"http://h/p.png?x=1&width=400&height=350\">"},
        {"quote in an address", {"i:http://h/a\"b 1x1"}, "<img src=\"http://h/a%22b?width=1&height=1\">"},
        {"typed markup stays text", {"t:a<b>&c>"}, "a&lt;b&gt;&amp;c&gt;"},
        {"emoticons left out", {"t:x", "e:0001", "b:y"}, "x<b>y</b>"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GroupNote::ToHtml(*Content(c.items)), c.html) << c.name;
    }
}

// A bold run ends at the first </b>, so "<b>a<b>c</b>d</b>e" gives bold "a<b>c" and plain
// "d</b>e". Entities are decoded once: "&amp;lt;" comes back as "&lt;" and not as '<'. Markup that
// isn't closed is kept as text, so nothing of a note is lost.
TEST(GroupNoteHtml, StoredHtmlBecomesContent) {
    struct Case {
        const char* name;
        std::string html;
        Items items;
    } cases[] = {
        {"mixed", "x<b>y</b><br><img src=\"u\">z", {"t:x", "b:y", "t:\n", "i:u", "t:z"}},
        {"bold without its end stays plain", "a<b>b", {"t:a<b>b"}},
        {"picture without its end stays plain", "<img src=\"u", {"t:<img src=\"u"}},
        {"entities come back as typed", "&lt;b&gt; &amp;lt;<b>&amp;</b>", {"t:<b> &lt;", "b:&"}},
        {"nested tags repeat no text", "<b>a<b>c</b>d</b>e", {"b:a<b>c", "t:d</b>e"}},
        {"picture inside bold stays in it", "<b>a<img src=\"u\">b</b>", {"b:a<img src=\"u\">b"}},
        {"older notes with a raw '<'", "1 < 2", {"t:1 < 2"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.html), c.items) << c.name;
    }
}

// Typed markup must not turn into real markup on the way back. The last item is the double escape
// case: "&amp;" has to be stored as "&amp;amp;" to be read as "&amp;" again. The line break inside
// the first item must come back without splitting it.
TEST(GroupNoteHtml, TypedTextSurvivesARoundTrip) {
    const Items typed = {"t:if a<b && c>d\nthen", "b:<b>not bold</b>", "t:&amp;"};
    Im::MsgContent back;
    GroupNote::FromHtml(back, GroupNote::ToHtml(*Content(typed)));
    EXPECT_EQ(Describe(back), (Items{"t:if a<b && c>d\nthen", "b:<b>not bold</b>", "t:&amp;"}));
}

}  // namespace
