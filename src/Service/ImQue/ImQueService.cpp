// The ask-wall service: question lists, the wall's switches and answers, and the automatic on-wall notice.
#include "Service/ImQue/ImQueService.h"

#include <json/value.h>

#include <cstdlib>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RoomSenders.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/EndpointUrl.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImSender.h"
#include "Service/ImQue/ImQueInfo.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

// Sends the ask wall's requests to the platform and applies the IM notice that changes a room's
// automatic mode. Both list requests run through GetList, which builds the entries, hands them out
// and releases them; the other operations run through Post, which passes on only a result code.
// Both give PostToPlatform a token of alive_, so a late reply can tell that the service is gone.
// Load has to run first, because it fetches the modules used here and registers Handle for IM
// messages. Handle works apart from the requests: it checks the sender through FromStaff, updates
// the current room and then fires the event.
constexpr const char* kPathOnWallList = "/learn/app/clientapi/live/askwall/onWallList.do";
constexpr const char* kPathAskList = "/learn/app/clientapi/live/askwall/list.do";
constexpr const char* kPathAuto = "/learn/app/clientapi/live/askwall/auto.do";
constexpr const char* kPathManual = "/learn/app/clientapi/live/askwall/manual.do";
constexpr const char* kPathOnWall = "/learn/app/clientapi/live/askwall/onWall.do";
constexpr const char* kPathReply = "/learn/app/clientapi/live/askwall/reply.do";
constexpr const char* kFirstPage = "1";
constexpr const char* kPageSize = "500";
constexpr const char* kAutoOnWallAction = "4120";
constexpr const char* kTagWall = "askwall";
constexpr const char* kLogAutoOnWall = "auto on wall. room:%s enable:%d";
constexpr const char* kLogNotStaff = "auto on wall from a non-staff sender ignored. room:%s sender:%s";

using ReplyRead::Int;
using ReplyRead::Member;
using ReplyRead::Text;

// Reads a 64-bit number that may arrive as a JSON number or as text; null, booleans, arrays and
// objects give 0.
int64_t Int64(const Json::Value& object, const char* key) {
    const Json::Value& value = Member(object, key);
    if (value.isInt64()) return value.asInt64();
    if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
    // strtoll stops at the first character that is no digit: "12ab" gives 12, and a text that does
    // not start with a number gives 0.
    if (value.isString()) return std::strtoll(value.asCString(), nullptr, 10);
    if (value.isDouble()) {
        const double number = value.asDouble();
        // Converting a double beyond the int64_t range is undefined in C++, so the bounds stay
        // just inside it (about 9.22e18). 1500.75 becomes 1500; a larger magnitude or NaN gives 0.
        return number > -9.2e18 && number < 9.2e18 ? static_cast<int64_t>(number) : 0;
    }
    return 0;
}

// The two lists fill different fields: an on-wall entry gets its answer and times and keeps status
// false, a full-list entry gets its status and keeps the answer empty. The caller owns the one
// reference of the new record.
ImQueInfo* ReadQuestion(const Json::Value& item, bool onWall) {
    auto* info = new ImQueInfo;
    info->askId = Text(item, "askId");
    info->askContent = Text(item, "askContent");
    info->userId = Text(item, "userId");
    info->userName = Text(item, "userName");
    info->createTime = Int64(item, "createTime");
    if (onWall) {
        info->replyContent = Text(item, "replyContent");
        info->replyUserId = Text(item, "replyUserId");
        info->replyUserName = Text(item, "replyUserName");
        info->replyTime = Int64(item, "replyTime");
        info->upTime = Int64(item, "upTime");
    } else {
        info->status = Int(item, "status") != 0;
    }
    return info;
}

}  // namespace

void ImQueService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
    im_ = Get<Im::IImService>();
    chat_ = Get<IChatRoom>();
    config_ = Get<IConfig>();
    // Registering comes last, so that a message reaching Handle finds the chat, session and config
    // pointers already set.
    if (im_) im_->AddCustomElemHandler(this);
}

void ImQueService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (im_) im_->RemoveCustomElemHandler(this);
}

void ImQueService::GetOnWallList(const std::string& roomId, QueListCallback done) {
    GetList(kPathOnWallList, true, roomId, std::move(done));
}

void ImQueService::GetAskList(const std::string& roomId, QueListCallback done) {
    GetList(kPathAskList, false, roomId, std::move(done));
}

