// The courseware service's CA file: the client's own extra CA setting handed to the service, so its HTTPS requests
// verify against the same CA as every other HTTP user of the client (net/CaFileSettings.h).
//
// Threads: the caller's (the UI thread); the service takes the parameter on any thread.
#pragma once

namespace VKLiveWbss {
class IDocNetwork;
}
namespace base {
class ConfigStore;
}

// Sets the service's CA-file parameter from the global store's "http.caFile" when one is set; answers whether it did.
bool ApplyDocNetworkCaFile(VKLiveWbss::IDocNetwork* network, const base::ConfigStore* global);
