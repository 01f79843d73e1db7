// The kind of a line typed into the room's chat panel, from the room role and the panel's options.
#include "Manager/ChatLineKind.h"

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/Im/ChatSituation.h"

namespace {

const char kNoPresenter[] = "没有当前主播";
const char kNoLiveForQuestion[] = "当前无人直播，不能使用提问";

}  // namespace

// The role is tested before the options, so a viewer's `notice` and `presenterOnly` have no
// effect. A refusal returns with the situation still that of a viewer.
ChatLineKind DecideChatLineKind(const ChatRoomDetail& room, const std::string& selfId, const ChatLineOptions& options) {
    ChatLineKind kind;
    kind.situation = Im::kSituationViewer;
    const std::string& liveAnchor = room.liveAnchor.userId;
    // An empty id means that nobody is live; without the first test an empty `selfId` would match
    // it.
    const bool presenter = !liveAnchor.empty() && liveAnchor == selfId;
    // An anchor who is not the one live falls through to the last branch and writes like a viewer.
    if (room.identity == Member_Anchor && presenter) {
        kind.situation = options.notice ? Im::kSituationAnchorNotice : Im::kSituationAnchor;
    } else if (room.identity == Member_RoomAdmin) {
        // This option wins over `notice`: with both set the line is private, not an announcement.
        if (options.presenterOnly) {
            if (liveAnchor.empty()) {
                kind.refusal = kNoPresenter;
                return kind;
            }
            kind.situation = Im::kSituationAssistant;
            kind.toPresenter = true;
        } else {
            kind.situation = options.notice ? Im::kSituationAssistantNotice : Im::kSituationAssistant;
        }
    } else if (options.question) {
        if (liveAnchor.empty()) {
            kind.refusal = kNoLiveForQuestion;
            return kind;
        }
        kind.situation = Im::kSituationQuestion;
    }
    return kind;
}
