// The questionnaires pushed to the room, as a viewer sees them: cover, title, reward and a button to answer one
// ("去作答"), or the disabled "已完成" once answered. The window calls no service: its owner binds the callbacks and
// feeds the list. One window of the class at a time (the window registry).
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Service/Que/ViewerQue.h"
#include "UI/ItemDataProvider.h"
#include "UI/QueListItems.h"
#include "UI/RoomPopup.h"
#include "base/RefObj.h"

class QueViewerWnd : public RoomPopup {
public:
    // One shown questionnaire.
    struct MemberViewData : base::RefObj {
        std::string intgId;
        std::string intgTitle;
        std::string intgPic;
        int rpCount = 0;
        int rpMoney = 0;                   // fen per red packet
        std::string amountText;            // the reward total in yuan
        bool coverPending = true;          // the cover is still to be asked for, at the item's first showing
        bool coverLoaded = false;          // the cover request has ended (or there was none)
        std::string coverPath;             // the loaded cover, empty for the default picture
        bool answered = false;             // the record's intgStatus is 1
        toolkit::SWindow* view = nullptr;  // the row showing the item, null when none
    };
    using AnswerCallback = std::function<void(const std::string& intgId, const std::string& title)>;
    using LoadCoverCallback = quelist::LoadCover;

    // The registry's creator: a hidden window owned by `owner`, initialised at once; null when it could not be made.
    static QueViewerWnd* CreateWnd(win::HWND owner);
    ~QueViewerWnd() override;

    void SetOnAnswer(AnswerCallback callback) { onAnswer_ = std::move(callback); }
    void SetOnLoadCover(LoadCoverCallback callback) { onLoadCover_ = std::move(callback); }

    // Shows `records`: questionnaires already shown keep their place, new ones come on top in the given order. An
    // empty list shows the empty page.
    void UpdateList(const std::vector<ViewerQue*>& records);

    const std::vector<MemberViewData*>& Items() const { return items_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    QueViewerWnd();

    void BindItem(MemberViewData* item, toolkit::SWindow* view);
    void ReleaseItems();

    std::vector<MemberViewData*> items_;  // one reference each
    std::shared_ptr<ItemDataProvider<MemberViewData>> adapter_;
    AnswerCallback onAnswer_;
    LoadCoverCallback onLoadCover_;
};
