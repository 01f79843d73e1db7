// The chat-room service's screen, web-file and secret-room requests: the green-screen backgrounds, the enterprise's
// viewer limit, the courseware document and share streams shown in the room, the secret room's role check,
// heartbeat, lecturers and web files, and the deleted-room notice of the room status poller.
#include <json/value.h>

#include <memory>

#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/DataCheckRecret.h"
#include "Service/ChatRoom/EtsDocItem.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/ChatRoom/SLecturer.h"
#include "Service/Thread/ITrd.h"
#include "Util/Log.h"

namespace {

constexpr const char* kPathUseScreen = "/learn/app/clientapi/live/screen/useScreen.do";
constexpr const char* kPathScreenDownloaded = "/learn/app/clientapi/live/screen/downloadComplete.do";
constexpr const char* kPathEnterpriseLimit = "/learn/app/clientapi/live/checkViewerReachEnterpriseLimit.do";
constexpr const char* kPathOpenWebFile = "/learn/app/clientapi/live/webfile/open.do";
constexpr const char* kPathWebFilePageUp = "/learn/app/clientapi/live/webfile/pageUp.do";
constexpr const char* kPathCloseWebFile = "/learn/app/clientapi/live/webfile/close.do";
constexpr const char* kPathOpenFlow = "/learn/app/clientapi/live/webfile/flowOpen.do";
constexpr const char* kPathCloseFlow = "/learn/app/clientapi/live/webfile/flowClose.do";
constexpr const char* kPathCheckSecretRole = "/learn/app/clientapi/live/secret/checkSecretRole.do";
constexpr const char* kPathLecturers = "/learn/app/clientapi/live/secret/lecturerList.do";
constexpr const char* kPathAuthorizeLecturer = "/learn/app/clientapi/live/secret/authorizeLecturer.do";
constexpr const char* kPathSecretWebFiles = "/learn/app/clientapi/live/secret/webfile/fileList.do";
constexpr const char* kPathSecretHeartbeat = "/learn/app/clientapi/live/secret/heartbeat.do";

constexpr const char* kKeyCode = "code";
constexpr const char* kKeyMessage = "message";
constexpr const char* kKeyPass = "pass";
constexpr const char* kKeyData = "data";
constexpr const char* kKeySecretType = "secretType";
constexpr const char* kKeyAuthorizeStatus = "authorizeStatus";
constexpr const char* kKeyHeartbeatTime = "heartbeatTime";
constexpr const char* kKeyUserId = "userId";
constexpr const char* kKeyEnterpriseId = "enterpriseId";
constexpr const char* kKeyName = "name";
constexpr const char* kKeyStatus = "status";
constexpr const char* kKeyId = "id";
constexpr const char* kKeyFilename = "filename";
constexpr const char* kKeyUrl = "url";

constexpr const char* kTagRoomDeleted = "OnRoomStatusDelete";
constexpr const char* kTagRoom = "chatRoom";
constexpr const char* kLogRoomDeleted = "[room deleted] roomId:%s";
constexpr const char* kLogLimitPass = "enterprise limit unknown (code %d): the viewer may enter";
constexpr const char* kLogNoUiThread = "%s: no thread service";
constexpr const char* kTextSuccess = "success";
// Says that the network is faulty and to try again later. ScreenDownloadComplete uses it when the
// reply brings no message of its own.
constexpr const char* kTextNoMessage = "网络异常，请稍后重试";
constexpr const char* kZero = "0";
constexpr const char* kOne = "1";

using RoomReply::Body;
using RoomReply::Read;
using RoomReply::ReleaseAll;
using RoomReply::Text;

}  // namespace

// The request's code is passed on unchanged; only the text comes from the reply. If the message
// can't be read, cb still runs, with an empty text.
void ChatRoomService::UseScreen(std::string screenId, ResultCallback cb) {
    Request(kPathUseScreen, {{"screenId", screenId}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::string text;
                Read([&] { text = Text(reply, kKeyMessage); });
                cb(code, std::move(text));
            });
}

// Unlike UseScreen, this lets the reply's own code replace the delivery code. A delivered 0 with a
// reply code of 5 reaches cb as 5; a reply without a code leaves the 0 standing.
void ChatRoomService::ScreenDownloadComplete(std::string screenId, ResultCallback cb) {
    Request(kPathScreenDownloaded, {{"screenId", screenId}}, Form::kPost,
            [cb = std::move(cb)](int delivered, const Json::Value& reply) {
                if (!cb) return;
                int code = delivered;
                // Set before reading, so a reply that is no object or has no message still gives
                // the user some text.
                std::string text = kTextNoMessage;
                Read([&] {
                    // JsonCpp allows a lookup by name only on an object or null, so an array or a
                    // plain value must be turned away before the members are read.
                    if (!reply.isObject()) return;
                    // A null member counts as none.
                    if (!reply[kKeyCode].isNull()) code = RoomReply::TextInt(reply, kKeyCode);
                    if (!reply[kKeyMessage].isNull()) text = Text(reply, kKeyMessage);
                });
                cb(code, std::move(text));
            });
}

