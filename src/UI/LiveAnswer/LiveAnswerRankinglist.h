// The pass quiz's result: how many passed, the reward they share and the list of those who passed with their times.
// The operator publishes it (onPublishRanking); everybody else only reads it and closes it.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Service/LiveAnswer/RankInfo.h"
#include "UI/GiftMessageBoxBase.h"
#include "UI/ItemDataProvider.h"

// One row: copied from an entry of the rank list.
class LiveAnswerRankingData : public base::RefObj {
public:
    int rank = 0;
    std::string empName;
    int answerTakeTimes = 0;  // seconds
};

class LiveAnswerRankinglist : public GiftMessageBoxBase {
public:
    using Completion = std::function<void(int code, const std::string& text)>;
    using PublishRanking = std::function<void(RankInfo*, Completion)>;

    static LiveAnswerRankinglist* CreateWnd(toolkit::SWindow* parent);

    // Holds `info` (a reference is added; the previous one is released) and shows it; role 1 is the operator.
    void ShowRanking(RankInfo* info, int role);
    void SetOnPublishRanking(PublishRanking fn) { onPublishRanking_ = std::move(fn); }

    // "%d'%02d''" of minutes and seconds.
    static std::string FormatTakeTime(int seconds);

protected:
    explicit LiveAnswerRankinglist(toolkit::SWindow* parent);
    ~LiveAnswerRankinglist() override;
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    void Publish();
    void ReleaseInfo();

    RankInfo* info_ = nullptr;  // one reference held
    PublishRanking onPublishRanking_;
    std::shared_ptr<ItemDataProvider<LiveAnswerRankingData>> rows_;
    toolkit::SWindow* btnShow_ = nullptr;
    toolkit::SWindow* btnClose_ = nullptr;
    toolkit::SWindow* tab_ = nullptr;
    bool notShortened_ = true;
    // Tells a publish completion whether this window still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
