// Hands the courseware service the client's extra CA file.
#include "Manager/DocNetworkCaFile.h"

#include <string>

#include "base/ConfigStore.h"
#include "net/CaFileSettings.h"
#include "whiteboard/IDocNetwork.h"

// Both pointers may be null. On false the parameter has not been touched, so an unset or empty
// setting does not overwrite what the service has.
bool ApplyDocNetworkCaFile(VKLiveWbss::IDocNetwork* network, const base::ConfigStore* global) {
    if (network == nullptr || global == nullptr) return false;
    const std::string caFile = global->Find(net::kClientCaFileKey, "");
    if (caFile.empty()) return false;
    network->SetParam(net::kCoursewareCaFileParam, caFile);
    return true;
}
