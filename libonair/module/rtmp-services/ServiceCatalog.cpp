// Reading the streaming-service catalogue with jansson, and the lists and encoder settings made from it.
#include "module/rtmp-services/ServiceCatalog.h"

#include <strings.h>

#include <cstring>
#include <limits>
#include <optional>

#include "common/KeyValueStore.h"
#include "util/OnairLog.h"

// Loads a versioned JSON file, returns its list of services, and turns entries of that list into
// libobs property lists and encoder settings. The loaded list is an owning pointer, while the
// lookups return borrowed pointers into it, so a caller has to keep the list alive while it uses a
// service. Loading checks the version and that the list is present; the functions that walk the
// list check its type and each entry themselves, so one bad entry is skipped without losing the
// rest.
#define LOG_READ_ERROR "rtmp-common: [open_json_file] Error reading JSON file (%d): %s"
#define LOG_WRONG_VERSION "rtmp-common: [open_json_file] Wrong format version (%d), expected %d"
#define LOG_NO_SERVICES "rtmp-common: [open_json_file] No services list"
#define LOG_ROOT_NOT_ARRAY "rtmp-common: [add_services] JSON file root is not an array"
#define LOG_NOT_OBJECT "rtmp-common: [add_service] service is not an object"
#define LOG_NO_NAME "rtmp-common: [add_service] service has no name"
#define LOG_NO_SERVERS "rtmp-common: [add_service] service '%s' has no servers"
#define LOG_OUT_OF_RANGE "rtmp-common: recommended '%s' %lld is out of range; ignored"
#define LOG_NOT_RTMP "rtmp-common: server '%s' of service '%s' is no rtmp address; not listed"
#define LOG_BAD_SERVERS "rtmp-common: [fill_servers] Servers for service '%s' not a valid object"

