// Helpers of the media library's log lines.
#include "util/OnairLog.h"

#include "base/SecretMask.h"

namespace vklive {

std::string MaskSecret(const std::string& secret) { return base::MaskValue(secret); }

}  // namespace vklive
