// Two viewer-facing commercial features of a room: the treasure box (its count-down icon, opening it and the prize
// boxes, with the postal address of a goods prize) and the paid room (the trial bar, the leave at the trial's end and
// the payment in points that enters the room again).
#include <string>
#include <utility>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomCommerce.h"
#include "Manager/Room/RoomServices.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "UI/GiftPrizeBoxes.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "win/Window.h"

namespace {

constexpr const char* kTag = "LiveRoom";

constexpr int kToastMs = 1500;
constexpr int kTrialRetryMs = 1000;
// The next three constants share the value 1 but belong to different things: the trial box's
// answer, the goods box's answer and the room's pay state. They are not interchangeable.
constexpr int kPayAction = 1;
constexpr int kWantGoods = 1;
constexpr int kPaying = 1;
constexpr int kPaid = 2;
constexpr int kUnpaid = 0;
constexpr int kPrizeGoods = 1;
constexpr int kPrizePoints = 2;
constexpr int kPrizeComing = 4;
constexpr int kPrizeCard = 5;
constexpr int kPrizeCard2 = 7;
// Keeps the two card prizes apart in the one card box: card type 3 is shown as 3 for kPrizeCard
// and as 103 for kPrizeCard2.
constexpr int kCard2Offset = 100;

constexpr const char* kTextNetwork = "网络异常";
constexpr const char* kTextComing = "敬请期待活动";
constexpr const char* kTextFewPoints = "积分不够，去学习一下赚取积分";
constexpr const char* kTextPayFailed = "网络问题，支付失败";
constexpr const char* kTextPaid = "已支付，知识即财富";

constexpr const char* kLogOpenGoldBox = "OpenGoldBox state:%d";
constexpr const char* kLogGoldBoxResult = "OpenGoldBox result:%d prize type:%d";
constexpr const char* kLogPay = "PayLiveRoom room:%s fee:%d points:%d";
constexpr const char* kLogPaid = "PayLiveRoom room:%s paid code:%d";
constexpr const char* kLogTrialPaid = "trial payment room:%s code:%d";
constexpr const char* kLogTrialEnded = "OnPayTrialEnded room:%s pausing:%d";

win::HWND HwndOf(IRoomView* view) { return view ? view->GetHwnd() : nullptr; }

}  // namespace

// ---- Treasure box ----

void RoomCommerce::OnTreasureBoxEvent(int seconds, int boxType) {
    thread_.Check();
    // Stored even when there is no view, because the points prize box is given this type later in
    // OnGoldBoxResult.
    m_goldBoxType = boxType;
    IRoomView* view = host_.View();
    if (!view) return;
    view->Toolbar().SetGoldBoxImage(boxType);
    view->Toolbar().SetGoldBoxCountdown(seconds);
}

void RoomCommerce::ResetGoldBoxType() {
    thread_.Check();
    m_goldBoxType = 0;
}

// Either asks for the lottery result, when the count-down is over, or shows the box that says it
// is too early. Both paths report through done, with 0 also for the closed "too early" box.
void RoomCommerce::OpenGoldBox(ResultCallback done) {
    thread_.Check();
    const RoomServices& svc = host_.Services();
    // A missing service counts as not open, so the branch that uses svc.treasureBox is entered
    // only when the service exists.
    const int state = svc.treasureBox ? svc.treasureBox->GetTreasureBoxState() : TreasureBox_NotOpen;
    VKLOG_INFO(kTag, kLogOpenGoldBox, state);
    if (state == TreasureBox_CountDownOver) {
        svc.treasureBox->QueryTreasureBoxLotteryResult([this, alive = alive_.Token(), done](int code, std::string text,
                                                                                            std::string statementId,
                                                                                            prizeInfo* prize) {
            // The caller still gets its completion when this object is gone, but no view or member
            // is touched.
            if (!alive.IsValid()) return Complete(done, code, "");
            OnGoldBoxResult(code, text, statementId, prize, done);
        });
        return;
    }
    // Not to be opened yet: the box says so, and the caller hears when the user closed it.
    IRoomView* view = host_.View();
    toolkit::SWindow* master = view ? view->GetLiveRoomMaster() : nullptr;
    auto* box = GetOrCreateBox<GiftMsgBoxOpenGoldBox>(svc.wndManager, master);
    if (!box) return Complete(done, 1, "");
    box->Show([done](int, const std::string&) { Complete(done, 0, ""); });
}

