// The chat-room service's region and reports: the user's region looked up once per login from the map service (with
// a fixed fallback region), the web-file play or share report and the anchor's room detail.
#include <json/value.h>
#include <json/writer.h>

#include <memory>

#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/LiveDetailEx.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/IHttpClient.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

constexpr const char* kPathIpLocation = "/v3/ip";
constexpr const char* kPathDistrict = "/v3/config/district";
constexpr const char* kPathWebFileReport = "/learn/app/clientapi/live/webfile/report/playOrShare.do";
constexpr const char* kPathDetailForAnchor = "/learn/app/clientapi/live/room/queryDetailForAnchor.do";
constexpr const char* kSchemeHttps = "https://";

// These are member names in the map service's replies, except the last, which belongs to the room
// detail. The first lookup reads status, province, city and adcode; the second reads status again
// and takes citycode from the first element of districts.
constexpr const char* kKeyStatus = "status";
constexpr const char* kKeyProvince = "province";
constexpr const char* kKeyCity = "city";
constexpr const char* kKeyAdcode = "adcode";
constexpr const char* kKeyDistricts = "districts";
constexpr const char* kKeyCityCode = "citycode";
constexpr const char* kKeyHasConfigLottery = "hasConfigLottery";

constexpr const char* kTagLocation = "location";
constexpr const char* kLogNoHost = "no map host set (location.mapHost): the default region is used";
constexpr const char* kLogIpFailed = "ip location failed: code %d";
constexpr const char* kLogIpUnreadable = "ip location unreadable: %s";
constexpr const char* kLogDefault = "region lookup failed (%s): the default region is used";
constexpr const char* kTextSuccess = "success";
constexpr const char* kDistrictLevel = "0000";  // the last four digits of a province-level code

constexpr int kTimeoutSec = 15;
// In the play or share report this code counts as done: the callback gets 0 with the text
// "success", while a plain code 0 gives an empty text.
constexpr int kListEmptyCode = 7;
constexpr size_t kDistrictCodeLength = 6;

// Province codes whose district code also serves as the city code.
constexpr const char* kDirectCodes[] = {"11", "12", "31", "50", "71", "81", "82"};

RegionInfo DefaultRegion() {
    RegionInfo region;
    region.province = "44";
    region.provinceCN = "广东省";
    region.city = "0755";
    region.cityCN = "深圳市";
    region.district = "440300";
    return region;
}

// Takes the first two digits of a district code and compares them exactly with the table, so "11"
// matches, but "110000" or an empty text does not.
bool IsDirectCode(const std::string& province) {
    for (const char* code : kDirectCodes) {
        if (province == code) return true;
    }
    return false;
}

// jsoncpp's styled text: members sorted by name, three blanks of indentation, UTF-8 as it is, a final line break.
std::string StyledBody(const Json::Value& body) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, body) + "\n";
}

// True only when the status can be read and equals 1. An unreadable reply is thus handled like a
// refusal, and status starts at 0 so that nothing passes by default.
bool StatusOk(const Json::Value& reply) {
    int status = 0;
    return RoomReply::Read([&] { status = RoomReply::TextInt(reply, kKeyStatus); }) && status == 1;
}

}  // namespace

// Reads from the global store at every call and keeps no copy. With no config, or a config that
// has no global store, the fallback is returned, so callers need no null check of their own.
std::string ChatRoomService::MapSetting(const char* key, const char* fallback) const {
    const ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    return global ? global->Find(key, fallback) : std::string(fallback);
}

// Replaces the whole region, not just the part that failed. A failure in the second lookup
// therefore also drops the province and district stored by the first one, and the fallback city
// never stands beside a looked-up district.
void ChatRoomService::SetDefaultRegion(const char* why) {
    VKLOG_ERROR(kTagLocation, kLogDefault, why);
    region_ = DefaultRegion();
}

// Sends one GET to the map host with the key parameter first and then the caller's own. The result
// tells only whether the request was started: on false the handler will never run, so the caller
// has to set the region itself.
bool ChatRoomService::MapRequest(const char* path, std::vector<base::UrlParam> params,
                                 std::function<void(int, const Json::Value&)> handler) {
    // The setting must hold the bare host, because the scheme is put in front and the path behind.
    // An empty value turns the lookup off.
    const std::string host = MapSetting(kSettingMapHost, "");
    if (host.empty() || http_ == nullptr) return false;
    base::Url url(kSchemeHttps + host + path);
    url.SetEscapeParams(true);
    url.AddParam({"key", MapSetting(kSettingMapKey, kDefaultMapKey)});
    for (const base::UrlParam& param : params) url.AddParam(param);
    // The handlers passed in capture a bare `this`. The token is checked before each of them runs,
    // so a reply that comes after the service is gone is dropped without touching it.
    base::WeakToken::Ref alive = alive_.Token();
    // Outside the platform: no context, no signature.
    http_->JsonGetUnsigned(
        url,
        [alive, handler = std::move(handler)](int code, Json::Value& reply) {
            if (alive.IsValid()) handler(code, reply);
        },
        kTimeoutSec);
    return true;
}

