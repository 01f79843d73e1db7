// Red packets of the presenter and the assistants: the red-packet window with its balance, paid from the account
// balance through the chat-room service or on the platform's H5 pay page, the recharge page, and the animation and
// chat line of a sent red packet. Money stays integer fen throughout.
#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomCommerce.h"
#include "Manager/Room/RoomServices.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Im/IImService.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/QBAppContext.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/PopupTip.h"
#include "UI/RedPacketofZFBWnd.h"
#include "UI/SendRedPacketWnd.h"
#include "UI/View/IRoomView.h"
#include "UI/cef/WebPageHosts.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

constexpr const char* kTag = "send_red_packet";

constexpr int kToastMs = 1500;
constexpr const char* kChargeName = "H5ChargeCenter";
constexpr const char* kPayPageName = "zfb";
constexpr const char* kPayPagePath = "/qbPay/pcindex.html";
constexpr const char* kPayPageTitle = "Quibra红包";
constexpr const char* kClientType = "4";
constexpr const char* kHttpsPrefix = "https://";
constexpr int kSituationRedPacket = 4;

constexpr const char* kLabelAssistant = "助教";
constexpr const char* kLabelPresenter = "主播";
constexpr const char* kTextRedPacket = "给大家发红包啦";
constexpr const char* kTextNoRechargeUrl = "网络异常，请稍后重试";

constexpr const char* kLogNotInRoom = "not in room";
constexpr const char* kLogNoAnchor = "anchor not onlive";
constexpr const char* kLogRoomChanged = "room changed during user input";
constexpr const char* kLogNoWindow = "the red-packet window could not be made";
// Its four values are the answer code, the delay in milliseconds, the number of the coming retry
// and the limit. With a limit of 3, the first failure logs "1 of 3".
constexpr const char* kLogBalanceRetry = "balance query failed (%d): again in %d ms (%d of %d)";
constexpr const char* kLogBalanceGaveUp = "balance query failed (%d) %d times: no balance shown";
constexpr const char* kLogNoPayPage = "no pay page for environment \"%s\": the red packet is not paid";
constexpr const char* kLogSend = "red packet of room %s: %d x %d fen, from the balance: %d";

// A missing view gives a null owner, so the callers can pass the result straight to a window or
// tip without checking the view first.
win::HWND HwndOf(IRoomView* view) { return view ? view->GetHwnd() : nullptr; }

}  // namespace

std::string RoomCommerce::RedPacketPayPageUrl(const ConfigStore* global, const std::string& sid,
                                              const std::string& roomId, int amount, int count) {
    const std::string base = WebPageBase(global);
    // The page takes the session id from its query: it goes to a platform host over TLS or not at all.
    if (base.rfind(kHttpsPrefix, 0) != 0) return std::string();
    base::Url url(base + kPayPagePath);
    // Amount and count travel as plain decimal text. An amount of 500 and a count of 10 become
    // rpMoney 500 and rpCount 10, with no conversion from fen.
    const std::pair<const char*, std::string> params[] = {
        {"sid", sid},
        {"roomId", roomId},
        {"rpMoney", std::to_string(amount)},
        {"rpCount", std::to_string(count)},
        {"clientType", kClientType},
        {"title", kPayPageTitle},
    };
    for (const auto& [key, value] : params) url.AddParam(base::UrlParam(key, value, true));
    return url.ToString();
}

// Opens at most one window at a time: a second call while m_pRedPacketWnd is set does nothing. The
// conditions are checked before the window is made, so a refused call leaves no window behind.
void RoomCommerce::OpenSendRedPacketWnd() {
    thread_.Check();
    if (m_pRedPacketWnd) return;
    ChatRoomDetail* room = host_.CurRoom();
    if (!room) {
        VKLOG_INFO(kTag, "%s", kLogNotInRoom);
        return;
    }
    if (host_.LiveAnchorId(*room).empty()) {
        VKLOG_INFO(kTag, "%s", kLogNoAnchor);
        return;
    }
    IWndManager* wnds = host_.Services().wndManager;
    if (!wnds) return;
    IRoomView* view = host_.View();
    if (view && view->CheckLiveAnswerBlocking(room, "发红包", view->GetHwnd())) return;
    SendRedPacketWnd* wnd = IWndManager::GetOrCreate<SendRedPacketWnd>(wnds, HwndOf(view));
    if (!wnd) {
        VKLOG_ERROR(kTag, "%s", kLogNoWindow);
        return;
    }
    // Must be set before the balance is asked for at the end, because the balance answer is
    // dropped while this pointer is null.
    m_pRedPacketWnd = wnd;
    // The window's handlers can run after this object is gone. Each one tests this token before it
    // touches a member.
    const base::WeakToken::Ref alive = alive_.Token();
    // Comparing with the captured window keeps a late destruction of an earlier window from
    // clearing the pointer to its successor. Stopping the balance chain here also kills a retry
    // that is still waiting.
    wnd->destroyHandlers += [this, alive, wnd] {
        if (!alive.IsValid() || m_pRedPacketWnd != wnd) return;
        m_pRedPacketWnd = nullptr;
        StopRedPacketBalance();
    };
    wnd->SetTopUpCallback([this, alive] {
        if (alive.IsValid()) OpenChargeCenter();
    });
    wnd->SetRefreshCallback([this, alive] {
        if (alive.IsValid()) RefreshRedPacketBalance();
    });
    // The room id is copied at opening time, so that OnRedPacketConfirmed can tell whether the
    // user is still in the room the red packet was meant for.
    wnd->Show([this, alive, roomId = room->roomId](int count, int amount, bool fromBalance) {
        if (alive.IsValid()) OnRedPacketConfirmed(roomId, count, amount, fromBalance);
    });
    RefreshRedPacketBalance();
}

