// The rows of the ask-wall lists, shared by the staff's and the viewers' walls: each question is parsed and measured
// once when its list arrives, in the wall's hidden measuring input; a row is "questionOnly" (35 pixels besides the
// question) or, once answered, "questionWithAnswer" (46 pixels besides question and answer); the binder places the
// row's controls after the measured heights and fills them from the record alone.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Service/ImQue/ImQueInfo.h"
#include "UI/ItemDataProviderFlex.h"

class ChatInput;
namespace Im {
class IImService;
}  // namespace Im
namespace toolkit {
class SWindow;
}  // namespace toolkit

namespace imque {

using Adapter = ItemDataProviderFlex<ImQueInfo>;

// The two templates, by index.
constexpr char kQuestionOnly[] = "questionOnly";
constexpr char kQuestionWithAnswer[] = "questionWithAnswer";
constexpr int kQuestionOnlyHeight = 35;
constexpr int kQuestionWithAnswerHeight = 46;
// How many characters of an asker's name a row shows.
constexpr int kNameChars = 6;

// An adapter with both templates, the height and template functions and `binder`.
std::shared_ptr<Adapter> MakeAdapter(Adapter::Binder binder);

// Parses and measures the question (and the answer, when there is one) of every record that has not been yet.
void Measure(const std::vector<ImQueInfo*>& records, Im::IImService* im, ChatInput* measure);

// The row's extra height and template index.
int ExtraHeight(const ImQueInfo* record);
int TemplateOf(const ImQueInfo* record);

// Fills the question, the asker's name, the answer and the time of a row. `contentPos` is the question's position
// with the measured height left open ("%d"); `readOnlyFirst` makes the question read-only before it is written in.
void BindQuestion(ImQueInfo* record, toolkit::SWindow* row, const char* contentPos, bool readOnlyFirst);

// The first `kNameChars` characters of `name` (whole characters).
std::string ShortName(const std::string& name);
// The local "hh:mm" of a time in milliseconds since 1970.
std::string ClockText(int64_t ms);

}  // namespace imque
