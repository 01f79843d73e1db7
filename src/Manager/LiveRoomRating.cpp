// The viewer's rating of a live class: the modal rating dialog offered when a room that still waits for the user's
// rating is left, the comment's sensitive words masked, and the rating saved on the platform. A failed save makes
// the rating due again, silently.
#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/RateDialog.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogRateShown = "rate dialog open, room:%s";
constexpr const char* kLogRateRefused = "rate dialog already open";
constexpr const char* kLogRateSaved = "rating save room:%s code:%d";
// The time a viewer must have spent in a room before leaving it offers the rating (ms).
constexpr uint64_t kRatingAfterMs = 60000;
constexpr int kIdentityAssistant = 4;
// Sensitive-word lists of a comment.
constexpr int kFilterGeneral = 1;
constexpr int kFilterSchool = 2;

// Holds one reference to a room record for as long as it lives.
struct RoomRef {
    explicit RoomRef(ChatRoomDetail* r) : room(r) { room->AddRef(); }
    ~RoomRef() { room->Release(); }
    RoomRef(const RoomRef&) = delete;
    RoomRef& operator=(const RoomRef&) = delete;
    ChatRoomDetail* room;
};

}  // namespace

bool LiveRoomManager::IsRatingOwed(const ChatRoomDetail& room) const {
    return room.needRating && room.identity != kIdentityAssistant && LiveAnchorId(room) != SelfId();
}

bool LiveRoomManager::IsRatingDue(const ChatRoomDetail& room) const {
    return IsRatingOwed(room) && win::NowMs() - room.parseTick > kRatingAfterMs;
}

void LiveRoomManager::ShowRateDialog(ChatRoomDetail* room) {
    thread_.Check();
    if (!room || !svc_.wndManager) return;
    if (svc_.wndManager->FindWnd(IWndManager::KeyOf<RateDialog>())) {
        VKLOG_INFO(kTag, "%s", kLogRateRefused);
        return;
    }
    RateDialog* dlg =
        IWndManager::GetOrCreate<RateDialog>(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr);
    if (!dlg) return;
    VKLOG_INFO(kTag, kLogRateShown, room->roomId.c_str());
    auto held = std::make_shared<RoomRef>(room);
    dlg->ShowModal([this, alive = alive_.Token(), held](int code, const std::string& rating, const std::string& comment,
                                                        bool anonymous) {
        if (code != RateDialog::kCommitted) return;  // closed: the rating stays due
        auto saving = std::make_shared<RoomRef>(held->room);
        ChatRoomDetail* r = saving->room;
        r->needRating = false;
        std::string filtered = comment;
        if (alive.IsValid() && svc_.im) {
            auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>(comment));
            content->SetFilterMode(r->isSchoolLive ? kFilterSchool : kFilterGeneral);
            filtered = svc_.im->FilterSensitiveWords(content);
            content->Release();
        }
        if (!alive.IsValid() || !svc_.chatRoom) {
            r->needRating = true;
            return;
        }
        svc_.chatRoom->SaveRating(r->roomId, rating, filtered, anonymous, [saving](int result, std::string) {
            VKLOG_INFO(kTag, kLogRateSaved, saving->room->roomId.c_str(), result);
            saving->room->needRating = result != 0;
        });
    });
}
