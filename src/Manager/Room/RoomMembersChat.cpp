// The one door through which the room window's chat input sends: the room's mute rules, the host's role suffix,
// paid questions through the gift service (with the recharge offer when the balance is short), the mirror of
// announcements to the platform's upload in the edition that has it, and the IM send.
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomMembers.h"
#include "Manager/Room/RoomServices.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Gift/IGift.h"
#include "Service/Im/ChatSituation.h"
#include "Service/Im/Conversation.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImItem.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/TextConv.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kToastMs = 1500;
// The question answer with this code leads to the recharge offer; other failure codes only show
// the service's reply as a toast.
constexpr int kCodeBalanceShort = 20002;

constexpr const char* kChargeName = "H5ChargeCenter";
constexpr const wchar_t* kTextSelfMuted = L"您已被禁言";
constexpr const wchar_t* kTextRoomMuted = L"直播室已被禁言";
constexpr const wchar_t* kTextQuestionNotSent = L"提问消息发送失败";
constexpr const wchar_t* kTextAskRecharge = L"余额不足，是否充值米粒？";
constexpr const wchar_t* kTitleNotice = L"提示";
constexpr const char* kTextNetwork = "网络异常，请稍后重试";
constexpr const char* kSuffixAnchor = "（主播）";
constexpr const char* kSuffixAssistant = "（助教）";
constexpr const char* kLogNames = "%s  %s";

// The concatenated texts of the content's text items, in order.
std::string TextOf(const Im::MsgContent* content) {
    std::string text;
    // Missing content counts as no text, so the caller can pass the result of GetContent
    // unchecked.
    if (!content) return text;
    for (int i = 0; i < content->GetItemCount(); ++i) {
        const Im::ImItem* item = content->GetItem(i);
        // The type is tested before the cast because only a kText item is an ItemText. Other kinds
        // are skipped without a separator: the items "Hi", a picture, "all" give "Hiall".
        if (item && item->GetType() == Im::ImItem::kText) text += static_cast<const Im::ItemText*>(item)->GetText();
    }
    return text;
}

}  // namespace

const wchar_t* RoomMembers::MuteRefusal(const ChatRoomDetail& room, const std::string& selfId) {
    if (room.identity == Member_Viewer) {
        // The viewer's own mute is tested first, so a viewer who is muted in a room that is muted
        // too gets the personal text.
        if (room.isMute) return kTextSelfMuted;
        if (room.globalMute) return kTextRoomMuted;
        return nullptr;
    }
    // The live anchor and the assistants may always write.
    const std::string& live = room.liveAnchor.userId;
    // Under a room mute, the anchor role alone is not enough: the user must be the one who is
    // live. With live anchor "a1", user "a1" may write and anchor "a2" is refused; when no live
    // anchor is recorded, the anchor role is refused as well.
    if (room.identity == Member_Anchor && room.globalMute && (live.empty() || live != selfId)) return kTextRoomMuted;
    return nullptr;
}

// The order matters: the mute rules come first, so a refused message is neither renamed, charged,
// uploaded nor sent. After the renaming, a message takes one of two ways out, the paid question or
// the plain IM send.
void RoomMembers::SendMsg(Im::Conversation* conversation, Im::ImMsg* msg) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // The session is required here because both the renaming below and SendPaidQuestion use it
    // without a test of their own.
    if (!room || !msg || !host_.Services().userSession) return;
    const std::string self = host_.SelfId();
    if (const wchar_t* refusal = MuteRefusal(*room, self)) {
        MyMsgBox::Show(nullptr, refusal, L"", 0);
        return;
    }
    // An empty own id must not count as the live anchor, since it would equal an equally empty
    // anchor id.
    const bool liveSelf = room->identity == Member_Anchor && !self.empty() && self == host_.LiveAnchorId(*room);
    if (liveSelf || room->identity == Member_RoomAdmin) {
        // The suffix goes on only while the sender name still equals the session's user name. "Li"
        // becomes "Li（主播）" for the live anchor; if the same message comes through again, its name
        // no longer matches and gets no second suffix.
        const std::string own = host_.Services().userSession->GetPersonInfo().userName;
        VKLOG_INFO(kTag, kLogNames, base::Utf8ToAnsi(msg->GetSenderName()).c_str(), base::Utf8ToAnsi(own).c_str());
        // A name of its own (an alias) keeps no suffix.
        if (msg->GetSenderName() == own) msg->SetSenderName(own + (liveSelf ? kSuffixAnchor : kSuffixAssistant));
    }
    Im::MsgContent* content = msg->GetContent();
    const int situation = content ? content->GetSituation() : Im::kSituationNone;
    // A question leaves here because its chat line may go out only after the gift service has
    // accepted it; falling through would send it at once, and again later.
    if (situation == Im::kSituationQuestion) return SendPaidQuestion(conversation, msg, *room);
    // The upload is a side copy: its answer is ignored and the IM send below does not wait for it.
    if (situation == Im::kSituationAnchorNotice && host_.IsFerrand() && host_.Services().chatRoom) {
        host_.Services().chatRoom->BankUpload(room->roomId, TextOf(content), [](int, std::string) {});
    }
    if (host_.Services().im) host_.Services().im->SendMsg(conversation, msg, nullptr);
}