// Sorts the answer by sign. A positive code shows the general network text, a negative one shows
// the service's text, and 0 goes on to the prize. In all three cases done runs once.
void RoomCommerce::OnGoldBoxResult(int code, const std::string& text, const std::string& statementId, prizeInfo* prize,
                                   const ResultCallback& done) {
    // A missing prize becomes type 0, which matches no case below and ends in the "nothing
    // received" box.
    const int type = prize ? prize->prizeType : 0;
    VKLOG_INFO(kTag, kLogGoldBoxResult, code, type);
    const win::HWND owner = HwndOf(host_.View());
    if (code > 0) {
        PopupTip::Show(kTextNetwork, PopupTip::kWarning, kToastMs, owner);
        return Complete(done, code, "");
    }
    if (code < 0) {
        PopupTip::Show(text, PopupTip::kWarning, kToastMs, owner);
        // Below -1 the box is gone for good.
        if (IRoomView* view = host_.View(); code < -1 && view) view->Toolbar().ShowGoldBox(false);
        return Complete(done, code, "");
    }
    if (IRoomView* view = host_.View()) view->Toolbar().ShowGoldBox(false);
    // Kept before the completion runs: it may end the caller's interest, not the prize.
    const std::string prizeName = prize ? prize->prizeName : std::string();
    // Copies are taken of the remaining prize fields too, so nothing after the completion reads
    // through the prize pointer.
    const std::string picUrl = prize ? prize->picUrl : std::string();
    const int bonusPoint = prize ? prize->bonusPoint : 0;
    const int cardType = prize ? prize->blessingCardType : 0;
    Complete(done, 0, "");
    // View and window manager are fetched again after the completion, since the caller's code may
    // have changed what the host returns.
    IRoomView* view = host_.View();
    IWndManager* wnds = host_.Services().wndManager;
    toolkit::SWindow* master = view ? view->GetLiveRoomMaster() : nullptr;
    switch (type) {
        case kPrizeGoods:
            ShowGoodsPrize(statementId, prizeName, picUrl);
            break;
        case kPrizePoints:
            if (auto* box = GetOrCreateBox<GiftReceiveScore>(wnds, master)) box->Show(bonusPoint, m_goldBoxType);
            break;
        case kPrizeCard:
        case kPrizeCard2:
            if (auto* box = GetOrCreateBox<GiftBlessingCardWnd>(wnds, master))
                box->Show(type == kPrizeCard2 ? cardType + kCard2Offset : cardType);
            break;
        case kPrizeComing:
            MyMsgBox::Show(view ? view->GetDialogOwner() : nullptr, base::Utf8ToWide(kTextComing), L"", 0);
            break;
        default:
            if (auto* box = GetOrCreateBox<GiftMsgBoxReceiveNothing>(wnds, master)) box->Show();
            break;
    }
}

// Runs in steps: fetch the picture, show the goods box, and on acceptance look up the last address
// and open the address form. Each step checks the token again, because the user or the network may
// take long between them.
void RoomCommerce::ShowGoodsPrize(const std::string& statementId, const std::string& prizeName,
                                  const std::string& picUrl) {
    // The texts are captured by value, as the box is shown after this method has returned when a
    // download is needed.
    auto showGoods = [this, alive = alive_.Token(), statementId, prizeName](const std::string& picture) {
        if (!alive.IsValid()) return;
        IRoomView* view = host_.View();
        toolkit::SWindow* master = view ? view->GetLiveRoomMaster() : nullptr;
        auto* goods = GetOrCreateBox<GiftReceiveGoods>(host_.Services().wndManager, master);
        if (!goods) return;
        goods->Show(prizeName, picture, [this, alive, statementId](int result, const std::string&) {
            if (!alive.IsValid()) return;
            const RoomServices& svc = host_.Services();
            // Declining here does not drop the prize without a word: a second box about adding the
            // address later is shown instead.
            if (result != kWantGoods) {
                IRoomView* view = host_.View();
                toolkit::SWindow* parent = view ? view->GetLiveRoomMaster() : nullptr;
                if (auto* later = GetOrCreateBox<GiftMsgBoxAddAddressLater>(svc.wndManager, parent))
                    later->ShowWithCallback(nullptr);
                return;
            }
            if (!svc.treasureBox) return;
            // The answer code is ignored, so the address form opens with whatever address was
            // delivered.
            svc.treasureBox->QueryLastestAddress([this, alive, statementId](int, std::string, winnerInfo* address) {
                if (alive.IsValid()) ShowAddressForm(statementId, address);
            });
        });
    };
    IServerFile* userFiles = host_.Services().userFiles;
    // The picture is optional. Without a file service, or after a failed download, the goods box
    // is shown with an empty picture path.
    if (!userFiles) return showGoods(std::string());
    userFiles->DownloadFile(
        base::Url(picUrl),
        [showGoods](int code, std::string, SvrFile* file) {
            showGoods(code == 0 && file ? file->GetLocalPath() : std::string());
        },
        nullptr);
}

// ---- Paid room ----

