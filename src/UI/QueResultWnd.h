// The text answers viewers gave to one question of a questionnaire: the question on top, as high as its text, and
// the numbered answers below it, each row as high as its text. One window of the class at a time.
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Service/Que/QueResult.h"
#include "UI/ItemDataProviderFlex.h"
#include "UI/RoomPopup.h"

class QueResultWnd : public RoomPopup {
public:
    // The registry's creator: a hidden window owned by `owner`, initialised at once; null when it could not be made.
    static QueResultWnd* CreateWnd(win::HWND owner);

    // Replaces the answers shown (the list references them).
    void SetData(const std::vector<SectionUnit*>& answers);
    // Shows `question` above the answers, sized to its text, and shows the window.
    void ShowQuestion(const std::string& question);

    ItemDataProviderFlex<SectionUnit>* Adapter() const { return adapter_.get(); }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    QueResultWnd();

    std::shared_ptr<ItemDataProviderFlex<SectionUnit>> adapter_;
};
