/*
 * Measures, sizes and fills the rows of the ask-wall lists. Measure parses each record's texts and
 * stores their heights in the record; the adapter then reads these for the row height, and
 * BindQuestion uses them again to place the row's parts. Measure must therefore run before a
 * record is shown. Whether a record has a reply text decides its template, its height and which
 * parts are filled.
 */
#include "UI/ImQueRows.h"

#include <ctime>

#include "Service/Im/IImService.h"
#include "UI/Controls/ChatInput.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"

namespace imque {

namespace {

// The measuring input's height of a content, with the row's margin.
constexpr int kMeasureMargin = 6;
// The answer's colour.
constexpr toolkit::COLORREF kAnswerColor = toolkit::RGBA(14, 141, 231, 255);

// The shared input is emptied after each use, so the next content is measured alone. A content 34
// high gives 34 + 6 = 40.
int MeasureContent(ChatInput* measure, const Im::MsgContent& content) {
    measure->AppendContent(&content);
    const int height = measure->MeasureContentHeight();
    measure->ClearWindowText();
    return height + kMeasureMargin;
}

// Writes `content` into the row's chat input `name` afresh, read-only.
ChatInput* Fill(toolkit::SWindow* row, const char* name, const Im::MsgContent& content, bool readOnlyFirst) {
    auto* input = row->FindChildByName2<ChatInput>(name);
    if (!input) return nullptr;
    input->ClearWindowText();
    if (readOnlyFirst) input->SetReadOnly(true);
    input->AppendContent(&content);
    input->SetReadOnly(true);
    return input;
}

}  // namespace

// The order of the two templates matters: TemplateOf answers 0 for the first added and 1 for the
// second.
std::shared_ptr<Adapter> MakeAdapter(Adapter::Binder binder) {
    auto adapter = std::make_shared<Adapter>();
    adapter->AddTemplate(kQuestionOnly, kQuestionOnlyHeight);
    adapter->AddTemplate(kQuestionWithAnswer, kQuestionWithAnswerHeight);
    adapter->SetBinder(std::move(binder));
    adapter->SetItemFunction(Adapter::Function::Height, [](ImQueInfo* record) { return ExtraHeight(record); });
    adapter->SetItemFunction(Adapter::Function::Type, [](ImQueInfo* record) { return TemplateOf(record); });
    return adapter;
}

// An empty parsed message marks a text as not measured yet, so repeated calls skip finished
// records. The reply is tested separately: one that reaches a known record later is measured on
// the next call, without touching the question.
void Measure(const std::vector<ImQueInfo*>& records, Im::IImService* im, ChatInput* measure) {
    if (!im || !measure) return;
    for (ImQueInfo* record : records) {
        if (record->askMsg.GetItemCount() == 0) {
            im->ParseMsgText(&record->askMsg, record->askContent);
            record->askHeight = MeasureContent(measure, record->askMsg);
        }
        if (record->replyMsg.GetItemCount() == 0 && !record->replyContent.empty()) {
            im->ParseMsgText(&record->replyMsg, record->replyContent);
            record->replyHeight = MeasureContent(measure, record->replyMsg);
        }
    }
}

// The part of the row's height that depends on its texts: a question of 40 with a reply of 26
// gives 66, without a reply 40.
int ExtraHeight(const ImQueInfo* record) {
    return record->replyContent.empty() ? record->askHeight : record->askHeight + record->replyHeight;
}

// Tests the same field as ExtraHeight and BindQuestion; the three must agree, or a row gets a
// template that does not fit its height and content.
int TemplateOf(const ImQueInfo* record) { return record->replyContent.empty() ? 0 : 1; }

// `contentPos` must hold exactly one integer placeholder, for the question's height. With a height
// of 40 the name and the time both start at 50, ten below the question. Parts that the row's
// template lacks are skipped.
void BindQuestion(ImQueInfo* record, toolkit::SWindow* row, const char* contentPos, bool readOnlyFirst) {
    if (ChatInput* content = Fill(row, "cv_content", record->askMsg, readOnlyFirst))
        content->SetAttributeUtf8("pos", base::StrFormat(contentPos, record->askHeight));
    // The time stands on the asker's line.
    const int nameTop = record->askHeight + 10;
    if (toolkit::SWindow* name = row->FindChildByName("txt_asker_name")) {
        name->SetAttributeUtf8("pos", base::StrFormat("0,%d", nameTop));
        name->SetWindowText(base::Utf8ToWide(ShortName(record->userName)));
    }
    if (!record->replyContent.empty()) {
        // The panel's top is given as a negative offset that grows with the reply: a height of 26
        // gives "0,-40,-10,-9".
        if (toolkit::SWindow* panel = row->FindChildByName("answer_bg"))
            panel->SetAttributeUtf8("pos", base::StrFormat("0,-%d,-10,-9", record->replyHeight + 14));
        if (ChatInput* answer = row->FindChildByName2<ChatInput>("cv_answer")) {
            answer->ClearWindowText();
            answer->SetReadOnly(true);
            // Set before the content is appended, so that the appended text takes this default
            // colour.
            answer->SetDefaultTextColor(kAnswerColor);
            answer->AppendContent(&record->replyMsg);
        }
    }
    if (toolkit::SWindow* time = row->FindChildByName("txt_time")) {
        time->SetAttributeUtf8("pos", base::StrFormat("130,%d,@50,@16", nameTop));
        time->SetWindowText(base::Utf8ToWide(ClockText(record->createTime)));
    }
}

// Counts wide characters, not bytes, so a Chinese character of three UTF-8 bytes counts as one. A
// name within the limit comes back unchanged.
std::string ShortName(const std::string& name) {
    std::wstring wide = base::Utf8ToWide(name);
    if (wide.size() <= static_cast<size_t>(kNameChars)) return name;
    wide.resize(kNameChars);
    return base::WideToUtf8(wide);
}

// Takes milliseconds since 1970 and gives local hours and minutes; the rest is cut off, not
// rounded. In a UTC zone 3661000 ms are 3661 s, shown as "01:01". A time that cannot be converted
// gives an empty text.
std::string ClockText(int64_t ms) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm local{};
    if (!localtime_r(&seconds, &local)) return std::string();
    return base::StrFormat("%02d:%02d", local.tm_hour, local.tm_min);
}

}  // namespace imque
