/*
 * Lists the winning teams with their member counts and the reward they share, and reports the
 * confirming click. ShowAward copies the teams into rows for the list adapter and sizes the window
 * to their number, with extra room and a notice when several teams tie.
 */
#include "UI/LiveAnswer/LiveAnswerTeamAward.h"

#include <vector>

#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"

namespace {
const char kLayout[] = "layout:live_answer_team_award";
const char kTeamRow[] = "%s战队/%d名队员参与";
const char kAward[] = "共同瓜分：%s";
constexpr int kWidth = 380;
constexpr int kBaseHeight = 220;
constexpr int kRowHeight = 24;
constexpr int kTieLine = 20;
}  // namespace

LiveAnswerTeamAward* LiveAnswerTeamAward::CreateWnd(toolkit::SWindow* parent) {
    auto* wnd = new LiveAnswerTeamAward(parent);
    if (!wnd->CreateBox(kWidth, kBaseHeight)) return nullptr;  // the final message deleted the object
    return wnd;
}

LiveAnswerTeamAward::LiveAnswerTeamAward(toolkit::SWindow* parent)
    : GiftMessageBoxBase(kLayout, parent),
      rows_(std::make_shared<ItemDataProvider<LiveAnswerTeamAwardUnit>>([](int, LiveAnswerTeamAwardUnit* team,
                                                                           toolkit::SWindow* row) {
          if (toolkit::SWindow* w = row->FindChildByName("text_team_name")) {
              w->SetWindowText(base::Utf8ToWide(base::StrFormat(kTeamRow, team->teamName.c_str(), team->teamPersons)));
          }
      })) {}

bool LiveAnswerTeamAward::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* list = FindChildByName2<toolkit::SListView>("list_team_ranking")) list->SetAdapter(rows_);
    btnOk_ = FindChildByName("btn_ok");
    return false;
}

// The record is only read during this call and no reference to it is kept; a null one gives an
// empty list and reward.
void LiveAnswerTeamAward::ShowAward(const TeamRankInfo* info, ResultCallback callback) {
    resultCallback_ = std::move(callback);
    std::vector<LiveAnswerTeamAwardUnit*> rows;
    if (info) {
        for (const TeamRankItem& team : info->list) {
            auto* row = new LiveAnswerTeamAwardUnit();
            row->teamName = team.teamName;
            row->teamPersons = team.teamPersons;
            rows.push_back(row);
        }
    }
    rows_->SetData(rows);
    // Gives up the creation references now that the adapter has the rows; only the size of `rows`
    // is used below.
    for (LiveAnswerTeamAwardUnit* row : rows) row->Release();
    if (auto* w = FindChildByName("text_team_award")) {
        w->SetWindowText(base::Utf8ToWide(base::StrFormat(kAward, info ? info->award.c_str() : "")));
    }
    // Every listed team counts as first, so two or more rows mean a tie.
    const bool tie = rows.size() >= 2;
    if (auto* w = FindChildByName("text_mulpitle_first")) w->SetVisible(tie, true);
    // One team gives 24 + 220 = 244, two give 48 + 20 + 220 = 288, and none leaves 220. The height
    // is set before ShowCenter so that centring works with the final size.
    SetHeight(static_cast<int>(rows.size()) * kRowHeight + (tie ? kTieLine : 0) + kBaseHeight);
    ShowCenter();
}

void LiveAnswerTeamAward::EnableButton(bool enable) {
    if (btnOk_) btnOk_->EnableWindow(enable, true);
}

bool LiveAnswerTeamAward::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == "btn_ok") {
        // Precedes Report, so an opener that enables the button from within its callback is not
        // undone.
        EnableButton(false);
        Report(1);
        return true;
    }
    return GiftMessageBoxBase::_HandleEvent(evt);
}
