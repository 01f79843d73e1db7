// The statistics of one questionnaire: its questions one below the other, each choice question with its options as
// coloured bars with percentage and number of people, each text question with a button that opens its answers.
// Rows are as high as their text. One window of the class at a time (the window registry).
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Service/Que/QueResult.h"
#include "UI/ItemDataProviderFlex.h"
#include "UI/RoomPopup.h"

class ResultDetailWnd : public RoomPopup {
public:
    using DetailCallback = std::function<void(QueResult*)>;

    // The registry's creator: a hidden window owned by `owner`, initialised at once; null when it could not be made.
    static ResultDetailWnd* CreateWnd(win::HWND owner);

    // Replaces the questions shown (the list references them).
    void SetData(const std::vector<QueResult*>& questions);
    // Shows the title and the number of submissions, keeps `detail` for the text questions' buttons and shows the
    // window.
    void Show(const std::string& title, int totalSubmit, DetailCallback detail);

    // The template of a question: 0 single choice, 1 multiple choice, 2 and 3 text (any other type: 2).
    static int QuestionType(const QueResult& question);
    // The extra height of a question's row: its measured text, plus 26 per option for a choice question.
    static int QuestionHeight(const QueResult& question);
    // The palette of the option bars, by option index modulo 6.
    static const char* BarColour(int index);

    ItemDataProviderFlex<QueResult>* Adapter() const { return adapter_.get(); }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    ResultDetailWnd();

    void BindQuestion(QueResult* question, toolkit::SWindow* item);

    std::shared_ptr<ItemDataProviderFlex<QueResult>> adapter_;
    DetailCallback detail_;
};
