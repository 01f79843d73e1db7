// The exam's reward window.
#include "UI/ExamConfigPacketWnd.h"

#include <algorithm>

#include "UI/Controls/VerifyEdit.h"

namespace {
// Adds a score limit to the shared packet window: the typed limit is checked against the exam's
// full marks, kept in limit_, and passed on with money and count when the reward is configured.
// Both Show methods store the full marks first, because the limit check and a later redisplay read
// them.
const char kEditLimit[] = "edit_score_limit";
}  // namespace

ExamConfigPacketWnd* ExamConfigPacketWnd::CreateWnd(win::HWND owner, const std::string& testId) {
    auto* wnd = new ExamConfigPacketWnd(testId);
    if (!wnd->CreateOwned(owner)) return nullptr;  // the final message deleted the object
    return wnd;
}

ExamConfigPacketWnd::ExamConfigPacketWnd(const std::string& testId)
    : PacketConfigWnd("layout:exam.config.packet", testId, "exam",
                      L"该考试已经有奖金了，点击确定退还原来的奖金，重新注入") {
    ReactivateOwnerOnDestroy();
}

bool ExamConfigPacketWnd::OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) {
    limit_ = -1;
    PacketConfigWnd::OnInitDialog(focusWnd, initParam);
    if (VerifyEdit* edit = Edit(kEditLimit))
        edit->TextChanging += [this](std::string old, std::string& text) { OnLimitChanging(old, text); };
    return true;
}

// Runs before the edit takes the new text. With full marks of 100 the upper bound is 100; a
// negative total is treated as 0. Refused input puts the old text back and skips the total's
// update.
void ExamConfigPacketWnd::OnLimitChanging(const std::string& old, std::string& text) {
    if (!packetinput::ReadDigits(text, std::max(totalScore_, 0), -1, &limit_)) {
        text = old;
        return;
    }
    UpdateTotal();
}

void ExamConfigPacketWnd::ResetInputs() {
    PacketConfigWnd::ResetInputs();
    if (VerifyEdit* edit = Edit(kEditLimit)) edit->SetText("");
    // Set after the text is cleared, so -1 stands whatever the edit's change handler stored.
    limit_ = -1;
}

void ExamConfigPacketWnd::ShowConfigured(int moneyFen, int count, int limitScore, int totalScore) {
    totalScore_ = totalScore;
    if (auto* w = FindChildByName("exam.config.limit"))
        w->SetWindowText(std::to_wstring(limitScore) + L"分以上最先达标的将先获得红包");
    ShowConfiguredPage(moneyFen, count);
}

void ExamConfigPacketWnd::ShowConfigPage(int totalScore) {
    totalScore_ = totalScore;
    PacketConfigWnd::ShowConfigPage();
}

void ExamConfigPacketWnd::Configure(Done done) {
    if (config_) config_(GetId(), money_, count_, limit_, std::move(done));
}
