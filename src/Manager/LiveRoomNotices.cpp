// Room notices carried into the main window (chat lines, gifts, member and room mutes, counters), and the frame path
// that hands every video frame to the one window showing it.
#include <cinttypes>
#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Gift/Gift.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemGift.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/MainSettingWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogFrame = "OnVideoDataIncoming full:0x%p index:%d,userid:%s,type:%d,w:%d,h:%d,src_type:%d";
constexpr const char* kLogNoGift = "OnGiftReceived: a gift notice of room %s from %s without a gift is dropped";
constexpr const char* kLogBadGiftCount = "OnGiftReceived: a gift notice of room %s from %s with count %d is dropped";
constexpr const char* kLogNoCounters = "OnRoomCounters: a counters notice without a room record is dropped";
constexpr const char* kLogBadMsg = "OnImMessages: message %zu of %zu has no conversation and is not shown";

constexpr const char* kGiftPrefix = "赠送主播";

constexpr int kSituationGift = 5;
constexpr int kFrameKindCamera = 1;  // the seat kind of a camera frame; every other source is a share seat (4)
constexpr int kFrameKindShare = 4;
constexpr int kBytesPerPixel = 4;

}  // namespace

// ---- Chat, gifts, mutes and counters ----

void LiveRoomManager::OnImMessages(std::vector<Im::ImMsg*>& msgs) {
    const ChatRoomDetail* room = CurRoom();
    if (!room || !m_pMainWnd) return;
    const std::string roomId = room->roomId;
    for (size_t i = 0; i < msgs.size(); ++i) {
        Im::ImMsg* msg = msgs[i];
        Im::Conversation* conversation = msg ? msg->GetConversation() : nullptr;
        if (!conversation) {
            VKLOG_WARN(kTag, kLogBadMsg, i, msgs.size());
            continue;
        }
        if (conversation->GetId() == roomId) m_pMainWnd->AppendChatMessage(msg);
    }
}

void LiveRoomManager::OnGiftReceived(std::string roomId, std::string senderId, std::string senderName, Gift* gift,
                                     int count) {
    if (!gift) {
        VKLOG_WARN(kTag, kLogNoGift, roomId.c_str(), senderId.c_str());
        return;
    }
    if (count <= 0) {
        VKLOG_WARN(kTag, kLogBadGiftCount, roomId.c_str(), senderId.c_str(), count);
        return;
    }
    if (!m_pMainWnd) return;
    auto* msg = new Im::ImMsg;
    msg->SetId(NewGuidStringDashed());
    msg->SetSender(senderId);
    msg->SetSenderName(senderName);
    auto* conversation = new Im::ConvChatRoom(roomId);
    msg->SetConversation(conversation);
    conversation->Release();
    auto* content = new Im::MsgContent;
    content->SetSituation(kSituationGift);
    content->AppendItem(std::make_unique<Im::ItemText>(kGiftPrefix + gift->GetName() + "  ", false));
    content->AppendItem(std::make_unique<Im::ItemGift>(gift->GetId(), gift->GetName(), gift->GetPrice(), count));
    content->AppendItem(std::make_unique<Im::ItemText>("*" + std::to_string(count)));
    msg->SetContent(content);
    content->Release();
    m_pMainWnd->AppendGiftMessage(msg);
    msg->Release();
}

void LiveRoomManager::OnUserMuted(std::string roomId, std::string userId, std::string /*name*/) {
    ChatRoomDetail* room = CurRoom();
    if (!room || room->roomId != roomId) return;
    if (m_pMainWnd) m_pMainWnd->SetMemberStateInList(userId, 1);
    if (!userId.empty() && userId == SelfId()) room->isMute = true;
}

void LiveRoomManager::OnRoomMuted(std::string roomId, bool mute) {
    ChatRoomDetail* room = CurRoom();
    if (!room || room->roomId != roomId) return;
    room->globalMute = mute;
    if (m_pMainWnd) m_pMainWnd->SetMuteAllState(mute);
}

void LiveRoomManager::OnRoomCounters(ChatRoomDetail* room) {
    if (!room) {
        VKLOG_WARN(kTag, "%s", kLogNoCounters);
        return;
    }
    if (!m_pMainWnd) return;
    m_pMainWnd->SetMemberCount(std::to_string(room->nowPerson));
    m_pMainWnd->SetGiftCount(std::to_string(room->giftCount));
    m_pMainWnd->SetLikeCount(std::to_string(room->upCount));
}

// ---- Video frames ----

void LiveRoomManager::OnVideoDataIncoming(USR_FRAMEVIDEO* record) {
    const NS_VelkanliveSdk::VideoFrame* frame = record ? record->frame : nullptr;
    if (!frame) return;
    if (m_pSettingWnd) {
        m_pSettingWnd->DrawPreviewFrame(*frame);
        return;
    }
    if (m_pPreviewDlg && svc_.userSession && record->userId == svc_.userSession->GetUserInfo().userId) {
        m_pPreviewDlg->DrawPreviewFrame(*frame);
        return;
    }
    // The views draw 32-bit pixels of the frame's size; a frame that holds fewer goes nowhere.
    if (!frame->data || frame->width <= 0 || frame->height <= 0 ||
        int64_t{frame->size} < int64_t{frame->width} * frame->height * kBytesPerPixel)
        return;
    const int kind = frame->sourceKind == NS_VelkanliveSdk::FRAME_SOURCE_CAMERA ? kFrameKindCamera : kFrameKindShare;
    bool hidden = false;
    const int index = FindSeatForFrame(record->userId, kind, frame->width, frame->height, hidden);
    FullScreenViewerWnd* full = IWndManager::Find<FullScreenViewerWnd>(svc_.wndManager);
    if (m_pMainWnd && m_pMainWnd->IsVideoFrameLogOn()) {
        VKLOG_INFO(kTag, kLogFrame, static_cast<void*>(full), index, record->userId.c_str(), kind, frame->width,
                   frame->height, frame->sourceKind);
    }
    if (full) {
        full->DrawFrame(index, frame->width, frame->height, frame->data);
    } else if (m_pMainWnd) {
        m_pMainWnd->DrawVideoFrame(index, frame->width, frame->height, frame->data);
    }
}
