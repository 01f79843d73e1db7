// The group-discussion module's platform requests: discussions, notes, speeches, limits, status and the note-picture
// upload.
#include <json/value.h>

#include <memory>
#include <utility>

#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/GroupDiscussJson.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "Service/GroupDiscuss/GroupNoteHtml.h"
#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Http/IHttpClient.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "base/JsonRead.h"

namespace {

// Turns each group-discussion call into a POST to the platform and its reply into plain values or
// counted records. Endpoint builds the address, Post sends it and drops replies that outlive the
// module, and a lambda per call reads the fields and calls the completion. PostForStatus and
// PostSpeech wrap Post for calls that return no list. List calls fill a vector of new records and
// pass it through Complete, which releases them afterwards. The picture upload goes around Post,
// because its reply comes as raw text, and repeats the same checks itself.
constexpr const char* kPathCreate = "/learn/app/clientapi/live/discuss/create.do";
constexpr const char* kPathList = "/learn/app/clientapi/live/discuss/list.do";
constexpr const char* kPathFinish = "/learn/app/clientapi/live/discuss/finish.do";
constexpr const char* kPathNoteSave = "/learn/app/clientapi/live/discuss/note/save.do";
constexpr const char* kPathNoteSimpleList = "/learn/app/clientapi/live/discuss/note/simpleList.do";
constexpr const char* kPathNoteDetail = "/learn/app/clientapi/live/discuss/note/detail.do";
constexpr const char* kPathSpeakApply = "/learn/app/clientapi/live/discuss/speak/apply.do";
constexpr const char* kPathSpeakApprove = "/learn/app/clientapi/live/discuss/speak/approve.do";
constexpr const char* kPathSpeakList = "/learn/app/clientapi/live/discuss/speak/list.do";
constexpr const char* kPathSpeakSingleFinish = "/learn/app/clientapi/live/discuss/speak/singleFinish.do";
constexpr const char* kPathSpeakFinish = "/learn/app/clientapi/live/discuss/speak/finish.do";
constexpr const char* kPathConfiguration = "/learn/app/clientapi/live/discuss/configuration.do";
constexpr const char* kPathStatus = "/learn/app/clientapi/live/discuss/status.do";
constexpr const char* kPathUpload = "/learn/app/uploadPublicImage.do";
constexpr const char* kTagDiscuss = "group.discuss";
constexpr const char* kLogUploadUnreadable = "note picture upload: reply unreadable: %s";
constexpr const char* kNoObject = "not an object";
constexpr const char* kKeyEnv = "server.quibra.env";
constexpr uint16_t kTestUploadPort = 45080;
constexpr int kTimeoutSec = 15;
// This and the next two codes are made here, not received, yet reach completions through the same
// argument as a request's status. Callers therefore cannot tell from the number alone where a
// failure arose.
constexpr int kNoTransfer = 1;
constexpr int kUnreadableReply = 6;
constexpr int kUploadRefused = 4;

using GroupJson::Member;
using GroupJson::Number;
using GroupJson::Number64;
using GroupJson::Text;

// Parameters are added in the order given. The result serves as a request address, or, in
// SaveNote, only as a source of encoded form text.
base::Url Endpoint(const char* path, std::initializer_list<std::pair<const char*, std::string>> params) {
    base::Url url = base::Url::FromPath(path);
    // Values from callers travel percent-encoded, whatever they hold.
    url.SetEscapeParams(true);
    for (const auto& [key, value] : params) url.AddParam({key, value});
    return url;
}

// The reply's own "code" when it has a readable one, else the request's status; never 0 for a failed request.
int ReplyCode(int status, const Json::Value& reply) {
    // Number reads an unreadable code as 0, which the next line turns back into the status. Status
    // 0 with code "17" gives 17; status 3 with code 0 gives 3; status 0 with code "abc" gives 0.
    const int code = Member(reply, "code").isNull() ? status : Number(reply, "code");
    return code == 0 ? status : code;
}

// The result refers into the reply, so it may be used only while the reply lives, which here means
// inside the callback.
const Json::Value& Body(const Json::Value& reply) { return Member(reply, "body"); }

// Hands `list` to `done` and drops the list's references once it returned.
template <class T, class Callback>
void Complete(const Callback& done, int code, std::vector<T*>& list) {
    // The records are only lent to the receiver: the release below gives up the reference each was
    // created with, so a receiver that keeps one must add its own before returning. Failures come
    // through here too, with an empty list and an empty text.
    done(code, std::string(), list);
    for (T* record : list) record->Release();
}

}  // namespace