namespace rtmp_services {

const char* const kServicesFileKey = "vksdk.rtmpServicesFile";

namespace {

constexpr int kFormatVersion = 1;
constexpr char kFormatVersionKey[] = "format_version";
constexpr char kServices[] = "services";
constexpr char kName[] = "name";
constexpr char kCommon[] = "common";
constexpr char kServers[] = "servers";
constexpr char kUrl[] = "url";
constexpr char kRecommended[] = "recommended";
constexpr char kKeyint[] = "keyint";
constexpr char kProfile[] = "profile";
constexpr char kMaxVideoBitrate[] = "max video bitrate";
constexpr char kMaxAudioBitrate[] = "max audio bitrate";
constexpr char kX264Opts[] = "x264opts";
constexpr char kKeyintSec[] = "keyint_sec";
constexpr char kRateControl[] = "rate_control";
constexpr char kCbr[] = "CBR";
constexpr char kBitrate[] = "bitrate";
constexpr char kBufferSize[] = "buffer_size";

// The recommended key-frame interval in seconds the encoders take (their own property's range, "auto" excluded).
constexpr json_int_t kMinKeyintSec = 1;
constexpr json_int_t kMaxKeyintSec = 20;
constexpr char kRtmpScheme[] = "rtmp://";

// Jansson returns null for a missing key, a non-object parent or a non-string value, so one null
// check by the caller covers all three. The text belongs to the JSON object.
const char* StringMember(json_t* object, const char* key) { return json_string_value(json_object_get(object, key)); }

// An integer member within [low, high]; a missing, mistyped or out-of-range value is no value (logged).
std::optional<json_int_t> IntMember(json_t* object, const char* key, json_int_t low, json_int_t high) {
    json_t* value = json_object_get(object, key);
    // A missing or mistyped member returns without a log line, since recommendations are optional;
    // only an out-of-range number is logged.
    if (!json_is_integer(value)) return std::nullopt;
    const json_int_t number = json_integer_value(value);
    if (number < low || number > high) {
        ONAIR_LOGW(LOG_OUT_OF_RANGE, key, static_cast<long long>(number));
        return std::nullopt;
    }
    return number;
}

bool IsRtmpUrl(const char* url) { return strncasecmp(url, kRtmpScheme, sizeof kRtmpScheme - 1) == 0; }

}  // namespace

JsonPtr ServiceCatalog::Load() {
    const std::string path = VKLIVE_COMMON::Settings().Get(kServicesFileKey);
    // No configured path is a normal state, so it returns before anything is read or logged.
    if (path.empty()) return nullptr;
    return LoadFile(path);
}

JsonPtr ServiceCatalog::LoadFile(const std::string& path) {
    std::string error;
    int line = 0;
    JsonPtr root = base::ReadJanssonFile(path, JSON_REJECT_DUPLICATES, &error, &line);
    if (!root) {
        ONAIR_LOGW(LOG_READ_ERROR, line, error.c_str());
        return nullptr;
    }
    json_t* version = json_object_get(root.get(), kFormatVersionKey);
    // A missing or non-integer version counts as 0, which fails the check below and is logged as
    // 0.
    const int found = json_is_integer(version) ? static_cast<int>(json_integer_value(version)) : 0;
    if (found != kFormatVersion) {
        ONAIR_LOGW(LOG_WRONG_VERSION, found, kFormatVersion);
        return nullptr;
    }
    json_t* services = json_object_get(root.get(), kServices);
    if (services == nullptr) {
        ONAIR_LOGW(LOG_NO_SERVICES);
        return nullptr;
    }
    // The array is only borrowed from the root, which is released on return; the extra reference
    // keeps the array alive for the caller.
    return JsonPtr(json_incref(services));
}

void ServiceCatalog::FillServices(obs_property_t* list, json_t* services, bool showAll, const char* current) {
    // Clearing comes before the checks, so a missing or malformed catalogue leaves an empty list
    // instead of stale entries.
    obs_property_list_clear(list);
    if (services == nullptr) return;
    if (!json_is_array(services)) {
        ONAIR_LOGW(LOG_ROOT_NOT_ARRAY);
        return;
    }
    size_t index = 0;
    json_t* service = nullptr;
    json_array_foreach(services, index, service) {
        if (!json_is_object(service)) {
            ONAIR_LOGW(LOG_NOT_OBJECT);
            continue;
        }
        const char* name = StringMember(service, kName);
        if (name == nullptr) {
            ONAIR_LOGW(LOG_NO_NAME);
            continue;
        }
        const bool common = json_is_true(json_object_get(service, kCommon));
        // With showAll off, an uncommon service "A" is dropped unless `current` is also "A";
        // otherwise the user's saved choice would vanish from the list.
        if (!showAll && !common && (current == nullptr || std::strcmp(name, current) != 0)) continue;
        // Tested after the filter above, so a missing server array is logged only for services
        // that would have been listed.
        if (!json_is_array(json_object_get(service, kServers))) {
            ONAIR_LOGW(LOG_NO_SERVERS, name);
            continue;
        }
        obs_property_list_add_string(list, name, name);
    }
}

// The comparison is case-sensitive. The result is borrowed from `services`, so callers must not
// release it and must not use it once the array is gone.
json_t* ServiceCatalog::FindService(json_t* services, const char* name) {
    if (services == nullptr || name == nullptr || !json_is_array(services)) return nullptr;
    size_t index = 0;
    json_t* service = nullptr;
    json_array_foreach(services, index, service) {
        const char* found = StringMember(service, kName);
        if (found != nullptr && std::strcmp(found, name) == 0) return service;
    }
    return nullptr;
}

void ServiceCatalog::FillServers(obs_property_t* list, json_t* service, const char* name) {
    obs_property_list_clear(list);
    json_t* servers = json_object_get(service, kServers);
    if (!json_is_array(servers)) {
        ONAIR_LOGW(LOG_BAD_SERVERS, name != nullptr ? name : "");
        return;
    }
    size_t index = 0;
    json_t* server = nullptr;
    json_array_foreach(servers, index, server) {
        const char* serverName = StringMember(server, kName);
        const char* url = StringMember(server, kUrl);
        // An entry without both a name and an address is passed over silently, as it could not be
        // shown or used.
        if (serverName == nullptr || url == nullptr) continue;
        if (!IsRtmpUrl(url)) {
            ONAIR_LOGW(LOG_NOT_RTMP, serverName, name != nullptr ? name : "");
            continue;
        }
        // The name is what the user sees; the address is the value stored in the settings and
        // later returned as the service's URL.
        obs_property_list_add_string(list, serverName, url);
    }
}

void ServiceCatalog::ApplyRecommended(json_t* service, obs_data_t* video, obs_data_t* audio) {
    json_t* recommended = json_object_get(service, kRecommended);
    if (!json_is_object(recommended)) return;
    constexpr json_int_t kMaxInt = std::numeric_limits<int>::max();
    if (video != nullptr) {
        if (auto keyint = IntMember(recommended, kKeyint, kMinKeyintSec, kMaxKeyintSec))
            obs_data_set_int(video, kKeyintSec, *keyint);
        // Constant bit rate is set for any service that has a "recommended" object, even an empty
        // one.
        obs_data_set_string(video, kRateControl, kCbr);
        const char* profile = StringMember(recommended, kProfile);
        if (profile != nullptr) obs_data_set_string(video, kProfile, profile);
        auto maxBitrate = IntMember(recommended, kMaxVideoBitrate, 1, kMaxInt);
        // The maximum is a cap: with 2500 recommended, a current 6000 becomes 2500 and the buffer
        // size follows, while a current 2000 leaves both values untouched.
        if (maxBitrate && *maxBitrate < obs_data_get_int(video, kBitrate)) {
            obs_data_set_int(video, kBitrate, *maxBitrate);
            obs_data_set_int(video, kBufferSize, *maxBitrate);
        }
        const char* x264opts = StringMember(recommended, kX264Opts);
        if (x264opts != nullptr) {
            const char* current = obs_data_get_string(video, kX264Opts);
            // The service's options go after the user's, separated by a space: "a=1" and "b=2"
            // give "a=1 b=2". Neither set is dropped.
            const std::string joined =
                current != nullptr && *current != '\0' ? std::string(current) + " " + x264opts : x264opts;
            obs_data_set_string(video, kX264Opts, joined.c_str());
        }
    }
    if (audio != nullptr) {
        auto maxBitrate = IntMember(recommended, kMaxAudioBitrate, 1, kMaxInt);
        // The same cap as for video, but with no buffer size to keep in step.
        if (maxBitrate && *maxBitrate < obs_data_get_int(audio, kBitrate)) {
            obs_data_set_int(audio, kBitrate, *maxBitrate);
        }
    }
}

}  // namespace rtmp_services
