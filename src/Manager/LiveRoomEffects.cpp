// Paid effects of a viewer: the effect list with the balance, the purchase of a chosen effect followed by the effect
// message to the room, and the recharge offer when the balance is too low.
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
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

// The work runs as chains of asynchronous answers that depend on the current room and the main
// window. UseEffect asks for the balance, then for the effects, and fills an EffectListWnd whose
// two callbacks lead on to OnEffectChosen or OnEffectRecharge. The manager can be gone before an
// answer comes, so the callbacks first test an alive token taken before the request. The two
// queries of UseEffect also compare the room id. The main window pointer is read afresh in the
// answers instead of being captured, because the window may close in between.
constexpr const char* kTag = "LiveRoom";

constexpr int kToastMs = 1500;
constexpr int kOneEffect = 1;
constexpr const char* kChargeName = "H5ChargeCenter";
constexpr const char* kTextPlaying = "正在制造气氛";
constexpr const char* kTextSent = "已发送至观众处";
constexpr const char* kTextRecharge = "米粒不足，是否去充值？";

constexpr const char* kLogUseEffect = "UseEffect room:%s";
constexpr const char* kLogEffectChosen = "OnEffectChosen room:%s effect:%s";

win::HWND HwndOf(IRoomView* wnd) { return wnd ? wnd->GetHwnd() : nullptr; }

}  // namespace

// Needs a current room and both services, otherwise it returns silently. A blocking live quiz or
// an effect still playing ends the call before anything is asked of the platform.
void LiveRoomManager::UseEffect() {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room) return;
    VKLOG_INFO(kTag, kLogUseEffect, room->roomId.c_str());
    if (!svc_.chatRoom || !svc_.gift) return;
    if (m_pMainWnd && m_pMainWnd->CheckLiveAnswerBlocking(room, "气氛", m_pMainWnd->GetHwnd())) return;
    if (m_pMainWnd && m_pMainWnd->Effects().IsEffectPlaying()) {
        PopupTip::Show(kTextPlaying, PopupTip::kNormal, kToastMs, m_pMainWnd->GetHwnd());
        return;
    }
    // The room id is copied instead of the room pointer, since the room may be left or replaced
    // before the balance arrives.
    svc_.chatRoom->QueryAccountBalance([this, alive = alive_.Token(), roomId = room->roomId](int code, std::string text,
                                                                                             int balanceFen, int) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(m_pMainWnd));
            return;
        }
        const ChatRoomDetail* now = CurRoom();
        // An answer for a room that was left or changed meanwhile is dropped without a tip, so no
        // list opens over the wrong room.
        if (!now || now->roomId != roomId || !svc_.gift) return;
        svc_.gift->QueryEffectList(roomId, [this, alive, roomId, balanceFen](int code, std::string text,
                                                                             const std::vector<EffectUnit*>& effects) {
            if (!alive.IsValid()) return;
            const ChatRoomDetail* current = CurRoom();
            if (!current || current->roomId != roomId) return;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(m_pMainWnd));
                return;
            }
            if (!m_pMainWnd) return;
            auto* list = GetOrCreateBox<EffectListWnd>(svc_.wndManager, m_pMainWnd->GetLiveRoomMaster());
            if (!list) return;
            list->SetUseCallback([this, alive](EffectUnit* effect) {
                if (alive.IsValid()) OnEffectChosen(effect);
            });
            list->SetInsufficientCallback([this, alive] {
                if (alive.IsValid()) OnEffectRecharge();
            });
            // The balance from the first query comes here together with the effects from the
            // second, so the list gets both in one call. Its callbacks are already set by then.
            list->SetData(effects, balanceFen, m_pMainWnd->GetHostWnd());
        });
    });
}

void LiveRoomManager::OnEffectChosen(EffectUnit* effect) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !effect || !svc_.gift) return;
    VKLOG_INFO(kTag, kLogEffectChosen, room->roomId.c_str(), effect->code.c_str());
    // The purchase is answered later and the callback keeps only a raw pointer, so the effect
    // needs a reference of its own until then.
    effect->AddRef();
    svc_.gift->UseEffect(
        room->roomId, effect->code, kOneEffect,
        [this, alive = alive_.Token(), roomId = room->roomId, effect](int code, const std::string& text) {
            if (alive.IsValid()) {
                const win::HWND owner = HwndOf(m_pMainWnd);
                if (code != 0) {
                    PopupTip::Show(text, PopupTip::kWarning, kToastMs, owner);
                } else if (svc_.gift) {
                    // Every member's client plays it from this message: only a bought effect goes.
                    svc_.gift->SendEffectMsg(roomId, effect);
                    PopupTip::Show(kTextSent, PopupTip::kNormal, kToastMs, owner);
                }
            }
            // Outside the alive test on purpose: the reference taken before the purchase must be
            // given back on success, on failure and when the manager is gone. It touches only the
            // effect.
            effect->Release();
        });
}

void LiveRoomManager::OnEffectRecharge() {
    thread_.Check();
    if (!svc_.chatRoom) return;
    const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
    // Any answer but 1 counts as a refusal, and no recharge address is asked for.
    if (MyMsgBox::Show(owner, base::Utf8ToWide(kTextRecharge), L"", 1) != 1) return;
    svc_.chatRoom->QueryRechargeUrl([this, alive = alive_.Token()](int code, std::string text, std::string address) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(m_pMainWnd));
            return;
        }
        if (!svc_.wndManager) return;
        // The one recharge page of the room: a second recharge loads its address in the open page.
        if (auto* page = IWndManager::GetOrCreate<ChargeRiceWnd>(svc_.wndManager, HwndOf(m_pMainWnd), kChargeName))
            page->LoadPayPage(address);
    });
}
