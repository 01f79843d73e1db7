// The application web pages' scheme and hosts per environment.
#include "UI/cef/WebPageHosts.h"

#include "Service/Config/ConfigStore.h"

namespace {

// Builds the base address of the current environment's web pages and lists the hosts of all
// environments. Both functions walk the same table and read settings through Read, which falls
// back to the built-in value when there is no store.
constexpr char kKeyEnv[] = "server.quibra.env";
constexpr char kKeyScheme[] = "server.quibra.web.scheme";
constexpr char kDefaultScheme[] = "https";

struct WebHost {
    const char* env;
    const char* key;
    const char* defaultHost;
    const char* port;  // "" for the scheme's own
};

// The row with the empty name matches the fallback of the environment key, so an unset environment
// means production.
constexpr WebHost kHosts[] = {
    {"", "server.quibra.web.host", "web.quibra.com", ""},
    {"stg1", "server.quibra.web.stg1Host", "web-stg1.quibra.com", "34816"},
    {"stg5", "server.quibra.web.stg5Host", "web-stg5.quibra.com", "4819"},
};

std::string Read(const ConfigStore* global, const char* key, const char* fallback) {
    return global ? global->Find(key, fallback) : std::string(fallback);
}

}  // namespace

std::string WebPageBase(const ConfigStore* global) {
    const std::string env = Read(global, kKeyEnv, "");
    for (const WebHost& entry : kHosts) {
        if (env != entry.env) continue;
        const std::string host = Read(global, entry.key, entry.defaultHost);
        // Checked before joining, as an empty host would otherwise leave a bare scheme.
        if (host.empty()) return {};
        std::string base = Read(global, kKeyScheme, kDefaultScheme) + "://" + host;
        // For stg1 this appends ":34816"; the production row adds nothing.
        if (*entry.port) base += std::string(":") + entry.port;
        return base;
    }
    return {};
}

std::vector<std::string> WebPageHostNames(const ConfigStore* global) {
    std::vector<std::string> hosts;
    for (const WebHost& entry : kHosts) {
        std::string host = Read(global, entry.key, entry.defaultHost);
        if (!host.empty()) hosts.push_back(std::move(host));
    }
    return hosts;
}