// Asks whether the viewer may still enter. cb gets code 0 and the success text in every case, so
// callers must go by the flag alone. It is false only when the request succeeded and its pass
// value is zero or less; a failed request or an unreadable reply lets the viewer in.
void ChatRoomService::CheckViewerReachEnterpriseLimit(std::string roomId, FlagCallback cb) {
    Request(kPathEnterpriseLimit, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                // Starts as a pass, because the body is not read at all when the request itself
                // failed.
                int pass = 1;
                if (code == 0 && !Read([&] { pass = RoomReply::TextInt(Body(reply), kKeyPass); })) {
                    // Replaces the 0 so that the warning below also records an unreadable reply.
                    code = RoomReply::kBadJson;
                    pass = 1;
                }
                // A failure never keeps a viewer out; it is written down.
                if (code != 0) VKLOG_WARN(kTagRoom, kLogLimitPass, code);
                cb(0, kTextSuccess, pass > 0);
            });
}

// The web-file methods keep no state here: each sends its ids through CodeRequest and hands cb
// over with the request. Which document or page is open is not remembered in these methods.
void ChatRoomService::OpenWebFile(std::string roomId, std::string fileId, ResultCallback cb) {
    CodeRequest(kPathOpenWebFile, {{"roomId", roomId}, {"fileId", fileId}}, std::move(cb), true);
}

// The page number travels as decimal text and is not checked for range here, so the caller has to
// pass a valid one.
void ChatRoomService::WebFilePageUp(std::string roomId, std::string fileId, int pageNo, ResultCallback cb) {
    CodeRequest(kPathWebFilePageUp, {{"roomId", roomId}, {"fileId", fileId}, {"pageNo", std::to_string(pageNo)}},
                std::move(cb), true);
}

void ChatRoomService::CloseWebFile(std::string roomId, std::string fileId, ResultCallback cb) {
    CodeRequest(kPathCloseWebFile, {{"roomId", roomId}, {"fileId", fileId}}, std::move(cb), true);
}

// The flow type is sent as text like the page number, without a check of its value.
void ChatRoomService::OpenWebFileFlow(std::string roomId, std::string fileId, int flowType, ResultCallback cb) {
    CodeRequest(kPathOpenFlow, {{"roomId", roomId}, {"fileId", fileId}, {"flowType", std::to_string(flowType)}},
                std::move(cb), true);
}

// Names just the room, whereas opening a flow also needs the file and the flow type.
void ChatRoomService::CloseWebFileFlow(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathCloseFlow, {{"roomId", roomId}}, std::move(cb), true);
}

// Checks the pass code for a secret room and gives cb a DataCheckRecret on success. On failure cb
// gets the code, an error text and a null pointer, so the code must be looked at before the object
// is used.
void ChatRoomService::CheckSecretRole(std::string roomId, std::string secretValue, Callback<DataCheckRecret*> cb) {
    // The pass code travels escaped in the query; the log masks it ("secretValue" is a secret name).
    Request(kPathCheckSecretRole, {{"roomId", roomId}, {"secretValue", secretValue}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                // Held by a unique_ptr while it is being filled, so the failure return below frees
                // it, along with any fields read up to then.
                auto check = std::make_unique<DataCheckRecret>();
                if (code == 0 && !Read([&] {
                        const Json::Value& body = Body(reply);
                        check->secretType = RoomReply::Int(body, kKeySecretType);
                        check->authorizeStatus = RoomReply::Int(body, kKeyAuthorizeStatus);
                        check->heartbeatTime = RoomReply::TextInt(body, kKeyHeartbeatTime);
                    })) {
                    // A reply that arrived but can't be read counts as a failure, so a half-filled
                    // result never reaches cb.
                    code = RoomReply::kBadJson;
                }
                if (code != 0) {
                    cb(code, RoomReply::ErrorText(code, reply), nullptr);
                    return;
                }
                // cb only borrows the object. This code's hold on it ends on the next line, so a
                // receiver must not keep the bare pointer past the callback.
                cb(0, std::string(), check.get());
                // Has to come after cb. release() first takes the pointer out of the unique_ptr,
                // which would otherwise delete the object a second time, and Release() then gives
                // up this code's reference.
                check.release()->Release();
            });
}

