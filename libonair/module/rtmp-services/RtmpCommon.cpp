// The catalogue streaming service.
#include "module/rtmp-services/RtmpCommon.h"

#include <obs-module.h>

#include <memory>
#include <string>

#include "module/rtmp-services/ServiceCatalog.h"
#include "util/OnairLog.h"

// Keeps one streaming service as three strings copied from its settings, and builds a properties
// view whose lists are filled from a JSON catalogue. The view owns the catalogue it loaded, and
// the two modified callbacks fetch it back from there: a change of the show-all box rebuilds the
// service list, a change of service rebuilds the server list. Encoder recommendations take a
// separate path that loads the catalogue again and looks up the stored service name, so they need
// no open view.
#define LOG_NO_SERVICE "rtmp-common: [initialize_output] Could not find service '%s'"

namespace rtmp_services {

namespace {

constexpr char kId[] = "rtmp_common";
constexpr char kOptService[] = "service";
constexpr char kOptServer[] = "server";
constexpr char kOptKey[] = "key";
constexpr char kOptShowAll[] = "show_all";
constexpr char kTextName[] = "StreamingServices";
constexpr char kTextService[] = "Service";
constexpr char kTextShowAll[] = "ShowAll";
constexpr char kTextServer[] = "Server";
constexpr char kTextStreamKey[] = "StreamKey";

struct CommonService {
    std::string service;
    std::string server;
    std::string key;
};

// A null from libobs becomes an empty string, because constructing std::string from a null pointer
// is undefined.
std::string Text(obs_data_t* settings, const char* key) {
    const char* value = obs_data_get_string(settings, key);
    return value != nullptr ? value : "";
}

CommonService* Service(void* data) { return static_cast<CommonService*>(data); }

// Also called by create, so a new service and an updated one read their settings the same way.
void Update(void* data, obs_data_t* settings) {
    CommonService* service = Service(data);
    service->service = Text(settings, kOptService);
    service->server = Text(settings, kOptServer);
    service->key = Text(settings, kOptKey);
}

// The pointer is borrowed from the view and is null when no catalogue could be loaded; callers
// must not release it.
json_t* Catalogue(obs_properties_t* props) { return static_cast<json_t*>(obs_properties_get_param(props)); }

bool ServiceChanged(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const char* name = obs_data_get_string(settings, kOptService);
    json_t* service = ServiceCatalog::FindService(Catalogue(props), name);
    // An unknown name, or no catalogue, leaves the server list as it was; false tells libobs that
    // the view needs no refresh.
    if (service == nullptr) return false;
    ServiceCatalog::FillServers(obs_properties_get(props, kOptServer), service, name);
    return true;
}

bool ShowAllChanged(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    ServiceCatalog::FillServices(obs_properties_get(props, kOptService), Catalogue(props),
                                 obs_data_get_bool(settings, kOptShowAll), obs_data_get_string(settings, kOptService));
    return true;
}

obs_properties_t* Properties(void*) {
    obs_properties_t* props = obs_properties_create();
    if (JsonPtr catalogue = ServiceCatalog::Load()) {
        // Ownership passes to the view, which runs this release function when it is destroyed, so
        // the callbacks can use the JSON for as long as the view exists.
        obs_properties_set_param(props, catalogue.release(),
                                 [](void* json) { json_decref(static_cast<json_t*>(json)); });
    }
    obs_property_t* service = obs_properties_add_list(props, kOptService, obs_module_text(kTextService),
                                                      OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_t* showAll = obs_properties_add_bool(props, kOptShowAll, obs_module_text(kTextShowAll));
    obs_properties_add_list(props, kOptServer, obs_module_text(kTextServer), OBS_COMBO_TYPE_LIST,
                            OBS_COMBO_FORMAT_STRING);
    obs_properties_add_text(props, kOptKey, obs_module_text(kTextStreamKey), OBS_TEXT_PASSWORD);
    // Both lists are still empty here; they are filled when libobs runs these callbacks, for
    // example when settings are applied to the view.
    obs_property_set_modified_callback(service, ServiceChanged);
    obs_property_set_modified_callback(showAll, ShowAllChanged);
    return props;
}

void ApplyEncoderSettings(void* data, obs_data_t* video, obs_data_t* audio) {
    JsonPtr catalogue = ServiceCatalog::Load();
    const std::string& name = Service(data)->service;
    // The result points into the catalogue, which therefore has to stay alive until the
    // recommendations are applied.
    json_t* service = ServiceCatalog::FindService(catalogue.get(), name.c_str());
    if (service == nullptr) {
        ONAIR_LOGW(LOG_NO_SERVICE, name.c_str());
        return;
    }
    ServiceCatalog::ApplyRecommended(service, video, audio);
}

}  // namespace

obs_service_info RtmpCommon::FillInfo() {
    obs_service_info info{};
    info.id = kId;
    info.get_name = [](void*) { return obs_module_text(kTextName); };
    info.create = [](obs_data_t* settings, obs_service_t*) -> void* {
        auto service = std::make_unique<CommonService>();
        Update(service.get(), settings);
        return service.release();  // libobs keeps it until destroy
    };
    info.destroy = [](void* data) { std::unique_ptr<CommonService> owned(Service(data)); };
    info.update = Update;
    info.get_properties = Properties;
    // This pointer and the key's belong to the service's strings, so they hold only until the next
    // update or destroy.
    info.get_url = [](void* data) { return Service(data)->server.c_str(); };
    info.get_key = [](void* data) { return Service(data)->key.c_str(); };
    info.apply_encoder_settings = ApplyEncoderSettings;
    return info;
}

}  // namespace rtmp_services
