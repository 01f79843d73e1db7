/*
 * Connects the viewer's wall to the shared question rows: initialisation hands the list its
 * adapter, and each new list is measured, shown and raised to the top.
 */
#include "UI/ImQueViewerWnd.h"

#include <string>

#include "Module/ModuleManager.h"
#include "Service/Im/IImService.h"
#include "UI/Controls/ChatInput.h"
#include "toolkit/SListView.h"

bool ImQueViewerWnd::OnInitDialog(win::HWND, win::LPARAM) {
    im_ = Get<Im::IImService>();
    measure_ = FindCtl<ChatInput>("cv_measure");
    // The question is written in first, then made read-only.
    list_ = imque::MakeAdapter([](ImQueInfo* record, toolkit::SWindow* row, const pugi::xml_node&) {
        imque::BindQuestion(record, row, "0,11,-10,@%d", false);
    });
    if (auto* list = FindCtl<toolkit::SListView>("lv_question_show")) list->SetAdapter(list_);
    if (measure_) measure_->SetFocus();
    return true;
}

void ImQueViewerWnd::SetList(const std::vector<ImQueInfo*>& onWall) {
    // Measuring comes before Update, which has the list re-query rows whose layout depends on the
    // measured heights.
    imque::Measure(onWall, im_, measure_);
    list_->Update(onWall);
    if (toolkit::SWindow* empty = FindCtl<toolkit::SWindow>("txt_no_data_show"))
        empty->SetVisible(onWall.empty(), true);
    ShowWindow(win::SW_SHOW);
    SetWindowPos(win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
}

bool ImQueViewerWnd::OnCommand(const std::string& name, toolkit::SWindow* /*sender*/) {
    if (name != "btn_refresh") return false;
    // Runs a copy, so a handler that replaces refresh_ or destroys the window does not destroy the
    // function being executed.
    if (std::function<void()> refresh = refresh_) refresh();
    return true;
}
