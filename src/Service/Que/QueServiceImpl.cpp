// The questionnaire service: the room's questionnaire lists of the anchor and the viewer.
#include "Service/Que/QueServiceImpl.h"

#include <json/value.h>

#include <cstdio>
#include <ctime>

#include "Module/ModuleManager.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Que/AnchorQue.h"
#include "Service/Que/ViewerQue.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"
#include "base/StrUtil.h"
#include "base/Url.h"

namespace {

constexpr const char* kPathAnchorList = "/learn/app/clientapi/live/intg/anchor/list.do";
constexpr const char* kPathViewerList = "/learn/app/clientapi/live/intg/viewer/list.do";
constexpr const char* kParamRoomId = "roomId";
constexpr const char* kKeyBody = "body";
constexpr const char* kKeyData = "data";
constexpr const char* kTextSuccess = "success";
constexpr const char* kTextFailed = "failed";
constexpr const char* kTimeFormat = "%d-%d-%d %d:%d:%d";
constexpr int kTimeoutSec = 15;

using ReplyRead::Member;
using ReplyRead::Text;

int TextInt(const Json::Value& item, const char* key) { return base::TextToInt(Text(item, key), 10); }
double TextNumber(const Json::Value& item, const char* key) { return base::TextToDouble(Text(item, key)); }
bool Flag(const Json::Value& item, const char* key) {
    const Json::Value& value = Member(item, key);
    return value.isBool() ? value.asBool() : ReplyRead::Int(item, key) != 0;
}

// "2020-06-19 10:30:00" as a local-time stamp in seconds; numbers the text lacks count 0, no number at all gives 0.
int64_t LocalTime(const std::string& text) {
    int parts[6] = {0, 0, 0, 0, 0, 0};
    const int read =
        std::sscanf(text.c_str(), kTimeFormat, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    if (read < 1) return 0;
    std::tm local{};
    local.tm_year = parts[0] - 1900;
    local.tm_mon = parts[1] - 1;
    local.tm_mday = parts[2];
    local.tm_hour = parts[3];
    local.tm_min = parts[4];
    local.tm_sec = parts[5];
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    return stamp == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(stamp);
}

// The fields both lists share.
template <class Que>
void ReadCommon(const Json::Value& item, Que& que) {
    que.intgId = Text(item, "intgId");
    que.intgTitle = Text(item, "intgTitle");
    que.intgAuthor = Text(item, "intgAuthor");
    que.intgPic = Text(item, "intgPic");
    que.intgType = TextInt(item, "intgType");
    que.intgStartTime = LocalTime(Text(item, "intgStartTime"));
    que.intgEndTime = LocalTime(Text(item, "intgEndTime"));
    que.rpCount = ReplyRead::Int(item, "rpCount");
    que.rpMoney = static_cast<float>(TextNumber(item, "rpMoney"));
}

AnchorQue* ReadAnchorQue(const Json::Value& item) {
    auto* que = new AnchorQue;
    ReadCommon(item, *que);
    que->isPush = Flag(item, "isPush");
    que->intgDesc = Text(item, "intgDesc");
    que->amount = TextInt(item, "amount");
    return que;
}

ViewerQue* ReadViewerQue(const Json::Value& item) {
    auto* que = new ViewerQue;
    ReadCommon(item, *que);
    que->intgStatus = TextInt(item, "intgStatus");
    que->amount = static_cast<float>(TextNumber(item, "amount"));
    return que;
}

}  // namespace

void QueServiceImpl::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
}

void QueServiceImpl::GetAnchorQueList(const std::string& roomId, AnchorQueListCallback done) {
    GetList<AnchorQue>(kPathAnchorList, roomId, ReadAnchorQue, std::move(done));
}

void QueServiceImpl::GetViewerQueList(const std::string& roomId, ViewerQueListCallback done) {
    GetList<ViewerQue>(kPathViewerList, roomId, ReadViewerQue, std::move(done));
}

template <class Record, class Read>
void QueServiceImpl::GetList(const char* path, const std::string& roomId, Read read,
                             std::function<void(int, std::string, const std::vector<Record*>&)> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, kTextFailed, {});
        return;
    }
    base::Url url = base::Url::FromPath(path);
    url.AddParam({kParamRoomId, roomId, true});
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [alive, read, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid() || !done) return;
        std::vector<Record*> list;
        if (code == 0) {
            const Json::Value& data = Member(Member(value, kKeyBody), kKeyData);
            if (data.isArray()) {
                for (const Json::Value& item : data) list.push_back(read(item));
            }
        }
        done(code, code == 0 ? kTextSuccess : kTextFailed, list);
        for (Record* record : list) record->Release();
    };
    http_->JsonApiPost(url, std::string(), std::move(reply), session_->GetAppContext(1), kTimeoutSec,
                       IHttpClient::kBodyForm);
}
