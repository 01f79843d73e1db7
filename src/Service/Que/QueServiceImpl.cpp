// The questionnaire service: the room's questionnaire lists of the anchor and the viewer.
#include "Service/Que/QueServiceImpl.h"

#include <json/value.h>

#include <cstdio>
#include <ctime>

#include "Module/ModuleManager.h"
#include "Service/Http/ListRequest.h"
#include "Service/Que/AnchorQue.h"
#include "Service/Que/ViewerQue.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"

namespace {

constexpr const char* kPathAnchorList = "/learn/app/clientapi/live/intg/anchor/list.do";
constexpr const char* kPathViewerList = "/learn/app/clientapi/live/intg/viewer/list.do";
constexpr const char* kParamRoomId = "roomId";
constexpr const char* kTextFailed = "failed";
constexpr const char* kTimeFormat = "%d-%d-%d %d:%d:%d";

using ReplyRead::Flag;
using ReplyRead::Int;
using ReplyRead::Number;
using ReplyRead::Text;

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
    que.intgType = Int(item, "intgType");
    que.intgStartTime = LocalTime(Text(item, "intgStartTime"));
    que.intgEndTime = LocalTime(Text(item, "intgEndTime"));
    que.rpCount = Int(item, "rpCount");
    que.rpMoney = static_cast<float>(Number(item, "rpMoney"));
}

AnchorQue* ReadAnchorQue(const Json::Value& item) {
    auto* que = new AnchorQue;
    ReadCommon(item, *que);
    que->isPush = Flag(item, "isPush");
    que->intgDesc = Text(item, "intgDesc");
    que->amount = Int(item, "amount");
    return que;
}

ViewerQue* ReadViewerQue(const Json::Value& item) {
    auto* que = new ViewerQue;
    ReadCommon(item, *que);
    que->intgStatus = Int(item, "intgStatus");
    que->amount = static_cast<float>(Number(item, "amount"));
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
    PostListRequest<Record>(http_, session_->GetAppContext(1), url, alive_.Token(), read, std::move(done));
}