void GroupDiscussService::Post(base::Url url, std::string body, JsonReply reply) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Without a client or a session the reply runs at once, before Post returns, with code 1 and a
    // null value. Callers must be ready for their completion to run inside their own call.
    if (http_ == nullptr || session_ == nullptr) {
        Json::Value none;
        reply(kNoTransfer, none);
        return;
    }
    // The token is taken now and tested when the reply comes. Once it has expired the reply is
    // dropped and the completion is not called, which is what lets a reply handler use the
    // module's members.
    base::WeakToken::Ref alive = alive_.Token();
    auto guarded = [alive, reply = std::move(reply)](int code, Json::Value& value) {
        if (alive.IsValid()) reply(code, value);
    };
    http_->JsonApiPost(url, body, std::move(guarded), session_->GetAppContext(1), kTimeoutSec, IHttpClient::kBodyForm);
}

// Reports the code handed over by the request as it is. The reply's own "code" and "message" are
// not read, and the text is empty.
void GroupDiscussService::PostForStatus(base::Url url, ResultCallback done) {
    Post(std::move(url), std::string(), [done = std::move(done)](int code, Json::Value&) {
        if (done) done(code, std::string());
    });
}

// For speech requests whose reply carries its own code and message. Both callbacks may be empty;
// the request is sent all the same.
void GroupDiscussService::PostSpeech(base::Url url, ResultCallback done, std::function<void()> onSuccess) {
    Post(std::move(url), std::string(),
         [done = std::move(done), onSuccess = std::move(onSuccess)](int status, Json::Value& reply) {
             const int result = ReplyCode(status, reply);
             // Runs before the completion, so a change made by onSuccess is already in place when
             // the receiver is told.
             if (status == 0 && onSuccess) onSuccess();
             if (done) done(result, Text(reply, "message"));
         });
}

void GroupDiscussService::CreateDiscuss(std::string roomId, int limitTime, int teamMemberNum, int teamNum,
                                        ResultCallback done) {
    base::Url url = Endpoint(kPathCreate, {{"roomId", roomId},
                                           {"limitTime", std::to_string(limitTime)},
                                           {"teamMemberNum", std::to_string(teamMemberNum)},
                                           {"teamNum", std::to_string(teamNum)},
                                           {"showDetailErrorMsg", "1"}});
    Post(std::move(url), std::string(), [done = std::move(done)](int status, Json::Value& reply) {
        // The request has gone out by now; a missing completion only means that nobody hears the
        // result.
        if (!done) return;
        // This is also where Post's immediate answer without a client or session ends up: (1, "").
        if (reply.isNull()) {
            done(status, std::string());
            return;
        }
        done(ReplyCode(status, reply), Text(reply, "message"));
    });
}

