// The treasure-box service: count-down and requests.
#include "Service/TreasureBox/TreasureBoxService.h"

#include <json/value.h>

#include "Module/ModuleManager.h"
#include "Service/Http/EndpointUrl.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

constexpr const char* kPathSaveAddress = "/learn/app/clientapi/live/prize/save/receive/address.do";
constexpr const char* kPathLastAddress = "/learn/app/clientapi/live/prize/receive/lastestAddress.do";
constexpr const char* kPathLotteryResult = "/learn/app/clientapi/live/lottery/getLiveTreasureBoxLotteryResult.do";
constexpr const char* kPathLotteryInfo = "/learn/app/clientapi/live/lottery/userLotteryInfo.do";
constexpr int kTickMs = 1000;
constexpr const char* kLogStateChanged = "TreasureBox state changed: %s => %s";

using ReplyRead::Int;
using ReplyRead::Member;
using ReplyRead::Text;

// The day-changed handler, removable by type.
struct DayHandler {
    // The subscription holds a plain pointer, so UnLoad has to remove it while the service still
    // exists.
    TreasureBoxService* service;
    void operator()() const { service->OnDayChanged(); }
};

// The reply's "message" for a negative result code, else empty.
std::string FailureMessage(int code, const Json::Value& reply) { return code < 0 ? Text(reply, "message") : ""; }

}  // namespace

const char* TreasureBoxStateName(int state) {
    // Takes an int, so a number outside the enumeration can be passed and gets a name too.
    switch (state) {
        case TreasureBox_NotOpen:
            return "TreasureBox_NotOpen";
        case TreasureBox_CountDown:
            return "TreasureBox_CountDown";
        case TreasureBox_CountDownOver:
            return "TreasureBox_CountDownOver";
        case TreasureBox_Opened:
            return "TreasureBox_Opened";
        default:
            return "ErrorState";
    }
}

TreasureBoxService::TreasureBoxService() { SetTreasureBoxState(TreasureBox_NotOpen); }

void TreasureBoxService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
    timer_ = Get<ITimer>();
    if (timer_) timer_->DayChangedEvent += DayHandler{this};
}

// Stops the count-down without changing the state or firing an event. The timer service must still
// be there, as both steps use it.
void TreasureBoxService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    KillCountDown();
    if (timer_) timer_->DayChangedEvent -= DayHandler{this};
}

// The one place in this file that writes state_, so the log shows every change. The old name is
// logged before it is overwritten. Setting the same state again is allowed and logged, and no
// event is fired from here.
void TreasureBoxService::SetTreasureBoxState(TreasureBoxState state) {
    VKLOG_INFO("", kLogStateChanged, TreasureBoxStateName(state_), TreasureBoxStateName(state));
    state_ = state;
}

void TreasureBoxService::SaveReceiveAddress(const std::string& id, const std::string& receiverName,
                                            const std::string& receiverPhoneNum, const std::string& receiverAddressArea,
                                            const std::string& receiverAddressDetail, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Without the HTTP client or the session the completion runs at once, inside this call, with
    // code 1. Callers must be ready for an answer before the call returns; the other three
    // requests behave the same way.
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string());
        return;
    }
    base::Url url = base::Url::FromPath(kPathSaveAddress);
    url.AddParam({"id", id, true});
    url.AddParam({"receiverName", receiverName, true});
    url.AddParam({"receiverPhoneNum", receiverPhoneNum, true});
    url.AddParam({"receiverAddressArea", receiverAddressArea, true});
    url.AddParam({"receiverAddressDetail", receiverAddressDetail, true});
    // Only the code is passed on; the reply's body is ignored, and failures carry no text here.
    auto reply = [done = std::move(done)](int code, Json::Value&) {
        if (done) done(code, std::string());
    };
    PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

void TreasureBoxService::QueryLastestAddress(AddressCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string(), nullptr);
        return;
    }
    auto reply = [done = std::move(done)](int code, Json::Value& value) {
        // Nothing is read from the reply when nobody is waiting for it.
        if (!done) return;
        if (code != 0) {
            done(code, std::string(), nullptr);
            return;
        }
        const Json::Value& body = Member(value, "body");
        // Made for every reply with code 0, without checking that an address came back, so the
        // receiver has to look at the fields and not at the pointer.
        auto* winner = new winnerInfo;
        winner->receiverName = Text(body, "receiverName");
        winner->receiverPhoneNum = Text(body, "receiverPhoneNum");
        winner->receiverAddressArea = Text(body, "receiverAddressArea");
        winner->receiverAddressDetail = Text(body, "receiverAddressDetail");
        done(0, std::string(), winner);
        // Gives up this function's own reference, and only after the completion has returned.
        // Releasing earlier could destroy the record while the receiver reads it.
        winner->Release();
    };
    PostToPlatform(http_, session_, base::Url::FromPath(kPathLastAddress), alive_.Token(), std::move(reply));
}

