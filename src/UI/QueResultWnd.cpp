// The answers window of a text question.
#include "UI/QueResultWnd.h"

#include "UI/QueResultText.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/SListView.h"

namespace {

// Shows one question with its answers and makes every height follow from measured text. The
// answers go through an adapter that is created when the dialog initialises, so data can only be
// taken after that. Showing the question also moves the top of the list, since the list starts
// below the question's measured height.
constexpr char kLayout[] = "layout:que_result";
constexpr char kQuestion[] = "que";
constexpr char kList[] = "answer";
constexpr char kTemplate[] = "ansContent";
constexpr char kFace[] = "微软雅黑";
constexpr int kLineGap = 6;
constexpr int kFontSize = 12;
constexpr int kQuestionWidth = 406;
constexpr int kAnswerWidth = 384;

}  // namespace

QueResultWnd::QueResultWnd() : RoomPopup(kLayout) { ReactivateOwnerOnDestroy(); }

QueResultWnd* QueResultWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new QueResultWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;
    return wnd;
}

bool QueResultWnd::OnInitDialog(win::HWND, win::LPARAM) {
    adapter_ = std::make_shared<ItemDataProviderFlex<SectionUnit>>();
    adapter_->AddTemplate(kTemplate, 0);
    // Runs when a row is filled. The number comes from the answer's zero-based index, so index 0
    // reads "1. ".
    adapter_->SetBinder([](SectionUnit* answer, toolkit::SWindow* item, const pugi::xml_node&) {
        if (toolkit::SWindow* w = item->FindChildByName("seq"))
            w->SetWindowText(base::Utf8ToWide(base::StrFormat("%d. ", answer->index + 1)));
        if (toolkit::SWindow* w = item->FindChildByName("detail"))
            w->SetWindowText(base::Utf8ToWide(answer->sectionText));
    });
    // The row height is worked out from the text alone. Width, weight and font size given here
    // have to agree with how the layout draws "detail", or rows come out too high or cut off.
    adapter_->SetItemFunction(ItemDataProviderFlex<SectionUnit>::Function::Height, [](SectionUnit* answer) {
        return MeasureTextHeight(answer->sectionText, kAnswerWidth, kLineGap, false, false, kFontSize, kFace);
    });
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(adapter_);
    return true;
}

// The adapter takes bare pointers, so the caller's answers must stay alive while the list shows
// them.
void QueResultWnd::SetData(const std::vector<SectionUnit*>& answers) {
    if (adapter_) adapter_->Update(answers);
}

void QueResultWnd::ShowQuestion(const std::string& question) {
    if (toolkit::SWindow* que = FindChildByName(kQuestion)) {
        que->SetWindowText(base::Utf8ToWide(question));
        const int height = MeasureTextHeight(question, kQuestionWidth, kLineGap, true, false, kFontSize, kFace);
        // The question starts at 60, and the list follows 10 pixels below its end. A measured
        // height of 40 puts the top of the list at 60 + 40 + 10 = 110.
        que->SetAttributeUtf8("pos", base::StrFormat("17,60,-17,@%d", height));
        if (toolkit::SWindow* list = FindChildByName(kList))
            list->SetAttributeUtf8("pos", base::StrFormat("17,%d,-17,-10", 60 + height + 10));
    }
    ShowWindow(win::SW_SHOW);
}