void GroupDiscussService::GetDiscussList(std::string roomId, GroupListCallback done) {
    // A query without a receiver would have no effect here, so it is not sent. Calls that change
    // something, such as CreateDiscuss, go out even without a completion.
    if (!done) return;
    Post(Endpoint(kPathList, {{"roomId", roomId}}), std::string(),
         [done = std::move(done)](int status, Json::Value& reply) {
             std::vector<GroupDataInfo*> groups;
             if (status != 0) return Complete(done, status, groups);
             const Json::Value& data = Member(Body(reply), "data");
             // The array test must come before size() and the index: an object also has a size,
             // but jsoncpp does not allow indexing it by number. A reply without "data" thus gives
             // an empty list with code 0. The other list calls use the same loop.
             for (Json::Value::ArrayIndex i = 0; data.isArray() && i < data.size(); ++i) {
                 const Json::Value& element = data[i];
                 // Created with one reference, which Complete releases.
                 auto* group = new GroupDataInfo;
                 group->teamSeq = Number(element, "teamSeq");
                 group->teamId = Text(element, "teamId");
                 group->rlDiscussId = Text(element, "rlDiscussId");
                 group->rlVoipId = Text(element, "rlVoipId");
                 group->membersCount = Number(element, "membersCount");
                 const Json::Value& photos = Member(element, "userPhotos");
                 for (Json::Value::ArrayIndex p = 0; photos.isArray() && p < photos.size(); ++p) {
                     // Entries that are not text are skipped, so a photo's position need not match
                     // its position in the reply, and the number of photos may differ from
                     // membersCount.
                     if (photos[p].isString()) group->userPhotos.push_back(photos[p].asString());
                 }
                 groups.push_back(group);
             }
             Complete(done, 0, groups);
         });
}

void GroupDiscussService::FinishDiscuss(std::string roomId, ResultCallback done) {
    PostForStatus(Endpoint(kPathFinish, {{"roomId", roomId}}), std::move(done));
}

void GroupDiscussService::SaveNote(std::string roomId, std::string userId, std::string noteId, std::string content,
                                   std::vector<std::string>, std::string imDiscussId, std::string teamId,
                                   ResultCallback done) {
    // Used only to encode the fields: with an empty path, GetQuery yields the pairs that become
    // the form body, while the request address carries just the path. A content of "a&b" travels
    // as a%26b and so cannot split into two fields.
    const base::Url form = Endpoint("", {{"roomId", roomId},
                                         {"userId", userId},
                                         {"noteId", noteId},
                                         {"content", content},
                                         {"imDiscussId", imDiscussId},
                                         {"teamId", teamId},
                                         {"formType", "0"}});
    Post(base::Url::FromPath(kPathNoteSave), form.GetQuery(), [done = std::move(done)](int code, Json::Value&) {
        if (done) done(code, std::string());
    });
}

void GroupDiscussService::GetNoteSimpleList(std::string roomId, NoteOverviewCallback done) {
    if (!done) return;
    Post(Endpoint(kPathNoteSimpleList, {{"roomId", roomId}}), std::string(),
         [done = std::move(done)](int status, Json::Value& reply) {
             std::vector<NotepadOverviewGroupInfo*> groups;
             if (status != 0) return Complete(done, status, groups);
             const Json::Value& data = Member(Body(reply), "data");
             for (Json::Value::ArrayIndex i = 0; data.isArray() && i < data.size(); ++i) {
                 const Json::Value& element = data[i];
                 auto* group = new NotepadOverviewGroupInfo;
                 // Text here, whereas GroupDataInfo holds its teamSeq as an int; matching the two
                 // needs a conversion.
                 group->teamSeq = Text(element, "teamSeq");
                 group->teamId = Text(element, "teamId");
                 const Json::Value& lines = Member(element, "contentArray");
                 for (Json::Value::ArrayIndex c = 0; lines.isArray() && c < lines.size(); ++c) {
                     const Json::Value& line = lines[c];
                     group->contentArray.push_back(
                         {Text(line, "content"), Text(line, "updateDate"), Text(line, "updateName")});
                     // Each line overwrites the value, so the group ends with that of the last
                     // line. With no lines it is never assigned.
                     group->pureContent = Text(line, "pureContent");
                 }
                 groups.push_back(group);
             }
             Complete(done, 0, groups);
         });
}

