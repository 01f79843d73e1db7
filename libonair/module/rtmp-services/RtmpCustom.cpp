// The custom RTMP server service.
#include "module/rtmp-services/RtmpCustom.h"

#include <obs-module.h>

#include <memory>
#include <string>

namespace rtmp_services {

namespace {

// Keeps a server address, a stream key and optional login data copied from libobs settings, and
// hands them back through the callbacks of a service record. Create and update share one copying
// function, so the stored fields follow the latest settings given to either. The authentication
// flag acts in two separate places: it shows or hides the login fields in the view, and it decides
// whether the getters give out the stored login.
constexpr char kId[] = "rtmp_custom";
constexpr char kOptServer[] = "server";
constexpr char kOptKey[] = "key";
constexpr char kOptUseAuth[] = "use_auth";
constexpr char kOptUsername[] = "username";
constexpr char kOptPassword[] = "password";
constexpr char kTitleUrl[] = "URL";
constexpr char kTextName[] = "CustomStreamingServer";
constexpr char kTextStreamKey[] = "StreamKey";
constexpr char kTextUseAuth[] = "UseAuth";
constexpr char kTextUsername[] = "Username";
constexpr char kTextPassword[] = "Password";

struct CustomService {
    std::string server;
    std::string key;
    bool useAuth = false;
    std::string username;
    std::string password;
};

// Maps a null string to an empty one, since std::string must not be built from a null pointer.
std::string Text(obs_data_t* settings, const char* key) {
    const char* value = obs_data_get_string(settings, key);
    return value != nullptr ? value : "";
}

CustomService* Service(void* data) { return static_cast<CustomService*>(data); }

// The login is stored even while authentication is off; the getters do the withholding, so the
// flag alone switches it.
void Update(void* data, obs_data_t* settings) {
    CustomService* service = Service(data);
    service->server = Text(settings, kOptServer);
    service->key = Text(settings, kOptKey);
    service->useAuth = obs_data_get_bool(settings, kOptUseAuth);
    service->username = Text(settings, kOptUsername);
    service->password = Text(settings, kOptPassword);
}

// Only visibility changes here: hidden fields keep their values in the settings. Returning true
// asks libobs to refresh the view.
bool UseAuthChanged(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const bool useAuth = obs_data_get_bool(settings, kOptUseAuth);
    obs_property_set_visible(obs_properties_get(props, kOptUsername), useAuth);
    obs_property_set_visible(obs_properties_get(props, kOptPassword), useAuth);
    return true;
}

obs_properties_t* Properties(void*) {
    obs_properties_t* props = obs_properties_create();
    // This label is passed as it stands, while the others are looked up in the module's
    // translations.
    obs_properties_add_text(props, kOptServer, kTitleUrl, OBS_TEXT_DEFAULT);
    obs_properties_add_text(props, kOptKey, obs_module_text(kTextStreamKey), OBS_TEXT_PASSWORD);
    obs_property_t* useAuth = obs_properties_add_bool(props, kOptUseAuth, obs_module_text(kTextUseAuth));
    obs_properties_add_text(props, kOptUsername, obs_module_text(kTextUsername), OBS_TEXT_DEFAULT);
    obs_properties_add_text(props, kOptPassword, obs_module_text(kTextPassword), OBS_TEXT_PASSWORD);
    obs_property_set_modified_callback(useAuth, UseAuthChanged);
    return props;
}

}  // namespace

obs_service_info RtmpCustom::FillInfo() {
    obs_service_info info{};
    info.id = kId;
    info.get_name = [](void*) { return obs_module_text(kTextName); };
    info.create = [](obs_data_t* settings, obs_service_t*) -> void* {
        auto service = std::make_unique<CustomService>();
        Update(service.get(), settings);
        // Ownership goes to libobs as a raw pointer, and destroy takes it back into a unique_ptr
        // that deletes it.
        return service.release();  // libobs keeps it until destroy
    };
    info.destroy = [](void* data) { std::unique_ptr<CustomService> owned(Service(data)); };
    info.update = Update;
    info.get_properties = Properties;
    // The getters return pointers into the service's own strings, valid only until the next update
    // or destroy.
    info.get_url = [](void* data) { return Service(data)->server.c_str(); };
    info.get_key = [](void* data) { return Service(data)->key.c_str(); };
    info.get_username = [](void* data) -> const char* {
        // Null rather than an empty string means no login: with the flag off, a stored username
        // "user" is still reported as null.
        return Service(data)->useAuth ? Service(data)->username.c_str() : nullptr;
    };
    info.get_password = [](void* data) -> const char* {
        return Service(data)->useAuth ? Service(data)->password.c_str() : nullptr;
    };
    return info;
}

}  // namespace rtmp_services