void TreasureBoxService::QueryTreasureBoxLotteryResult(LotteryResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string(), std::string(), nullptr);
        return;
    }
    auto reply = [done = std::move(done)](int code, Json::Value& value) {
        if (!done) return;
        if (code != 0) {
            done(code, FailureMessage(code, value), std::string(), nullptr);
            return;
        }
        const Json::Value& body = Member(value, "body");
        const Json::Value& prize = Member(body, "prize");
        // As with the address, code 0 gives a record even when the reply names no prize. The
        // receiver must judge by the fields.
        auto* info = new prizeInfo;
        info->id = Text(prize, "id");
        info->prizeName = Text(prize, "prizeName");
        info->picUrl = Text(prize, "picUrl");
        info->prizeType = Int(prize, "prizeType");
        info->remark = Text(prize, "remark");
        info->bonusPoint = Int(prize, "bonusPoint");
        info->blessingCardType = Int(prize, "blessingCardType");
        // The statement id comes from the body itself, while the record's fields come from the
        // "prize" object inside it.
        done(0, std::string(), Text(body, "winningStatementId"), info);
        info->Release();
    };
    PostToPlatform(http_, session_, base::Url::FromPath(kPathLotteryResult), alive_.Token(), std::move(reply));
}

void TreasureBoxService::QueryUserLotteryInfo(LotteryInfoCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string(), false, false, 0);
        return;
    }
    base::Url url = base::Url::FromPath(kPathLotteryInfo);
    url.AddParam({"lotteryType", "1", true});
    auto reply = [done = std::move(done)](int code, Json::Value& value) {
        if (!done) return;
        if (code != 0) {
            // Both flags are false on failure, so a receiver that looks only at them treats a
            // failed request like a closed lottery.
            done(code, FailureMessage(code, value), false, false, 0);
            return;
        }
        const Json::Value& body = Member(value, "body");
        const bool open = Int(body, "lotteryStatus") == 1;
        // Both marks must be 1. With attend 1 and userIdentityAttend 0 the user is not eligible,
        // even when the lottery is open.
        const bool eligible = Int(body, "attend") == 1 && Int(body, "userIdentityAttend") == 1;
        done(0, std::string(), open, eligible, Int(body, "holidayType"));
    };
    PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

// Zeroing the id makes a second call do nothing. The timer service does not call the completion of
// a killed timer, so the state does not move to TreasureBox_CountDownOver; callers set the state
// they want.
void TreasureBoxService::KillCountDown() {
    if (timerId_ != 0 && timer_) timer_->KillTimer(timerId_);
    timerId_ = 0;
}

void TreasureBoxService::StopTreasureBox() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The id is cleared only by KillCountDown, so it is still set after a count-down has run out
    // by itself. The call then goes on, the kill finds no such timer, and the test below leaves
    // TreasureBox_CountDownOver in place.
    if (timerId_ == 0) return;
    KillCountDown();
    if (state_ == TreasureBox_NotOpen || state_ == TreasureBox_CountDown) SetTreasureBoxState(TreasureBox_NotOpen);
}

void TreasureBoxService::RefreshUserLotteryInfo() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    QueryUserLotteryInfo([this](int code, std::string, bool open, bool eligible, int holidayType) {
        OnLotteryInfo(code, open, eligible, holidayType);
    });
}

// Decides what a reply means for the current state. A failure, a closed lottery or an ineligible
// user changes nothing, and a count-down that is already running goes on.
void TreasureBoxService::OnLotteryInfo(int code, bool open, bool eligible, int holidayType) {
    if (code != 0 || !open || !eligible) return;
    // The count-down is not run twice; the final 0 is repeated, so a window that subscribed late
    // also learns that the box can be opened. This uses the holidayType of the new reply.
    if (state_ == TreasureBox_CountDownOver) {
        CountDownEvent.Fire(0, holidayType);
        return;
    }
    // Refreshing during a count-down stops here, which keeps a single timer running and does not
    // set the viewer back to 300.
    if (state_ != TreasureBox_NotOpen || timer_ == nullptr) return;
    // Set before the start event, so handlers that ask for the state already see
    // TreasureBox_CountDown.
    SetTreasureBoxState(TreasureBox_CountDown);
    ticks_ = 0;
    CountDownStartEvent.Fire(kCountDownSeconds - ticks_, holidayType);
    // The timer service holds the two functions below, so they carry a token and check it before
    // they touch any member through this.
    auto alive = alive_.Token();
    timerId_ = timer_->SetTimer(
        kTickMs, kCountDownSeconds,
        [this, alive, holidayType](uint64_t) {
            if (!alive.IsValid()) return;
            ++ticks_;
            // The first tick makes ticks_ 1 and reports 299; the 300th reports 0 while the state
            // is still TreasureBox_CountDown. The holidayType stays the one from the reply that
            // started the count-down.
            CountDownEvent.Fire(kCountDownSeconds - ticks_, holidayType);
        },
        [this, alive, holidayType] {
            if (!alive.IsValid()) return;
            // Runs straight after the 300th tick, so listeners get 0 twice. Only at the second one
            // does GetTreasureBoxState return TreasureBox_CountDownOver, because the state changes
            // before the event.
            SetTreasureBoxState(TreasureBox_CountDownOver);
            CountDownEvent.Fire(0, holidayType);
        });
}

// A new day closes the box from any state, even after a finished count-down. The timer is killed
// first, so no later tick or completion changes the state again. No event is fired; the next
// RefreshUserLotteryInfo can start a new count-down.
void TreasureBoxService::OnDayChanged() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    KillCountDown();
    SetTreasureBoxState(TreasureBox_NotOpen);
}