void GroupDiscussService::GetNoteDetail(std::string roomId, std::string teamId, int start, int pageSize,
                                        NoteDetailCallback done) {
    if (!done) return;
    base::Url url = Endpoint(kPathNoteDetail, {{"roomId", roomId},
                                               {"teamId", teamId},
                                               {"start", std::to_string(start)},
                                               {"pageSize", std::to_string(pageSize)}});
    Post(std::move(url), std::string(), [done = std::move(done)](int status, Json::Value& reply) {
        std::vector<NotepadDetailInfo*> notes;
        if (status != 0) return Complete(done, status, notes);
        // This reply keeps its entries under "list", not under "data" as the other list replies
        // do.
        const Json::Value& list = Member(Body(reply), "list");
        for (Json::Value::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
            const Json::Value& element = list[i];
            auto* note = new NotepadDetailInfo;
            note->noteId = Text(element, "noteId");
            note->updatedUserName = Text(element, "updatedUserName");
            note->updatedDate = Text(element, "updatedDate");
            note->updatedDateStr = Text(element, "updatedDateStr");
            note->content = Text(element, "content");
            note->teamId = Text(element, "teamId");
            note->teamSeq = Text(element, "teamSeq");
            const Json::Value& pictures = Member(element, "pictures");
            for (Json::Value::ArrayIndex p = 0; pictures.isArray() && p < pictures.size(); ++p) {
                // The reply supplies the first two values; the third starts out empty.
                note->pictures.push_back({Text(pictures[p], "name"), Text(pictures[p], "url"), std::string()});
            }
            notes.push_back(note);
        }
        Complete(done, 0, notes);
    });
}

void GroupDiscussService::ApplySpeak(std::string roomId, std::string teamId, ResultCallback done) {
    // No onSuccess is passed, so applying changes nothing in the module itself; approving works
    // the same way.
    PostSpeech(Endpoint(kPathSpeakApply, {{"roomId", roomId}, {"teamId", teamId}}), std::move(done));
}

void GroupDiscussService::ApproveSpeak(std::string roomId, std::string teamId, std::string viewerId,
                                       std::string teamSeq, ResultCallback done) {
    PostSpeech(Endpoint(kPathSpeakApprove,
                        {{"roomId", roomId}, {"teamId", teamId}, {"viewerId", viewerId}, {"teamSeq", teamSeq}}),
               std::move(done));
}

void GroupDiscussService::GetSpeakList(std::string roomId, int start, int pageSize, SpeakListCallback done) {
    if (!done) return;
    // "teamId" is always empty here, so it is never sent.
    base::Url url = Endpoint(kPathSpeakList, {{"roomId", roomId},
                                              {"teamId", std::string()},
                                              {"start", std::to_string(start)},
                                              {"pageSize", std::to_string(pageSize)}});
    Post(std::move(url), std::string(), [done = std::move(done)](int status, Json::Value& reply) {
        std::vector<ViewerSpeechInfo*> speeches;
        if (status != 0) return Complete(done, status, speeches);
        const Json::Value& data = Member(Body(reply), "data");
        for (Json::Value::ArrayIndex i = 0; data.isArray() && i < data.size(); ++i) {
            const Json::Value& element = data[i];
            auto* speech = new ViewerSpeechInfo;
            speech->viewerId = Text(element, "viewerId");
            speech->userName = Text(element, "viewerName");
            speech->userPhoto = Text(element, "viewerPhotoUrl");
            const Json::Value& speaking = Member(element, "isSpeak");
            // Only a JSON true gives 0. False, a missing field or the text "true" all give 1.
            speech->requestState = speaking.isBool() && speaking.asBool() ? 0 : 1;
            // Needs Number64: a value such as 1700000000999 exceeds an int, and Number would
            // return 0. The integer division gives 1700000000, and a missing time stays 0.
            speech->startTime = Number64(element, "startTime") / 1000;
            speech->teamId = Text(element, "teamId");
            speech->teamSeq = Text(element, "teamSeq");
            speeches.push_back(speech);
        }
        Complete(done, 0, speeches);
    });
}

