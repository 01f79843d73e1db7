// The questionnaire statistics window.
#include "UI/ResultDetailWnd.h"

#include "UI/ItemDataProvider.h"
#include "UI/QueResultText.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"

namespace {

constexpr char kLayout[] = "layout:answer_detail";
constexpr char kTitle[] = "title";
constexpr char kSubmitCount[] = "submit_count";
constexpr char kList[] = "containor";
constexpr char kSubmitText[] = "提交问卷人数 : ";
constexpr char kSingle[] = "【单选题】";
constexpr char kMultiple[] = "【多选题】";
constexpr char kFace[] = "微软雅黑";
constexpr int kLineGap = 6;
constexpr int kFontSize = 12;
constexpr int kChoiceWidth = 392;
constexpr int kTextWidth = 323;
constexpr int kOptionHeight = 26;
constexpr int kBarWidth = 116;
constexpr int kBarLeft = 188;  // 5 right of the separator after the option text
// Width above 28 triggers the cut, which then goes down to 26; a text of width 27 or 28 is shown
// whole.
constexpr int kOptionTextLimit = 28;
constexpr int kOptionTextCut = 26;
constexpr const char* kPalette[] = {"#4DC6FF", "#FFB63E", "#FD7261", "#3ADD57", "#0092F2", "#FFD500"};

struct Template {
    const char* name;
    int baseHeight;
};
// The position in this table is the number QuestionType returns, and OnInitDialog adds the
// templates in this order, so the entries must not be reordered on their own.
constexpr Template kTemplates[] = {
    {"singleSelItem", 26}, {"multiSelItem", 26}, {"simpleAnsItem", 20}, {"questionAnsItem", 20}};
constexpr int kTextTemplate = 2;

bool IsChoice(const QueResult& q) { return q.questionType == "1" || q.questionType == "2"; }

void SetText(toolkit::SWindow* parent, const char* name, const std::string& text) {
    if (toolkit::SWindow* w = parent->FindChildByName(name)) w->SetWindowText(base::Utf8ToWide(text));
}

// The option list of one question, kept by the question once shown.
class OptionsAdapter : public QueOptionsAdapter {
public:
    OptionsAdapter()
        : rows(std::make_shared<ItemDataProvider<SectionUnit>>(
              [](int, SectionUnit* option, toolkit::SWindow* row) { BindOption(option, row); })) {}

    // Fills one option row. A shortened text keeps its full wording in the tooltip.
    static void BindOption(SectionUnit* option, toolkit::SWindow* row) {
        if (toolkit::SWindow* text = row->FindChildByName("text")) {
            if (TextWidth(option->sectionText) > kOptionTextLimit) {
                text->SetAttributeUtf8("align", "left");
                text->SetAttributeUtf8("tip", option->sectionText);
                text->SetWindowText(base::Utf8ToWide(TruncateText(option->sectionText, kOptionTextCut)));
            } else {
                text->SetWindowText(base::Utf8ToWide(option->sectionText));
            }
        }
        if (toolkit::SWindow* bar = row->FindChildByName("progress")) {
            // Bars are scaled to maxRate, not to 100: a rate of 30 with a maxRate of 60 gives 30 *
            // 116 / 60 = 58, and an option at maxRate gets the full 116. A maxRate of 0 or less
            // becomes 1 to avoid dividing by zero.
            const int maxRate = option->maxRate > 0 ? option->maxRate : 1;
            bar->SetAttributeUtf8("pos",
                                  base::StrFormat("%d,7,@%d,@12", kBarLeft, option->selectRate * kBarWidth / maxRate));
            bar->SetAttributeUtf8("colorBkgnd", ResultDetailWnd::BarColour(option->index));
        }
        SetText(row, "Percent", base::StrFormat("%d%%", option->selectRate));
        SetText(row, "Peoples", base::StrFormat("(%d人)", option->selectTotal));
    }

    std::shared_ptr<ItemDataProvider<SectionUnit>> rows;
};

}  // namespace

ResultDetailWnd::ResultDetailWnd() : RoomPopup(kLayout) { ReactivateOwnerOnDestroy(); }

ResultDetailWnd* ResultDetailWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new ResultDetailWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;
    return wnd;
}

// Only the one-character texts "1" to "4" map to 0 to 3. The length test keeps a value such as
// "12" from being taken for type "1".
int ResultDetailWnd::QuestionType(const QueResult& question) {
    const std::string& type = question.questionType;
    if (type.size() == 1 && type[0] >= '1' && type[0] <= '4') return type[0] - '1';
    return kTextTemplate;  // an unknown kind of question is shown as a text question
}

// Must measure what BindQuestion displays, otherwise rows are cut off or leave gaps. The
// single-choice label stands in for the multiple-choice one too, as both have the same number of
// characters. With 4 options the row gets the text height plus 104.
int ResultDetailWnd::QuestionHeight(const QueResult& question) {
    if (IsChoice(question)) {
        return MeasureTextHeight(kSingle + question.question, kChoiceWidth, kLineGap, true, false, kFontSize, kFace) +
               kOptionHeight * static_cast<int>(question.sectionArr.size());
    }
    return MeasureTextHeight(question.question, kTextWidth, kLineGap, true, false, kFontSize, kFace);
}

