// The first-placed team or teams of a team competition and the reward they share; "发布结果" reports (1, "") and
// stays disabled until the opener enables it again or closes the window.
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <string>

#include "Service/LiveAnswer/CompeteRankInfo.h"
#include "UI/GiftMessageBoxBase.h"
#include "UI/ItemDataProvider.h"

// One row: copied from a team of the record.
class LiveAnswerTeamAwardUnit : public base::RefObj {
public:
    std::string teamName;
    int teamPersons = 0;
};

class LiveAnswerTeamAward : public GiftMessageBoxBase {
public:
    static LiveAnswerTeamAward* CreateWnd(toolkit::SWindow* parent);

    void ShowAward(const TeamRankInfo* info, ResultCallback callback);
    void EnableButton(bool enable);

protected:
    explicit LiveAnswerTeamAward(toolkit::SWindow* parent);
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    std::shared_ptr<ItemDataProvider<LiveAnswerTeamAwardUnit>> rows_;
    toolkit::SWindow* btnOk_ = nullptr;
};