// Takes count before amount, as the window reports them, while SendRedPacket and
// OpenRedPacketPayPage take amount before count. All are plain ints, so the compiler does not
// notice a swap.
void RoomCommerce::OnRedPacketConfirmed(const std::string& roomId, int count, int amount, bool fromBalance) {
    thread_.Check();
    if (m_pRedPacketWnd) m_pRedPacketWnd->Close();
    // The room is looked up again because it may have changed while the window was open. Nothing
    // is paid unless the id still matches the one captured at opening.
    const ChatRoomDetail* room = host_.CurRoom();
    IChatRoom* chatRoom = host_.Services().chatRoom;
    if (!room || room->roomId != roomId || !chatRoom) {
        VKLOG_INFO(kTag, "%s", kLogRoomChanged);
        return;
    }
    VKLOG_INFO(kTag, kLogSend, roomId.c_str(), count, amount, fromBalance);
    const base::WeakToken::Ref alive = alive_.Token();
    // The pay page reports success through the callback, so both ways of paying end in
    // OnRedPacketSent and show the same animation and chat line.
    if (!fromBalance) {
        OpenRedPacketPayPage(roomId, amount, count, [this, alive] {
            if (alive.IsValid()) OnRedPacketSent();
        });
        return;
    }
    chatRoom->SendRedPacket(roomId, amount, count, [this, alive](int code, std::string text, std::string) {
        if (!alive.IsValid()) return;
        // A refused payment shows the service's own text and stops here: no animation plays and no
        // chat line is sent.
        if (code != 0) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(host_.View()));
            return;
        }
        OnRedPacketSent();
    });
}

// ---- The balance shown in the window ----

void RoomCommerce::RefreshRedPacketBalance() {
    thread_.Check();
    // Ends the running chain first, so that two chains cannot both write a balance. The new query
    // then carries the generation that this call has just raised.
    StopRedPacketBalance();
    const ChatRoomDetail* room = host_.CurRoom();
    // Without a room the id is empty, and QueryRedPacketBalance returns at once because there is
    // no current room.
    QueryRedPacketBalance(m_balanceGeneration, room ? room->roomId : std::string(), 0);
}

// Cancels in two ways: killing the timer stops a waiting retry, and raising the generation voids
// an answer still under way. A query sent at generation 4 finds 5 on its return and is dropped.
void RoomCommerce::StopRedPacketBalance() {
    ++m_balanceGeneration;
    ITimer* timer = host_.Services().timer;
    if (m_balanceRetryTimer != 0 && timer) timer->KillTimer(m_balanceRetryTimer);
    m_balanceRetryTimer = 0;
}

// One step of the chain: ask, show the balance on success, or set a timer that calls this method
// again with retries one higher. The generation stays the same along the whole chain.
void RoomCommerce::QueryRedPacketBalance(uint64_t generation, const std::string& roomId, int retries) {
    const ChatRoomDetail* current = host_.CurRoom();
    IChatRoom* chatRoom = host_.Services().chatRoom;
    if (!chatRoom || !current || current->roomId != roomId) return;
    chatRoom->QueryAccountBalance([this, alive = alive_.Token(), generation, roomId, retries](int code, std::string,
                                                                                              int balanceFen, int) {
        // A window closed (or opened anew), a refresh asked meanwhile, or a room left ends this chain.
        if (!alive.IsValid() || generation != m_balanceGeneration || !m_pRedPacketWnd) return;
        if (code == 0) return m_pRedPacketWnd->SetBalance(balanceFen);
        const ChatRoomDetail* room = host_.CurRoom();
        const RoomServices& svc = host_.Services();
        if (!room || room->roomId != roomId || !svc.timer) return;
        ConfigStore* settings = svc.config ? svc.config->GlobalStore() : nullptr;
        // Limit and delay are read anew at each failure. A limit of 0 or less means that the first
        // failure already ends the chain.
        const int limit =
            settings ? settings->GetInt(kBalanceRetryLimitKey, kDefaultBalanceRetryLimit) : kDefaultBalanceRetryLimit;
        int delayMs = settings ? settings->GetInt(kBalanceRetryDelayKey, kDefaultBalanceRetryDelayMs)
                               : kDefaultBalanceRetryDelayMs;
        // A negative delay falls back to the default, while 0 is kept as configured.
        if (delayMs < 0) delayMs = kDefaultBalanceRetryDelayMs;
        // With a limit of 3, the queries run with retries 0, 1, 2 and 3. The failure of the last
        // one gives up and logs 4 tries.
        if (retries >= limit) {
            VKLOG_WARN(kTag, kLogBalanceGaveUp, code, retries + 1);
            return;
        }
        VKLOG_INFO(kTag, kLogBalanceRetry, code, delayMs, retries + 1, limit);
        m_balanceRetryTimer = svc.timer->SetOnceTimer(delayMs, [this, alive, generation, roomId, retries](uint64_t) {
            if (!alive.IsValid() || generation != m_balanceGeneration) return;
            // The one-shot timer has fired, so its id is cleared before the next query; otherwise
            // StopRedPacketBalance would kill an id that is no longer its own.
            m_balanceRetryTimer = 0;
            QueryRedPacketBalance(generation, roomId, retries + 1);
        });
    });
}

