/*
 * Fills one layout either as a start form or as a pay form and reports the user's click through
 * the result callback. The two start variants differ only in their reward lines and share
 * ShowStart, while both pay variants go through FillPay, which also sets colours, description,
 * caption and height. A click on the start button disables both buttons before it is reported, so
 * the opener decides whether to enable them or close the window.
 */
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"

#include "UI/LiveAnswer/LiveAnswerText.h"
#include "Util/Money.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"

namespace {
const char kLayout[] = "layout:live_answer_start";
const wchar_t kOffline[] = L"线下奖励";
const wchar_t kCash[] = L"现金奖励";
const char kRice[] = "%d米粒";
const char kPayReward[] = "现金奖励：%d米粒";
const char kPayBalance[] = "我的米粒：%s米粒";
const wchar_t kPayDesc[] = L"完成支付后，主播或助教都可进入直播间";
const wchar_t kPay[] = L"支付";
const wchar_t kRecharge[] = L"充值";
const wchar_t kRewardColour[] = L"#f88e47";
const wchar_t kBalanceColour[] = L"#999999";
constexpr int kPayHeight = 280;
}  // namespace

LiveAnswerStartAnswer* LiveAnswerStartAnswer::CreateWnd(toolkit::SWindow* parent) {
    auto* wnd = new LiveAnswerStartAnswer(parent);
    if (!wnd->CreateBox(0, 0)) return nullptr;  // the final message deleted the object
    return wnd;
}

LiveAnswerStartAnswer::LiveAnswerStartAnswer(toolkit::SWindow* parent) : GiftMessageBoxBase(kLayout, parent) {}

bool LiveAnswerStartAnswer::OnInitDialog(win::HWND, win::LPARAM) {
    textTitle_ = FindChildByName("text_title");
    textLine1_ = FindChildByName("text_line1");
    textLine2_ = FindChildByName("text_line2");
    btnStart_ = FindChildByName("btn_start");
    btnClose_ = FindChildByName("btn_close");
    textDesc_ = FindChildByName("text_desc");
    return false;
}

void LiveAnswerStartAnswer::ShowStart(const std::string& title, const std::wstring& line1, const std::wstring& line2,
                                      ResultCallback callback) {
    // ShownText doubles each ampersand in the title; line1 and line2 are set as given, so a caller
    // with free text converts it first, as ShowOfflineReward does.
    if (textTitle_) textTitle_->SetWindowText(liveanswer::ShownText(title));
    if (textLine1_) textLine1_->SetWindowText(line1);
    if (textLine2_) textLine2_->SetWindowText(line2);
    // Replaces the callback of any earlier showing, so a click is reported to the latest opener
    // only.
    resultCallback_ = std::move(callback);
    ShowCenter();
}

void LiveAnswerStartAnswer::ShowOfflineReward(const std::string& title, const std::string& rewardDesc,
                                              ResultCallback callback) {
    ShowStart(title, kOffline, liveanswer::ShownText(rewardDesc), std::move(callback));
}

void LiveAnswerStartAnswer::ShowCashReward(const std::string& title, int reward, ResultCallback callback) {
    ShowStart(title, kCash, base::Utf8ToWide(base::StrFormat(kRice, reward)), std::move(callback));
}

// Shared by payment and recharge; it leaves the button captioned for payment, which ShowRecharge
// then changes.
void LiveAnswerStartAnswer::FillPay(const std::string& title, int reward, int64_t balanceFen, ResultCallback callback) {
    if (textTitle_) textTitle_->SetWindowText(liveanswer::ShownText(title));
    if (textLine1_) {
        textLine1_->SetWindowText(base::Utf8ToWide(base::StrFormat(kPayReward, reward)));
        textLine1_->SetAttribute(L"colorText", kRewardColour, false);
    }
    if (textLine2_) {
        textLine2_->SetWindowText(
            base::Utf8ToWide(base::StrFormat(kPayBalance, money::FormatFen(balanceFen, true).c_str())));
        textLine2_->SetAttribute(L"colorText", kBalanceColour, false);
    }
    if (textDesc_) {
        textDesc_->SetWindowText(std::wstring(kPayDesc));
        textDesc_->SetAttribute(L"align", L"center", false);
    }
    if (btnStart_) btnStart_->SetWindowText(std::wstring(kPay));
    resultCallback_ = std::move(callback);
    ShowCenter();
    // An earlier click on this window may have left both buttons disabled, for instance when a
    // recharge is followed by the pay form, so they are enabled again here.
    EnableButtons(true);
    SetHeight(kPayHeight);
}

void LiveAnswerStartAnswer::ShowPay(const std::string& title, int reward, int64_t balanceFen, ResultCallback callback) {
    FillPay(title, reward, balanceFen, std::move(callback));
}

void LiveAnswerStartAnswer::ShowRecharge(const std::string& title, int reward, int64_t balanceFen,
                                         ResultCallback callback) {
    FillPay(title, reward, balanceFen, std::move(callback));
    // Has to follow FillPay, which would otherwise overwrite this caption with the payment one.
    if (btnStart_) btnStart_->SetWindowText(std::wstring(kRecharge));
}

void LiveAnswerStartAnswer::EnableButtons(bool enable) {
    if (btnStart_) btnStart_->EnableWindow(enable, true);
    if (btnClose_) btnClose_->EnableWindow(enable, true);
}

bool LiveAnswerStartAnswer::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() != toolkit::EVT_CMD) return GiftMessageBoxBase::_HandleEvent(evt);
    if (evt->nameFrom == "btn_start") {
        // With no callback nobody would be told of the click or enable the buttons again, so the
        // window simply closes.
        if (!resultCallback_) {
            Close();
            return true;
        }
        // Comes before Report so that a callback which calls EnableButtons(true) at once has the
        // last word.
        EnableButtons(false);
        Report(1);
        return true;
    }
    if (evt->nameFrom == "btn_close") {
        // Unlike the start button, this one closes the window itself, after the callback has heard
        // the 0.
        Report(0);
        Close();
        return true;
    }
    return GiftMessageBoxBase::_HandleEvent(evt);
}