// `onWall` has to match `path`, since it decides which fields ReadQuestion takes from each entry.
void ImQueService::GetList(const char* path, bool onWall, const std::string& roomId, QueListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // A list nobody receives is not requested at all. Post differs: it sends without a completion
    // too, because its requests change something on the platform.
    if (!done) return;
    const base::Url url = EndpointUrl(path, {{"roomId", roomId}, {"curPage", kFirstPage}, {"numPerPage", kPageSize}});
    // The lambda copies `done` and does not move it, because the last line needs it again when the
    // request cannot be posted.
    auto reply = [onWall, done](int code, Json::Value& value) {
        std::vector<ImQueInfo*> list;
        if (code == 0) {
            const Json::Value& items = Member(Member(value, "body"), "viewArr");
            // isArray is tested before size(), which for an object would count its members; a
            // viewArr of another type therefore gives an empty list.
            for (Json::ArrayIndex i = 0; items.isArray() && i < items.size(); ++i) {
                list.push_back(ReadQuestion(items[i], onWall));
            }
        }
        // A failed request is answered too, with its code and an empty list.
        done(code, std::string(), list);
        // Drops the reference each entry was made with. It has to follow the call of `done`, which
        // works on these same pointers.
        for (ImQueInfo* info : list) info->Release();
    };
    // When posting fails, the completion runs with code 1 before this method returns, so callers
    // must be ready for an answer during their own call.
    if (!PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply))) done(1, std::string(), {});
}

void ImQueService::Post(const base::Url& url, ResultCallback done) {
    auto reply = [done](int code, Json::Value&) {
        if (done) done(code, std::string());
    };
    if (!PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply)) && done) done(1, std::string());
}

void ImQueService::SetAutoOnWall(const std::string& roomId, bool enable, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The mode travels in the path, not in a parameter: true posts to auto.do, false to manual.do.
    Post(EndpointUrl(enable ? kPathAuto : kPathManual, {{"roomId", roomId}}), std::move(done));
}

void ImQueService::PutOnWall(const std::string& roomId, const std::string& askId, const std::string& dataSource,
                             const std::string& liveKind, const std::string& fullPathCN, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    Post(EndpointUrl(kPathOnWall, {{"roomId", roomId},
                                   {"askId", askId},
                                   {"dataSource", dataSource},
                                   {"liveKind", liveKind},
                                   {"fullPathCN", fullPathCN}}),
         std::move(done));
}

void ImQueService::ReplyAsk(const std::string& roomId, const std::string& askId, const std::string& content,
                            const std::string& dataSource, const std::string& liveKind, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    Post(EndpointUrl(kPathReply, {{"roomId", roomId},
                                  {"askId", askId},
                                  {"content", content},
                                  {"dataSource", dataSource},
                                  {"liveKind", liveKind}}),
         std::move(done));
}

bool ImQueService::FromStaff(const Im::TxCustomMsg& msg, bool outgoing, const std::string& roomId) const {
    // A server sender is accepted for whichever room the notice names, before the current room is
    // looked at.
    if (Im::IsServerSender(msg, outgoing, config_ ? config_->GlobalStore() : nullptr)) return true;
    const ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    // Staff can be checked only against the room that is open: with room "15" current, a staff
    // member's notice for room "12" is refused.
    if (room == nullptr || room->roomId != roomId) return false;
    const std::string own = session_ ? session_->GetUserInfo().userId : std::string();
    return IsRoomStaff(*room, Im::MemberOf(msg, outgoing), own);
}

bool ImQueService::Handle(const Json::Value&, const Im::TxCustomMsg& msg, bool outgoing) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // False is returned only for other actions. A refused notice counts as handled as well and
    // returns true below.
    if (msg.userAction != kAutoOnWallAction) return false;
    const Json::Value& enableValue = Member(msg.actionParamValue, "enable");
    // Only a JSON boolean can switch the mode on; a missing value, the number 1 or the text "true"
    // reads as off.
    const bool enable = enableValue.isBool() ? enableValue.asBool() : false;
    const std::string& roomId = msg.RoomId;
    if (!FromStaff(msg, outgoing, roomId)) {
        VKLOG_WARN(kTagWall, kLogNotStaff, roomId.c_str(), msg.rawSender.c_str());
        return true;
    }
    VKLOG_INFO(kTagWall, kLogAutoOnWall, roomId.c_str(), enable ? 1 : 0);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    // The room record changes before the event fires, so a listener that reads it sees the new
    // mode. A notice for a room that is not current leaves the record alone but still fires.
    if (room != nullptr && room->roomId == roomId) room->autoOnWallStatus = enable;
    OnAutoOnWallChanged.Fire(roomId, enable);
    return true;
}
