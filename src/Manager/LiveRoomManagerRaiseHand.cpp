// Hand raising: the presenter's or an assistant's switch that lets viewers raise a hand, with its room notice and
// chat line.
#include <string>

#include "Manager/LiveRoomManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "UI/MainWnd.h"
#include "UI/PopupTip.h"

namespace {

// Both public methods check the room and then hand over to SwitchRaiseHand, which asks the
// platform and, on success, notifies the room, completes the caller and writes the chat line, in
// that order. A refused switch sends neither notice nor chat line.
constexpr int kTipWarning = 1;
constexpr int kTipMs = 1500;
// The chat line's situation: a notice written by the room's staff.
constexpr int kSituationStaffNotice = 16;

constexpr const char* kTextNobodyLive = "当前无人直播，禁止开启举手";
constexpr const char* kTextSpeechStage = "小组发言阶段，不能进行举手操作";
constexpr const char* kLineOpened = "开启举手";
constexpr const char* kLineClosed = "关闭举手";

}  // namespace

// An identity not listed counts as a viewer. The name goes into the chat line beside the sender's
// id.
const char* LiveRoomManager::RoleName(int identity) {
    switch (identity) {
        case Member_Anchor:
            return "主播";
        case Member_Manager:
            return "管理员";
        case Member_RoomAdmin:
            return "助教";
        default:
            return "观众";
    }
}

// Opening needs somebody live and is refused in the speech stage; each refusal answers 1 after a
// tip, while a missing room answers 1 silently.
void LiveRoomManager::OpenRaiseHand(ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !m_pChatRoom) return Complete(done, 1, "");
    if (LiveAnchorId(*room).empty()) {
        PopupTip::Show(std::string(kTextNobodyLive), kTipWarning, kTipMs, nullptr);
        return Complete(done, 1, "");
    }
    if (room->discussStatus == Discuss_Speech) {
        PopupTip::Show(std::string(kTextSpeechStage), kTipWarning, kTipMs, nullptr);
        return Complete(done, 1, "");
    }
    SwitchRaiseHand(true, room->roomId, room->identity, std::move(done));
}

// Has none of the stage checks of opening, so raised hands can be switched off even after the
// presenter has left.
void LiveRoomManager::CloseRaiseHand(ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !m_pChatRoom) return Complete(done, 1, "");
    SwitchRaiseHand(false, room->roomId, room->identity, std::move(done));
}

// Both callers have tested m_pChatRoom, which is used here without a test.
void LiveRoomManager::SwitchRaiseHand(bool open, const std::string& roomId, int identity, ResultCallback done) {
    // Room id and identity are copied, because the user may have left or changed rooms by the time
    // the platform answers.
    auto switched = [this, alive = alive_.Token(), open, roomId, identity, done](int code, std::string text) {
        if (!alive.IsValid()) return Complete(done, code, text);
        if (code != 0) {
            // Only an opening tells the user why the platform refused.
            if (open && !text.empty()) {
                PopupTip::Show(text, kTipWarning, kTipMs, m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr);
            }
            return Complete(done, code, text);
        }
        if (m_pChatRoom) m_pChatRoom->SendRaiseHandSwitchMsg(roomId, Type_ViewerApply, open);
        Complete(done, 0, "");
        // Tested again because done is the caller's code and may have ended the manager.
        if (!alive.IsValid() || !m_pImService) return;
        Im::ImMsg* line = MakeChatRoomTextMsg(kSituationStaffNotice, SelfId(), RoleName(identity), roomId,
                                              open ? kLineOpened : kLineClosed);
        m_pImService->SendMsg(line->GetConversation(), line, nullptr);
        // Gives up this method's own hold on the message, which must come after SendMsg has used
        // it.
        line->Release();
    };
    if (open) {
        m_pChatRoom->OpenRaiseHand(roomId, std::move(switched));
    } else {
        m_pChatRoom->CloseRaiseHand(roomId, std::move(switched));
    }
}
