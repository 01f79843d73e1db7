// Cancelling an HTTP JSON request.
#include "Module/PostCbToken.h"

void PostCbToken::Cancel() {
    cancelled_.store(true, std::memory_order_release);
    if (completion_ && ClaimDelivery()) {
        completion_(2, std::string());
    }
}
