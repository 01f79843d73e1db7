// Paid effects of a viewer: the effect list with the balance, the purchase of a chosen effect followed by the effect
// message to the room, the recharge offer when the balance is too low, and the effects the room's messages play.
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomCommerce.h"
#include "Manager/Room/RoomServices.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Gift/EffectUnit.h"
#include "Service/Gift/IGift.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/EffectListWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/TextConv.h"

namespace {

constexpr const char* kTag = "LiveRoom";

constexpr int kToastMs = 1500;
constexpr int kOneEffect = 1;
constexpr const char* kChargeName = "H5ChargeCenter";
constexpr const char* kTextPlaying = "正在制造气氛";
constexpr const char* kTextSent = "已发送至观众处";
constexpr const char* kTextRecharge = "米粒不足，是否去充值？";

constexpr const char* kLogUseEffect = "UseEffect room:%s";
constexpr const char* kLogEffectChosen = "OnEffectChosen room:%s effect:%s";

// A completion may run after the view is gone; a null view then gives a toast without an owner
// window instead of a null dereference.
win::HWND HwndOf(IRoomView* view) { return view ? view->GetHwnd() : nullptr; }

}  // namespace

// Three steps run in a row: the balance, the effect list, then the window that gets both through
// SetData. Each answer looks up the room, the view and the services again and goes on only while
// the room asked about is still current, so a late answer opens no window in another room.
void RoomCommerce::UseEffect() {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    VKLOG_INFO(kTag, kLogUseEffect, room->roomId.c_str());
    const RoomServices& svc = host_.Services();
    if (!svc.chatRoom || !svc.gift) return;
    IRoomView* view = host_.View();
    if (view && view->CheckLiveAnswerBlocking(room, "气氛", view->GetHwnd())) return;
    // Refused before any query is sent. Without a view this check and the one above are skipped,
    // and the missing view ends the flow only when the window is due.
    if (view && view->Effects().IsEffectPlaying()) {
        PopupTip::Show(kTextPlaying, PopupTip::kNormal, kToastMs, view->GetHwnd());
        return;
    }
    // The room id is copied into the completion, because the room object behind `room` may be
    // replaced before the answer comes.
    svc.chatRoom->QueryAccountBalance(
        [this, alive = alive_.Token(), roomId = room->roomId](int code, std::string text, int balanceFen, int) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(host_.View()));
                return;
            }
            const ChatRoomDetail* now = host_.CurRoom();
            if (!now || now->roomId != roomId || !host_.Services().gift) return;
            host_.Services().gift->QueryEffectList(
                roomId,
                [this, alive, roomId, balanceFen](int code, std::string text, const std::vector<EffectUnit*>& effects) {
                    if (!alive.IsValid()) return;
                    const ChatRoomDetail* current = host_.CurRoom();
                    if (!current || current->roomId != roomId) return;
                    // Here the room check comes first, so a failed list query of a room already
                    // left stays silent, while a failed balance query above is shown in either
                    // case.
                    if (code != 0) {
                        PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(host_.View()));
                        return;
                    }
                    IRoomView* view = host_.View();
                    if (!view) return;
                    auto* list = GetOrCreateBox<EffectListWnd>(host_.Services().wndManager, view->GetLiveRoomMaster());
                    if (!list) return;
                    // Both callbacks are set before SetData fills the list, so no effect can be
                    // chosen without a handler. Each tests the token, since the window is not
                    // owned by this object.
                    list->SetUseCallback([this, alive](EffectUnit* effect) {
                        if (alive.IsValid()) OnEffectChosen(effect);
                    });
                    list->SetInsufficientCallback([this, alive] {
                        if (alive.IsValid()) OnEffectRecharge();
                    });
                    // The balance is the amount read before the list was asked for; it is not read
                    // again here.
                    list->SetData(effects, balanceFen, view->GetHostWnd());
                });
        });
}

void RoomCommerce::OnEffectChosen(EffectUnit* effect) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    IGift* gift = host_.Services().gift;
    if (!room || !effect || !gift) return;
    VKLOG_INFO(kTag, kLogEffectChosen, room->roomId.c_str(), effect->code.c_str());
    // The completion below still needs the effect for SendEffectMsg after this call has returned,
    // so it holds its own reference.
    effect->AddRef();
    // The message goes to the room the effect was bought in, by the captured id, and not to
    // whichever room is current when the purchase answers.
    gift->UseEffect(room->roomId, effect->code, kOneEffect,
                    [this, alive = alive_.Token(), roomId = room->roomId, effect](int code, const std::string& text) {
                        if (alive.IsValid()) {
                            const win::HWND owner = HwndOf(host_.View());
                            if (code != 0) {
                                PopupTip::Show(text, PopupTip::kWarning, kToastMs, owner);
                            } else if (IGift* gift = host_.Services().gift) {
                                // Every member's client plays it from this message: only a bought effect goes.
                                gift->SendEffectMsg(roomId, effect);
                                PopupTip::Show(kTextSent, PopupTip::kNormal, kToastMs, owner);
                            }
                        }
                        // Outside the token test on purpose: the reference taken before the
                        // purchase must also be given back when this object has ended or the
                        // purchase failed.
                        effect->Release();
                    });
}

void RoomCommerce::OnEffectRecharge() {
    thread_.Check();
    IChatRoom* chatRoom = host_.Services().chatRoom;
    if (!chatRoom) return;
    IRoomView* view = host_.View();
    const win::HWND owner = view ? view->GetDialogOwner() : nullptr;
    // Only the answer 1 goes on; any other result ends here, before an address is requested.
    if (MyMsgBox::Show(owner, base::Utf8ToWide(kTextRecharge), L"", 1) != 1) return;
    chatRoom->QueryRechargeUrl([this, alive = alive_.Token()](int code, std::string text, std::string address) {
        if (!alive.IsValid()) return;
        // No room is compared here, since the recharge address is asked for without a room id and
        // stays usable after a change of room.
        if (code != 0) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(host_.View()));
            return;
        }
        IWndManager* wnds = host_.Services().wndManager;
        if (!wnds) return;
        // The one recharge page of the room: a second recharge loads its address in the open page.
        if (auto* page = IWndManager::GetOrCreate<ChargeRiceWnd>(wnds, HwndOf(host_.View()), kChargeName))
            page->LoadPayPage(address);
    });
}

// ---- Effects other members bought ----

void RoomCommerce::OnGiftEffect(const std::string& /*code*/, const std::string& effectCode) {
    thread_.Check();
    // A message that arrives after the room was left, or while there is no view, is dropped and
    // not kept for later. The effect code alone selects what is played.
    if (!host_.CurRoom() || !host_.View()) return;
    host_.View()->Effects().PlayEffect(effectCode);
}
