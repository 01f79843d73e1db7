/*
 * Shows the outcome of a pass quiz as a head count, the shared reward and a list of passers, and
 * lets the operator publish it. ShowRanking keeps a counted reference to the record but copies its
 * entries into row objects for the list adapter, then picks the buttons and the list or empty
 * page. Publish passes the held record to the callback, and the answer returns through a
 * completion guarded by a shared flag, which is cleared when the window is destroyed. OnInitDialog
 * finds the controls and empties the publish callback, so the callback has to be set after it has
 * run.
 */
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"

#include <vector>

#include "UI/LiveAnswer/LiveAnswerText.h"
#include "UI/PopupTip.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {
const char kLayout[] = "layout:live_answer_rankinglist";
const char kPersons[] = "共有%s人闯关成功";
const char kAward[] = "瓜分：%s";
const char kTakeTime[] = "%d'%02d''";
constexpr int kPageList = 0;
constexpr int kPageEmpty = 1;
constexpr int kShortenBy = 30;
// Counted in wchar_t units after conversion from UTF-8, so "Zhangsan" is listed as "Zhangs".
constexpr size_t kNameChars = 6;

void SetText(toolkit::SWindow* row, const char* name, const std::wstring& text) {
    if (toolkit::SWindow* w = row->FindChildByName(name)) w->SetWindowText(text);
}
}  // namespace

LiveAnswerRankinglist* LiveAnswerRankinglist::CreateWnd(toolkit::SWindow* parent) {
    auto* wnd = new LiveAnswerRankinglist(parent);
    if (!wnd->CreateBox(0, 0)) return nullptr;  // the final message deleted the object
    return wnd;
}

LiveAnswerRankinglist::LiveAnswerRankinglist(toolkit::SWindow* parent)
    : GiftMessageBoxBase(kLayout, parent),
      rows_(std::make_shared<ItemDataProvider<LiveAnswerRankingData>>(
          [](int, LiveAnswerRankingData* d, toolkit::SWindow* row) {
              SetText(row, "text_number", base::Utf8ToWide(base::StrFormat("%d", d->rank)));
              // Starting at position 0, substr accepts an empty or shorter name and returns it
              // whole.
              SetText(row, "text_name", base::Utf8ToWide(d->empName).substr(0, kNameChars));
              SetText(row, "text_time", base::Utf8ToWide(FormatTakeTime(d->answerTakeTimes)));
          })) {}

LiveAnswerRankinglist::~LiveAnswerRankinglist() {
    *alive_ = false;
    ReleaseInfo();
}

// Minutes are not carried into hours and seconds are padded to two digits: 125 gives 2'05'' and
// 3600 gives 60'00''.
std::string LiveAnswerRankinglist::FormatTakeTime(int seconds) {
    return base::StrFormat(kTakeTime, seconds / 60, seconds % 60);
}

bool LiveAnswerRankinglist::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* list = FindChildByName2<toolkit::SListView>("list_rankinglist")) list->SetAdapter(rows_);
    btnShow_ = FindChildByName("btn_show");
    btnClose_ = FindChildByName("btn_close");
    tab_ = FindChildByName("tab_list_rankinglist");
    onPublishRanking_ = nullptr;
    ReleaseInfo();
    // Allows one shortening per initialised window; ShowRanking clears it when it has used it.
    notShortened_ = true;
    return false;
}

void LiveAnswerRankinglist::ReleaseInfo() {
    base::SafeRelease(info_);
    info_ = nullptr;
}

void LiveAnswerRankinglist::ShowRanking(RankInfo* info, int role) {
    // The new reference is taken before the old one is dropped, because `info` may be the record
    // already held, and releasing first could destroy it.
    if (info) info->AddRef();
    ReleaseInfo();
    info_ = info;
    std::vector<LiveAnswerRankingData*> rows;
    if (info_) {
        for (const RankUser& user : info_->rankList) {
            auto* row = new LiveAnswerRankingData();
            row->rank = user.rank;
            row->empName = user.empName;
            row->answerTakeTimes = user.answerTakeTimes;
            rows.push_back(row);
        }
    }
    rows_->SetData(rows);  // the adapter holds its own references
    // Drops the reference each row was created with, so the adapter's references alone keep the
    // rows alive. After this loop `rows` serves only for its emptiness, and its pointers must not
    // be followed.
    for (LiveAnswerRankingData* row : rows) row->Release();

    // A null record is shown as zero people, an empty reward and the empty page.
    const int totalPass = info_ ? info_->totalPass : 0;
    if (auto* w = FindChildByName("text_person")) {
        w->SetWindowText(base::Utf8ToWide(base::StrFormat(kPersons, liveanswer::FormatPeopleCount(totalPass).c_str())));
    }
    if (auto* w = FindChildByName("text_mili_award")) {
        w->SetWindowText(liveanswer::ShownText(base::StrFormat(kAward, info_ ? info_->award.c_str() : "")));
    }
    // The operator starts with the publish button and no close button; every other role gets the
    // reverse.
    const bool operatorView = role == 1;
    if (btnShow_) btnShow_->SetVisible(operatorView, true);
    if (btnClose_) btnClose_->SetVisible(!operatorView, true);
    ShowCenter();
    // ShowRanking can run again on the same window, and the height is taken from its current size.
    // Without the flag a 400 high window would shrink to 370, then 340, and so on.
    if (!operatorView && notShortened_) {
        notShortened_ = false;
        SetHeight(GetNativeWindowRect().Height() - kShortenBy);
    }
    if (auto* tab = dynamic_cast<toolkit::STabCtrl*>(tab_)) tab->SetCurSel(rows.empty() ? kPageEmpty : kPageList);
}

void LiveAnswerRankinglist::Publish() {
    // Disabled before the request goes out, so a second click cannot publish again while the first
    // is pending.
    if (btnShow_) btnShow_->EnableWindow(false, true);
    if (!onPublishRanking_) return;
    // The completion may outlive the window object, so it captures a weak reference to the flag
    // besides `this`. An expired reference means the object is gone, a false flag that its native
    // window was destroyed; both are checked before any member is touched.
    std::weak_ptr<bool> alive = alive_;
    onPublishRanking_(info_, [this, alive](int code, const std::string& text) {
        const auto token = alive.lock();
        if (!token || !*token) return;  // a late completion of a closed window
        if (code != 0) {
            PopupTip::ShowWarning(text, nullptr);
            // A failure lets the operator try again; after success the button stays disabled.
            if (btnShow_) btnShow_->EnableWindow(true, true);
            return;
        }
        // ShowRanking hid this button from the operator, so it appears only once publishing has
        // succeeded.
        if (btnClose_) {
            btnClose_->SetVisible(true, true);
            btnClose_->EnableWindow(true, true);
        }
    });
}

bool LiveAnswerRankinglist::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->nameFrom == "btn_show") {
            Publish();
            return true;
        }
        if (evt->nameFrom == "btn_close") {
            Close();
            return true;
        }
    }
    return GiftMessageBoxBase::_HandleEvent(evt);
}

bool LiveAnswerRankinglist::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                 win::LRESULT& result) {
    // Clearing the flag here already stops completions that arrive between the native window's end
    // and the object's destructor. ReleaseInfo leaves a null pointer, so the destructor can call
    // it again without a double release.
    if (msg == win::WM_DESTROY) {
        *alive_ = false;
        ReleaseInfo();
    }
    return GiftMessageBoxBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