// Finds the region in two steps: the first reply gives the province, the city name and the
// district code, and the second turns that district code into a city code. Each failure on the way
// ends in the default region. The method returns before any reply is handled, so region_ changes
// later, from the handlers.
void ChatRoomService::FetchCurrentLocation() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const bool sent = MapRequest(kPathIpLocation, {}, [this](int code, const Json::Value& reply) {
        if (code != 0) {
            VKLOG_ERROR(kTagLocation, kLogIpFailed, code);
            SetDefaultRegion("ip request");
            return;
        }
        if (!StatusOk(reply)) {
            SetDefaultRegion("ip status");
            return;
        }
        // Works on a copy, so a reply that breaks off halfway through reading leaves region_
        // without half-filled fields. The copy also carries over the current city, which this
        // reply doesn't supply as a code.
        RegionInfo found = region_;
        if (!RoomReply::Read([&] {
                found.provinceCN = RoomReply::Text(reply, kKeyProvince);
                found.cityCN = RoomReply::Text(reply, kKeyCity);
                found.district = RoomReply::Text(reply, kKeyAdcode);
            })) {
            VKLOG_ERROR(kTagLocation, kLogIpUnreadable, Json::FastWriter().write(reply).c_str());
            SetDefaultRegion("ip reply");
            return;
        }
        // The slices below count on six digits: two for the province and four for the rest. An
        // empty or shorter code ends here, which also keeps substr and compare within the text.
        if (found.district.size() != kDistrictCodeLength) {
            SetDefaultRegion("district code");
            return;
        }
        found.province = found.district.substr(0, 2);
        // This test has to come before the province-level one. For "110000" the province is "11",
        // so the city becomes "110000" and no second request is made; the next test would have
        // sent the same code to the default region.
        if (IsDirectCode(found.province)) {
            found.city = found.district;
            region_ = found;
            return;
        }
        // Compares the four digits after the province. "440000" names no city and gets the default
        // region, while "440305" has "0305" there and goes on to the second lookup.
        if (found.district.compare(2, 4, kDistrictLevel) == 0) {
            SetDefaultRegion("province-level code");
            return;
        }
        // Stored before the second request because its handler fills in only the city. Until that
        // reply arrives, region_.city keeps the value it had before this lookup.
        region_ = found;
        const bool asked = MapRequest(kPathDistrict, {{"subdistrict", "0"}, {"keywords", found.district}},
                                      [this](int districtCode, const Json::Value& districtReply) {
                                          if (districtCode != 0 || !StatusOk(districtReply)) {
                                              SetDefaultRegion("district request");
                                              return;
                                          }
                                          std::string city;
                                          // This flag hides the outer RegionInfo of the same name,
                                          // which the handler doesn't capture; the result goes
                                          // straight into region_.
                                          bool found = false;
                                          const bool read = RoomReply::Read([&] {
                                              const Json::Value& districts = districtReply[kKeyDistricts];
                                              // Leaving early keeps the flag false, so a missing
                                              // or empty list ends in the default region although
                                              // the read itself succeeded.
                                              if (!districts.isArray() || districts.empty()) return;
                                              const Json::Value& cityCode = districts[0u][kKeyCityCode];
                                              // A city code of another type, such as an array,
                                              // counts as not found and isn't converted to text.
                                              found = cityCode.isString();
                                              if (found) city = cityCode.asString();
                                          });
                                          if (!read || !found) {
                                              SetDefaultRegion("city code");
                                              return;
                                          }
                                          region_.city = city;
                                      });
        if (!asked) SetDefaultRegion("district request");
    });
    if (!sent) {
        VKLOG_ERROR(kTagLocation, "%s", kLogNoHost);
        region_ = DefaultRegion();
    }
}

void ChatRoomService::ReportWebFilePlayOrShare(std::string roomId, std::string roomName, int reportType, std::string id,
                                               ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The order of these assignments doesn't matter, since the writer sorts the members: the text
    // starts with city and ends with roomName. The region is taken as it stands at the call,
    // without waiting for a lookup still under way.
    Json::Value body(Json::objectValue);
    body["roomId"] = roomId;
    body["roomName"] = roomName;
    body["id"] = id;
    body["reportType"] = reportType;
    body["province"] = region_.province;
    body["provinceCN"] = region_.provinceCN;
    body["city"] = region_.city;
    body["cityCN"] = region_.cityCN;
    body["district"] = region_.district;
    // Without a session the path is sent as an empty text and the report still goes out.
    body["fullPath"] = session_ ? session_->GetPersonInfo().allFullPath : std::string();
    Request(
        kPathWebFileReport, {}, Form::kJsonBody,
        [cb = std::move(cb)](int code, const Json::Value&) {
            if (!cb) return;
            if (code == 0) {
                cb(0, std::string());
            } else if (code == kListEmptyCode) {
                cb(0, kTextSuccess);
            } else {
                // Other failures are all reduced to 1 with an empty text, so the caller can't tell
                // them apart.
                cb(1, std::string());
            }
        },
        StyledBody(body));
}

void ChatRoomService::QueryRoomDetailForAnchor(std::string roomId, LotteryDetailCallback cb) {
    Request(kPathDetailForAnchor, {{"roomId", roomId}}, Form::kGet,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                // Created before the code is looked at, so the callback gets a detail object on
                // failure too and must go by the code, not by a null pointer.
                auto detail = std::make_unique<LiveDetailEx>();
                int lottery = 0;
                // The body is read only after a successful request, so a request failure keeps its
                // own code; kBadJson is set only for a reply that arrived but could not be read.
                if (code == 0 &&
                    !RoomReply::Read([&] { lottery = RoomReply::Int(RoomReply::Body(reply), kKeyHasConfigLottery); })) {
                    code = RoomReply::kBadJson;
                }
                if (code != 0) {
                    cb(code, RoomReply::ErrorText(code, reply), detail.get());
                } else {
                    detail->hasConfigLottery = lottery;
                    cb(0, std::string(), detail.get());
                }
                detail.release()->Release();
            });
}