// Turns the records under "data" into SLecturer objects, one lambda call filling each. cb gets
// either code 0 with the list or an error code with an empty list. As in CheckSecretRole, the
// objects are lent for the length of the callback.
void ChatRoomService::QueryLecturerList(std::string roomId, Callback<std::vector<SLecturer*>> cb) {
    Request(kPathLecturers, {{"roomId", roomId}}, Form::kGet, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        std::vector<SLecturer*> lecturers;
        if (code == 0 &&
            !RoomReply::ReadRecords(reply, kKeyData, lecturers, [](const Json::Value& element, SLecturer& lecturer) {
                lecturer.userId = Text(element, kKeyUserId);
                lecturer.enterpriseId = Text(element, kKeyEnterpriseId);
                lecturer.name = Text(element, kKeyName);
                lecturer.status = RoomReply::TextInt(element, kKeyStatus);
            })) {
            // Turns an unreadable list into an error, so cb can tell it from a room that simply
            // has no lecturers.
            code = RoomReply::kBadJson;
        }
        if (code != 0) {
            cb(code, RoomReply::ErrorText(code, reply), {});
            return;
        }
        cb(0, std::string(), lecturers);
        // Runs after cb has returned, since the vector holds plain pointers and would not free the
        // objects itself.
        ReleaseAll(lecturers);
    });
}

// The user id and enterprise id are sent together, the same pair of fields QueryLecturerList reads
// for each lecturer. The status goes out as text and its value is not checked here.
void ChatRoomService::AuthorizeLecturer(std::string roomId, std::string userId, std::string enterpriseId, int status,
                                        ResultCallback cb) {
    CodeRequest(
        kPathAuthorizeLecturer,
        {{"roomId", roomId}, {"userId", userId}, {"enterpriseId", enterpriseId}, {"status", std::to_string(status)}},
        std::move(cb), true);
}

// Lists the secret room's files, either multimedia or other ones: the flag is sent as "1" or "0".
// The reply is handled as in QueryLecturerList, with an error code and an empty list on failure.
void ChatRoomService::QuerySecretWebFileList(std::string roomId, bool isMultimedia,
                                             Callback<std::vector<EtsDocItem*>> cb) {
    Request(kPathSecretWebFiles, {{"roomId", roomId}, {"isMultimedia", isMultimedia ? kOne : kZero}}, Form::kGet,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::vector<EtsDocItem*> files;
                if (code == 0 &&
                    !RoomReply::ReadRecords(reply, kKeyData, files, [](const Json::Value& element, EtsDocItem& file) {
                        file.id = Text(element, kKeyId);
                        file.filename = Text(element, kKeyFilename);
                        file.url = Text(element, kKeyUrl);
                    })) {
                    code = RoomReply::kBadJson;
                }
                if (code != 0) {
                    cb(code, RoomReply::ErrorText(code, reply), {});
                    return;
                }
                cb(0, std::string(), files);
                // Gives up the file records once cb is done with them; the failure path above
                // returns earlier and passes an empty list instead.
                ReleaseAll(files);
            });
}

// Sends a single heartbeat and sets no timer, so the caller has to repeat it. CheckSecretRole
// delivers a heartbeatTime with its result.
void ChatRoomService::SecretHeartbeat(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathSecretHeartbeat, {{"roomId", roomId}}, std::move(cb), true);
}

// Called on the owner thread when a room has been deleted. It does not report the event directly
// but posts it to the UI thread, where OnGroupReport runs. Without a thread service the event is
// logged and dropped.
void ChatRoomService::OnRoomStatusDelete(std::string roomId) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagRoomDeleted, kLogRoomDeleted, roomId.c_str());
    // Loaded once into a local, so the null check and the Post below use the same pointer even if
    // trd_ changes in between.
    ITrd* trd = trd_.load();
    if (trd == nullptr) {
        VKLOG_ERROR(kTagRoomDeleted, kLogNoUiThread, "OnRoomStatusDelete");
        return;
    }
    // The poller's reply handling ends before any handler of the event runs.
    base::WeakToken::Ref alive = alive_.Token();
    // The task may run after this call has returned, so it holds its own copies of roomId and the
    // token, not references to locals.
    trd->Post(
        ITrd::kUiThread,
        [this, alive, roomId](void*) {
            // The service may be gone by the time the task runs; the token is asked before any
            // member is touched through this.
            if (alive.IsValid()) OnGroupReport(roomId);
        },
        nullptr);
}