// ---- Pay pages ----

void RoomCommerce::OpenChargeCenter() {
    thread_.Check();
    const RoomServices& svc = host_.Services();
    if (!svc.wndManager || !svc.chatRoom) return;
    const win::HWND owner = HwndOf(host_.View());
    if (!IWndManager::GetOrCreate<ChargeRiceWnd>(svc.wndManager, owner, kChargeName)) return;
    // The window is made before the address is known. The answer looks it up again by name instead
    // of keeping the pointer, since the user may have closed it meanwhile.
    svc.chatRoom->QueryRechargeUrl([this, alive = alive_.Token()](int code, std::string, std::string address) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            PopupTip::Show(kTextNoRechargeUrl, PopupTip::kWarning, kToastMs, nullptr);
            return;
        }
        IWndManager* wnds = host_.Services().wndManager;
        WndGroup* group = wnds ? wnds->FindGroup(IWndManager::KeyOf<ChargeRiceWnd>()) : nullptr;
        if (auto* wnd = dynamic_cast<ChargeRiceWnd*>(group ? group->Find(kChargeName) : nullptr))
            wnd->LoadPayPage(address);
    });
}

// On the early returns done is neither stored nor called, so the caller hears nothing when no page
// opens.
void RoomCommerce::OpenRedPacketPayPage(const std::string& roomId, int amount, int count, std::function<void()> done) {
    thread_.Check();
    const RoomServices& svc = host_.Services();
    if (!svc.wndManager) return;
    ConfigStore* global = svc.config ? svc.config->GlobalStore() : nullptr;
    auto* context = svc.userSession ? dynamic_cast<QBAppContext*>(svc.userSession->GetAppContext(1)) : nullptr;
    const std::string address =
        RedPacketPayPageUrl(global, context ? context->GetSid() : std::string(), roomId, amount, count);
    if (address.empty()) {
        // The log names the environment and leaves out the address parts, so the session id does
        // not reach the log.
        const std::string env = global ? global->Find("server.quibra.env", "") : std::string();
        VKLOG_ERROR(kTag, kLogNoPayPage, env.c_str());
        PopupTip::Show(kTextNoRechargeUrl, PopupTip::kWarning, kToastMs, HwndOf(host_.View()));
        return;
    }
    auto* wnd = IWndManager::GetOrCreate<RedPacketofZFBWnd>(svc.wndManager, HwndOf(host_.View()), kPayPageName);
    if (!wnd) return;
    // Registered before the address is opened, so the page cannot report a payment while nobody is
    // listening.
    wnd->AddCallback(std::move(done));
    wnd->OpenUrl(address);
}

// ---- A sent red packet ----

void RoomCommerce::OnRedPacketSent() {
    thread_.Check();
    if (IRoomView* view = host_.View()) view->Effects().PlayRedPacketAnimation();
    SendRedPacketNotice();
}

void RoomCommerce::SendRedPacketNotice() {
    const ChatRoomDetail* room = host_.CurRoom();
    Im::IImService* im = host_.Services().im;
    if (!room || !im) return;
    // An identity other than Member_RoomAdmin gets the presenter's label.
    const char* label = room->identity == Member_RoomAdmin ? kLabelAssistant : kLabelPresenter;
    Im::ImMsg* line = MakeChatRoomTextMsg(kSituationRedPacket, host_.SelfId(), label, room->roomId, kTextRedPacket);
    im->SendMsg(line->GetConversation(), line, nullptr);
    // Gives up this method's reference after the last use of line, which must not be touched from
    // here on.
    line->Release();
}
