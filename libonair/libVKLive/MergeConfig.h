// The credentials of one media vendor that the room engine hands over when the room's merge type selects that vendor:
// the application id, the vendor token or key, and two more texts (the live-broadcast ids of merge type 1).
//
// Threads: plain value; any thread.
#pragma once

#include <string>

namespace VKLIVE_INTER {

struct MergeConfig {
    std::string appId;
    std::string token;  // vendor token (merge type 1) or application key (merge type 2); a secret
    std::string third;
    std::string fourth;

    // "aId:<appId>/<third>/<fourth>" for logs (the token never shows).
    std::string describe() const;
};

}  // namespace VKLIVE_INTER
