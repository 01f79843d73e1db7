// Log description of a media vendor's credentials.
#include "libVKLive/MergeConfig.h"

#include "util/StringUtils.h"

namespace VKLIVE_INTER {

std::string MergeConfig::describe() const {
    return vklive::StringFormat("aId:%s/%s/%s", appId.c_str(), third.c_str(), fourth.c_str());
}

}  // namespace VKLIVE_INTER