const char* ResultDetailWnd::BarColour(int index) {
    const int n = static_cast<int>(std::size(kPalette));
    // In C++ the remainder of a negative number is negative, so n is added and the remainder taken
    // again: -1 becomes -1, then 5, the last colour, and 7 becomes 1.
    return kPalette[((index % n) + n) % n];
}

// The adapter gets its templates, binder, height and type functions before the list receives it,
// so the list never asks a half-configured adapter.
bool ResultDetailWnd::OnInitDialog(win::HWND, win::LPARAM) {
    adapter_ = std::make_shared<ItemDataProviderFlex<QueResult>>();
    for (const Template& t : kTemplates) adapter_->AddTemplate(t.name, t.baseHeight);
    adapter_->SetBinder([this](QueResult* q, toolkit::SWindow* item, const pugi::xml_node&) { BindQuestion(q, item); });
    adapter_->SetItemFunction(ItemDataProviderFlex<QueResult>::Function::Height,
                              [](QueResult* q) { return QuestionHeight(*q); });
    adapter_->SetItemFunction(ItemDataProviderFlex<QueResult>::Function::Type,
                              [](QueResult* q) { return QuestionType(*q); });
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(adapter_);
    return true;
}

void ResultDetailWnd::SetData(const std::vector<QueResult*>& questions) {
    // The adapter exists only from OnInitDialog on; an earlier call would change nothing.
    if (adapter_) adapter_->Update(questions);
}

// Leaves the questions alone; they come through SetData.
void ResultDetailWnd::Show(const std::string& title, int totalSubmit, DetailCallback detail) {
    if (toolkit::SWindow* w = FindChildByName(kTitle)) w->SetWindowText(base::Utf8ToWide(title));
    if (toolkit::SWindow* w = FindChildByName(kSubmitCount))
        w->SetWindowText(base::Utf8ToWide(kSubmitText + std::to_string(totalSubmit)));
    // The row buttons read detail_ at the click, so rows bound earlier also use the new callback.
    detail_ = std::move(detail);
    ShowWindow(win::SW_SHOW);
}

// Fills a row for either kind of question. Text questions end at the early return, since only
// choice questions have an option list to set up.
void ResultDetailWnd::BindQuestion(QueResult* question, toolkit::SWindow* item) {
    SetText(item, "itemSeq", question->seq + ". ");
    if (!IsChoice(*question)) {
        SetText(item, "itemSimp", question->question);
        // The button's user data serves as the mark that it is already subscribed: 0 means not
        // yet. Without it, every rebinding of a reused row would add another handler, and one
        // click would call detail_ several times.
        if (toolkit::SWindow* button = item->FindChildByName("btn_detail"); button && button->GetUserData() == 0) {
            // Subscribed once per row: the click asks for the row's question at that moment.
            button->SetUserData(1);
            // The handler captures the row, not the question, because the row may show a different
            // question by the time it is clicked. The cast relies on the list's items being
            // SItemPanel objects.
            auto* row = static_cast<toolkit::SItemPanel*>(item);
            button->SubscribeEvent(toolkit::EVT_CMD, [this, row](toolkit::EventArgs*) {
                QueResult* q = adapter_ ? adapter_->GetItem(row->GetItemIndex()) : nullptr;
                // The index may no longer lead to a question and Show may have stored an empty
                // callback; the click then does nothing.
                if (q && detail_) detail_(q);
                return true;
            });
        }
        return;
    }
    SetText(item, "itemQue", (question->questionType == "1" ? kSingle : kMultiple) + question->question);
    toolkit::SWindow* options = item->FindChildByName("itemList");
    if (!options) return;
    const int count = static_cast<int>(question->sectionArr.size());
    // The list's height follows the number of options: 3 options give 26 * 3 + 13 = 91 and so
    // "0,-91,-7,-0". QuestionHeight reserves the same 26 per option, so the two must change
    // together.
    options->SetAttributeUtf8("pos", base::StrFormat("0,-%d,-7,-0", kOptionHeight * count + 13));
    // Made at the first binding and kept by the question, so scrolling a question out and back
    // reuses its option rows' data provider.
    if (!question->optionsAdapter) {
        auto adapter = std::make_unique<OptionsAdapter>();
        adapter->rows->SetData(question->sectionArr);
        question->optionsAdapter = std::move(adapter);
    }
    // The static_cast is unchecked: it holds only while optionsAdapter is filled with this file's
    // OptionsAdapter, as done just above.
    if (auto* list = dynamic_cast<toolkit::SListView*>(options))
        list->SetAdapter(static_cast<OptionsAdapter*>(question->optionsAdapter.get())->rows);
}