void GroupDiscussService::FinishSingleSpeak(std::string roomId, std::string viewerId, ResultCallback done) {
    base::Url url = Endpoint(kPathSpeakSingleFinish, {{"roomId", roomId}, {"viewerId", viewerId}});
    // viewerId is copied into the lambda because the parameter is gone when the reply arrives.
    // Using this is covered by the token test in Post, which also guards onSuccess.
    PostSpeech(std::move(url), std::move(done), [this, viewerId] { RemoveSpeaker(viewerId); });
}

void GroupDiscussService::FinishSpeak(std::string roomId, ResultCallback done) {
    PostForStatus(Endpoint(kPathSpeakFinish, {{"roomId", roomId}}), std::move(done));
}

void GroupDiscussService::GetConfiguration(ConfigurationCallback done) {
    if (!done) return;
    Post(base::Url::FromPath(kPathConfiguration), std::string(),
         [done = std::move(done)](int status, Json::Value& reply) {
             if (status != 0) return done(status, Text(reply, "message"), 0, 0);
             // A limit missing from the reply arrives as 0 together with code 0, so a receiver has
             // to handle a zero limit even on success.
             done(0, std::string(), Number(Body(reply), "maxTeamCount"), Number(Body(reply), "maxMembersCount"));
         });
}

void GroupDiscussService::GetStatus(StatusCallback done) {
    if (!done) return;
    Post(base::Url::FromPath(kPathStatus), std::string(), [done = std::move(done)](int status, Json::Value& reply) {
        if (status != 0) return done(status, Text(reply, "message"), Discuss_None);
        // The status sits in "data" at the top of the reply.
        done(0, std::string(), static_cast<DiscussStatus>(Number(Member(reply, "data"), "status")));
    });
}

void GroupDiscussService::UploadPublicImage(std::string localPath, std::string imageName, UploadCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    base::Url url = Endpoint(kPathUpload, {{"nonGzip", "1"}, {"imageName", imageName}, {"rlImage", "1"}});
    // The scheme is the context's, as for every request; a test environment's upload server listens on its own port.
    const ConfigStore* global = config_ != nullptr ? config_->GlobalStore() : nullptr;
    if (global != nullptr && !global->Find(kKeyEnv, "").empty()) url.SetPort(kTestUploadPort);
    // Same answer as in Post: code 1, given before the call returns.
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(kNoTransfer, std::string(), std::string());
        return;
    }
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [alive, done = std::move(done)](int status, const std::string& text) {
        if (!alive.IsValid() || !done) return;
        if (status != 0) return done(status, std::string(), std::string());
        Json::Value value;
        std::string unreadable;
        // Text that parses but holds, say, an array leaves no parser message, so kNoObject is
        // logged in its place. Both cases end with code 6.
        if (!base::ReadJson(text, &value, &unreadable) || !value.isObject()) {
            VKLOG_ERROR(kTagDiscuss, kLogUploadUnreadable, unreadable.empty() ? kNoObject : unreadable.c_str());
            return done(kUnreadableReply, std::string(), std::string());
        }
        // Compared as text, and stricter than ReplyCode: a reply without a code is not taken as
        // success but ends with code 4.
        if (Text(value, "code") != "0") return done(kUploadRefused, std::string(), std::string());
        const Json::Value& body = Body(value);
        // The two parts are joined with nothing between them: "p/" and "a.png" give "p/a.png". A
        // missing part counts as empty, so code 0 can come with an incomplete or empty address.
        done(0, std::string(), Text(body, "imagePrefix") + Text(body, "imageUrl"));
    };
    http_->UploadFile(url, localPath, std::move(reply), {}, session_->GetAppContext(1), "image");
}

std::string GroupDiscussService::NoteToHtml(const Im::MsgContent& content) { return GroupNote::ToHtml(content); }

void GroupDiscussService::HtmlToNote(Im::MsgContent& content, const NotepadDetailInfo& note) {
    // Only the note's content text is passed on; its separate list of pictures plays no part in
    // the conversion.
    GroupNote::FromHtml(content, note.content);
}