void RoomCommerce::PayLiveRoom() {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    IChatRoom* chatRoom = host_.Services().chatRoom;
    if (!room || !chatRoom) return;
    VKLOG_INFO(kTag, kLogPay, room->roomId.c_str(), room->payFee, room->luckyPoint);
    const win::HWND owner = HwndOf(host_.View());
    // Equal is enough: 50 points pay a fee of 50, while 49 show the tip and leave the room through
    // PauseRoom.
    if (room->luckyPoint < room->payFee) {
        PopupTip::Show(kTextFewPoints, PopupTip::kWarning, kToastMs, owner);
        host_.PauseRoom([](int, const std::string&) {}, Pause_Normal);
        return;
    }
    // Marked as paying before the request goes out. The answer moves the state to kPaid or back to
    // kUnpaid, provided the user is still in that room.
    room->payState = kPaying;
    chatRoom->PayLuckyPoint(room->roomId,
                            [this, alive = alive_.Token(), roomId = room->roomId](int code, const std::string&) {
                                VKLOG_INFO(kTag, kLogPaid, roomId.c_str(), code);
                                if (!alive.IsValid()) return;
                                // The room is asked again: the answer may come after it was left.
                                ChatRoomDetail* now = host_.CurRoom();
                                // A different current room is treated like none, so a late answer
                                // cannot change the pay state of a room it does not belong to.
                                if (now && now->roomId != roomId) now = nullptr;
                                const win::HWND owner = HwndOf(host_.View());
                                // A failure is shown even after the room was left; a success
                                // without the room ends silently below.
                                if (code != 0) {
                                    if (now) now->payState = kUnpaid;
                                    PopupTip::Show(kTextPayFailed, PopupTip::kWarning, kToastMs, owner);
                                    return;
                                }
                                if (!now) return;
                                if (IRoomView* view = host_.View()) view->Toolbar().ShowTrialBar(false);
                                now->payState = kPaid;
                                PopupTip::Show(kTextPaid, PopupTip::kNormal, kToastMs, owner);
                            });
}

void RoomCommerce::OnPayTrialInfo(int freeMinutes, int price) {
    thread_.Check();
    if (IRoomView* view = host_.View()) view->Toolbar().SetTrialInfo(freeMinutes, price);
}

// Leaves the room and then offers the payment. It may be entered from outside or from its own
// retry timer, and each entry starts by clearing the waiting timer.
void RoomCommerce::OnPayTrialEnded() {
    thread_.Check();
    ITimer* timer = host_.Services().timer;
    // Without this, a second call during the wait would leave the earlier timer running and the
    // trial's end would be handled twice.
    if (m_trialRetryTimer != 0 && timer) timer->KillTimer(m_trialRetryTimer);
    m_trialRetryTimer = 0;
    const ChatRoomDetail* room = host_.CurRoom();
    // Without a room (also once a leave that was running is over) there is no trial to end.
    if (!room) return;
    VKLOG_INFO(kTag, kLogTrialEnded, room->roomId.c_str(), host_.IsPausing());
    // A second leave is not started while one is running. The method calls itself again after 1000
    // ms until the leave is over or the room is gone.
    if (host_.IsPausing()) {
        if (!timer) return;
        m_trialRetryTimer = timer->SetOnceTimer(kTrialRetryMs, [this, alive = alive_.Token()](uint64_t) {
            if (!alive.IsValid()) return;
            m_trialRetryTimer = 0;
            OnPayTrialEnded();
        });
        return;
    }
    // Room id, fee and points are copied now, because after the leave the room record can no
    // longer be relied on for the offer.
    const std::string roomId = room->roomId;
    const int fee = room->payFee;
    const int points = room->luckyPoint;
    host_.PauseRoom(
        [this, alive = alive_.Token(), roomId, fee, points](int, const std::string&) {
            if (alive.IsValid()) OfferTrialPayment(roomId, fee, points);
        },
        Pause_Normal);
}

// Works on the values saved before the leave, as the user is outside the room by now. A successful
// payment enters the room again by its id.
void RoomCommerce::OfferTrialPayment(const std::string& roomId, int fee, int points) {
    IRoomView* view = host_.View();
    toolkit::SWindow* master = view ? view->GetLiveRoomMaster() : nullptr;
    auto* box = GetOrCreateBox<GiftMsgBoxTrialFinish>(host_.Services().wndManager, master);
    if (!box) return;
    // The handle is captured instead of the box pointer: a handle can still be tested with
    // IsWindow after the box has gone, a pointer cannot.
    const win::HWND boxHwnd = box->GetHwnd();
    box->Show(fee, [this, alive = alive_.Token(), roomId, fee, points, boxHwnd](int result, const std::string&) {
        if (!alive.IsValid() || result != kPayAction) return;
        // Compares the points as they stood at the trial's end, so too few points are refused
        // without asking the service.
        if (points < fee) {
            PopupTip::Show(kTextFewPoints, PopupTip::kNormal, kToastMs, boxHwnd);
            return;
        }
        IChatRoom* chatRoom = host_.Services().chatRoom;
        if (!chatRoom) return;
        chatRoom->PayLuckyPoint(roomId, [this, alive, roomId, boxHwnd](int code, const std::string& text) {
            VKLOG_INFO(kTag, kLogTrialPaid, roomId.c_str(), code);
            if (!alive.IsValid()) return;
            if (code != 0) {
                // The box has closed itself by now; the tip then stands alone.
                const win::HWND owner = win::IsWindow(boxHwnd) ? boxHwnd : nullptr;
                // The service's text wins; the general payment text fills in when that text is
                // empty.
                PopupTip::Show(text.empty() ? std::string(kTextPayFailed) : text, PopupTip::kWarning, kToastMs, owner);
                return;
            }
            if (IRoomView* view = host_.View()) view->List().EnterRoomById(roomId);
        });
    });
}