void RoomMembers::SendPaidQuestion(Im::Conversation* conversation, Im::ImMsg* msg, const ChatRoomDetail& room) {
    if (!host_.Services().gift || !conversation || !host_.Services().im) return;
    // The question chain holds both until its last step.
    conversation->AddRef();
    msg->AddRef();
    // The filtered text goes to the gift service only; the chat line is later sent from the
    // message itself.
    const std::string text = host_.Services().im->FilterSensitiveWords(msg->GetContent());
    const std::string path = host_.View() ? host_.View()->List().GetCurrentRoomListText() : std::string();
    host_.Services().gift->AskQuestion(
        conversation->GetId(), msg->GetSenderName(), host_.Services().userSession->GetUserInfo().appId, text,
        std::to_string(room.dataSource), std::to_string(room.liveKind), path,
        [this, alive = alive_.Token(), conversation, msg](int code, std::string reply) {
            // The chat line follows only an accepted question, and only while this object lives.
            // The token is tested before host_ is touched, as the answer may come after the object
            // is gone.
            if (code == 0 && alive.IsValid() && host_.Services().im) {
                host_.Services().im->SendMsg(conversation, msg, [this, alive](int sent, std::string) {
                    // At this point the question is already accepted, so a failed chat line is
                    // only reported; the question is not asked again.
                    if (sent == 0 || !alive.IsValid()) return;
                    MyMsgBox::Show(host_.View() ? host_.View()->GetDialogOwner() : nullptr, kTextQuestionNotSent, L"",
                                   0);
                });
            }
            // These releases pair with the two AddRef calls above and stand before every return,
            // so the references are given back on success, on failure and when the object is gone.
            // They must stay after the send, which still uses both.
            conversation->Release();
            msg->Release();
            if (code == 0 || !alive.IsValid()) return;
            if (code == kCodeBalanceShort) return OfferRecharge();
            // An empty reply shows nothing, so such a failure passes silently for the user.
            if (!reply.empty()) PopupTip::Show(reply, PopupTip::kWarning, kToastMs, nullptr);
        });
}

void RoomMembers::OfferRecharge() {
    // The token is taken before the box opens, because this object may go away while the box waits
    // for the user. Any answer but 1 ends the offer without asking for the page.
    const base::WeakToken::Ref alive = alive_.Token();
    if (MyMsgBox::Show(host_.View() ? host_.View()->GetHwnd() : nullptr, kTextAskRecharge, kTitleNotice, 1) != 1)
        return;
    if (!alive.IsValid() || !host_.Services().chatRoom) return;
    host_.Services().chatRoom->QueryRechargeUrl([this, alive](int code, std::string, std::string url) {
        if (!alive.IsValid()) return;
        // A failed query and a missing window manager end in the same network toast, as neither
        // leaves a page to show.
        if (code != 0 || !host_.Services().wndManager) {
            PopupTip::Show(std::string(kTextNetwork), PopupTip::kWarning, kToastMs, nullptr);
            return;
        }
        auto* charge = IWndManager::GetOrCreate<ChargeRiceWnd>(
            host_.Services().wndManager, host_.View() ? host_.View()->GetHwnd() : nullptr, kChargeName);
        if (charge) charge->LoadPayPage(url);
    });
}
